#pragma once
// Mask files: the standards tree ("StandardMasks.ini", per-standard
// "Standard.ini", ".msk" files) and the user masks (".pcm").
#include <QString>
#include <array>
#include <cstdint>

#include "framework/DataFolders.h"
#include "framework/Hooks.h"
#include "masks_eye_jitter/CurrentMask.h"

class TCustomIniFile_Dot;

// A folder name with '/' separators and one at its end (empty stays empty).
QString MaskFolderWithSlash(QString Folder);
// Kept, or the program's data folder Which when Kept is still empty (kept
// from then on), with a trailing separator.
QString KeptMaskFolder(QString& Kept, TDataFolder Which);
// The standard masks folder, with a trailing separator (tests point it at a
// temporary tree).
QString StandardMasksFolder();
void SetStandardMasksFolder(const QString& Folder);

struct TStandardRecord {
    QString FStandardDir;
    QString FStandardName;
    int16_t FFilledNumber = -1;
    int32_t FHelpContext = 0;
};

class TListOfStandards {
public:
    uint8_t FQuantityOfStandards = 0;
    std::array<TStandardRecord, 32> FPStandardRecords;
    uint8_t FQuantityOfNotEmptyStandards = 0;

    // Rescans the standards folder; true when some standard holds a mask.
    bool FillList();
    QString GetDirName(int Index) const;
    QString GetStdName(int Index) const;
    int GetFilledNumber(int Index) const;
    int GetHelpContext(int Index) const;
    // List position of the standard with that filled number, -1 when none.
    int GetNumberOfStandard(int FilledStandard) const;
    // Folder of that standard (with a trailing separator); empty when none.
    QString GetStdMaskDir(int FilledStandard) const;
    // Items of "Mask:Std:StdIndex".
    QString ItemsText() const;
};

struct TMaskRecord {
    QString FMaskFileName;
    QString FMaskName;
    QString FBitRateS;
    QString FTypeofLine;
    double FBitRate = 0;
    TKindOfMask FKindOfMask = komNone;
    TTypeOfMargins FTypeOfMargins = tomNone;
};

class TListOfMasksInCurrentStandard {
public:
    uint16_t FQuantityOfMasks = 0;
    std::array<TMaskRecord, 201> FPMaskRecords;

    // FindOnly: whether DirName holds a loadable mask; otherwise fills the
    // list from DirName and answers whether it is not empty.
    bool FindMaskInDirOrFillListOfMasks(const QString& DirName, bool FindOnly);
    // Header scan of an older-family text mask.
    static bool LoadMaskAsOVQ310(const QString& FileName, TMaskRecord& MaskRecord);

    QString GetMaskFileName(int i) const;
    QString GetMaskName(int i) const;
    double GetBitRate(int i) const;
    QString GetBitRateS(int i) const;
    QString GetTypeofLine(int i) const;
    TKindOfMask GetKindOfMask(int i) const;
    TTypeOfMargins GetTypeOfMargins(int i) const;
    // Items of "Mask:Std:MaskIndex".
    QString ItemsText() const;
};

TListOfStandards& Standards();
TListOfMasksInCurrentStandard& MasksInCurrentStandard();
void InitMaskLists();
void FinalizeMaskLists();

// Converts the "Bit Rate" text ("2.48832 Gbps") to bit/s; ok false when the
// number does not convert.
double BitRateTextToValue(const QString& Text, bool* ok = nullptr);

// Loads mask Index of the standard with filled number Std into the current
// mask, which goes first. Damaged polygons are reported ("ErrMask6S"); the
// polygons read before the damage stay, without a raster, so nothing is
// tested. Out-of-range pulse scales and other kinds end the load silently.
bool LoadFromFileAndDrawStandardMask(int Std, int Index);
// Loads a ".pcm" user mask. The whole file is checked first: one that cannot
// be read, is no user mask, holds scales or a middle value that are no finite
// numbers (or scales below 1e-12 s and 1e-4), a polygon list entry that is no
// integer, or a polygon with a vertex that is no pair of numbers is refused
// with the damage message, and the mask in force stays. A loaded file
// replaces the mask in force as one undo step. List entries outside 1..8 are
// ignored. Messages go through ReportFileFailure.
bool LoadUserMask(const QString& FileName);
// Writes the current mask as a user mask file.
bool StoreCurrentMaskAsUser(const QString& FileName);
// Writes polygon n (0-based slot) of the current mask into [Polygon n+1].
void WritePolygonToFile(TCustomIniFile_Dot& Ini, int n, bool Eye);
// Writes the current mask as a standard eye mask StdDir/FileName.msk (eye
// units, read-only), then rescans the standards tree.
bool StoreStandardEyeMask(const QString& StdDir, const QString& FileName, const QString& MaskName,
                          const QString& BitRateText, bool MarginsEnabled);
// Reads "List of Polygons" and every listed polygon into the current mask;
// an empty list succeeds with no polygons. An entry that is no integer is
// damage; one outside 1..8 is skipped.
bool ReadPolygonList(TCustomIniFile_Dot& Ini);
