#pragma once
// The segmented run as the decoder meets it: a segment's body begins, is
// placed into the channel waveforms with its own trigger delay, and the end
// of the signal closes the sequence and shows it. The segment table beneath
// (Segments.h) keeps the time stamps and delays these read.

// Code 21331: the previous body is placed and the next one begins.
void BeginNextSegmentBody();
void PlaceCurrentSegment();
// The segmented part of the end of the signal.
void SegmentedEndOfSignal();
