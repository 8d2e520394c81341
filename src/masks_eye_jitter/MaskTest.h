#pragma once
// Mask test: counts the points of the compared source that fall into the
// polygons of the current mask, and the waveforms that had such hits.
#include <QString>
#include <cstdint>

#include "masks_eye_jitter/MaskLayers.h"

// The counters of a test run. 64 bits: a long run counts more samples than
// 32 bits hold (up to 250,000 per acquisition), and so does a database whose
// cells hold up to 2^32 - 1 hits each.
struct TMaskTestCounters {
    uint64_t TotalWfms = 0;
    uint64_t FailedWfms = 0;
    uint64_t TotalSamples = 0;
    uint64_t FailedSamples = 0;
    uint64_t Hits[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

TMaskTestCounters& MaskTestCounters();
void ResetMaskTestCounters();

// Classifies one point given in screen quanta (X 0..4000, Y as a fractional
// vertical quantum) and counts it with Weight; true when it hit the mask.
bool TestScreenPointAgainstMask(int Source, double XQuantum, double YQuantum, int Weight);
// Set by the acquisition when it prepares a (sub-)acquisition.
void SetMaskNewAcquisition();
bool MaskHitFlag();

// Counts one acquisition of the compared source (or the database test).
void UpdateMaskResults();
// After every complete acquisition: counting, run-until limit, beep and save.
void CheckMaskRunUntil();
// Writes the compared source to the next failed-waveform file.
void SaveFailedWaveform();
// The base name of the failed-waveform files (full path without extension)
// and the file counter.
QString MaskFailedBaseName();
void SetMaskFailedBaseName(const QString& BaseName);
int MaskFailedFileCounter();
// The name the next failed waveform gets (without the type's extension).
QString NextFailedWaveformName();

// Tests the whole waveform database, each occupied cell weighted by its hit
// count; only while the database is open.
void TestDataBaseAgainstMask();
// The idle refresh's shares: the mask layer; and, after the database
// histogram, the database test when the database is compared and has not
// been tested against this raster yet.
void MaskIdleRefresh();
void MaskDatabaseIdleRefresh();


// Answer of "Mask:Res" for the (query) argument.
QString MaskResAnswer(const QString& Argument, bool Header);
