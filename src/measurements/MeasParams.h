#pragma once
// The table of measurable parameters (seven groups) and the one process-wide
// list of the parameters the user chose, each applied to a source, with its
// last result, unit, running statistics and annotation labels.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/Statistics.h"
#include "framework/HandlerEnums.h"
#include "framework/Hooks.h"
#include "measurements/LimitTest.h"
#include "measurements/MeasAnnotations.h"
#include "measurements/MeasStatistics.h"

enum TParamGroup : uint8_t {
    tpgXParams = 0, tpgYParams = 1, tpgDualSignDelay = 2, tpgDualSignPhase = 3, tpgDualSignGain = 4,
    tpgFFTFreq = 5, tpgFFTMagn = 6,
};
inline constexpr int kParamGroupCount = 7;
inline constexpr int kMaxMeasEntries = 12;

// Numbers within tpgXParams and tpgYParams that other code names. The build
// checks them against the rows of the parameter table (MeasParamTable.h):
// a row needs its value here, in the same place, and the count follows.
enum TXParam : uint8_t {
    xpPeriod, xpFreq, xpPosWidth, xpNegWidth, xpRise, xpFall, xpPosDuty, xpNegDuty, xpPosCross, xpNegCross,
    xpBurstWidth, xpCycles, xpTimeOfMax, xpTimeOfMin, xpPosJitterPp, xpPosJitterRMS, xpNegJitterPp, xpNegJitterRMS,
    xpCount
};
enum TYParam : uint8_t {
    ypMax, ypMin, ypTop, ypBase, ypPP, ypAmpl, ypMiddle, ypMean, ypCycMean, ypDcRMS, ypCycDcRMS, ypAcRMS,
    ypCycAcRMS, ypPosOver, ypNegOver, ypArea, ypCycArea,
    ypCount
};

// ---- the parameter table (its rows: MeasParamTable.h) ---------------------------
int MeasParamCount(int group);
// Item of the group's check handler ("XParam", "YParam", ...).
QString MeasGroupCommandItem(int group);
// Token of the group in list keys ("aXPar", ...).
QString MeasGroupKeyToken(int group);
// Mnemonic of parameter n in its group's check handler ("Period", ...).
QString MeasParamItem(int group, int n);
// Message key of the display name ("Period", "RiseTime", ...).
QString MeasParamNameKey(int group, int n);
// Display name in the current language.
QString MeasParamName(int group, int n);
// 1 no unit (Gain), 2 dB, 3 %, 4 vertical, 5 none (Cycles), 6 time, 7 Hz,
// 8 degrees, 9 rad, 10 vertical x time.
int MeasUnitKindOf(int group, int n);
// 0 signed, 1 non-negative, 2 bounded 0..100.
int MeasValueClassOf(int group, int n);
bool IsDualSourceGroup(int group);
// Source names "Ch1".."M4" of keys and command paths.
QString MeasSourceName(int source);

class TMeasList;

class TParameterOfMeas {
public:
    TParameterOfMeas(TMeasList* Owner, int ParN, TParamGroup ParGr, int Source2, int Source, const QString& Name);

    // Stores result and unit; a defined result feeds the statistics while
    // they are on.
    void AddNextMeasure(int npar, const QString& Razmernostj, double Resultat);
    // Takes display flag, mode, weight and width from the list.
    void UpdateStatisticsParameters();
    void SetNameWithSource();
    QString GetNameWithLimitMark() const;
    int GetListIndex() const;
    // The statistics count-changed callback: the limit switch of the entry's
    // slot is available from FStatAmount results on.
    void StatCountChanged();
    bool LimitSwitchEnabled() const { return FLimitSwitchEnabled; }

    TMeasList* FList;
    QString FName;
    TParamGroup FParamsGroup;
    double FResultat;
    // What the entry's last measurement gave: nothing yet, a result
    // (FResultat, perhaps undefined), or no result because its sources mix
    // a time waveform and a spectrum.
    enum class TLastMeasure : uint8_t { None, Result, Mixed };
    TLastMeasure FLastMeasure = TLastMeasure::None;
    int FIstoch;
    bool FHisticonOn = false;
    uint8_t FParamsNumber;
    std::unique_ptr<TStatH> FStatOfParam;
    bool FStatisticsOn = false;
    int FStatAmount = 32;
    QString FRazmernostj;
    int FIstoch2;
    // Limit-test settings and counters: they belong to the parameter and
    // travel with it whatever its place or key in the list.
    TLimitTestParameters FLimits;
    QString FParamName;
    QString FNameWithSource;
    TAnnsAray Anns;

private:
    bool FLimitSwitchEnabled = false;
    bool FLimitSwitchKnown = false;
};

// The sorted list of chosen parameters. Keys are unique; the list owns the
// entries. Sorting compares the sort keys of the chosen sort type.
class TMeasList {
public:
    TMeasList();
    ~TMeasList();
    TMeasList(const TMeasList&) = delete;
    TMeasList& operator=(const TMeasList&) = delete;

    int Count() const { return int(FItems.size()); }
    const QString& Key(int index) const;
    TParameterOfMeas* GetParams(int index) const;
    void SetParams(int index, TParameterOfMeas* Value);
    int IndexOfKey(const QString& key) const;
    int IndexOfObject(const TParameterOfMeas* p) const;
    // Adds under key (refused with an assertion when the key exists); the
    // index where it landed.
    int Add(const QString& key, TParameterOfMeas* p);
    void Delete(int index);
    void Clear();

    bool Sorted() const { return FSorted; }
    // Switching on sorts the list.
    void SetSorted(bool value);
    QString GetSortKey(const QString& key) const;

    bool FindParamByStrWoAge(const QString& ParStr, int& Index) const;
    void GetStatisticModes(bool& aStat, TStatisticMode& StatMd, int& Weight, int& Width) const;
    void SetStatisticModes(bool aStat, TStatisticMode StatMd, int Weight, int Width);
    TMeasureSortType TheSortType() const { return FTheSortType; }
    void SetTheSortType(TMeasureSortType Value);
    bool SetSource2ForDualSignalMeasures(int Sn, int Src2);
    void SostarimMolodez(int ip);
    static int GetAgeOfKey(const QString& Key);
    int GetAgeOfEntry(int index) const { return GetAgeOfKey(Key(index)); }
    void SetAgeOfEntry(int NewAge, int index);
    // Keys with ages, as one comma text.
    QString CommaText() const;
    // The limit test's switch and settings are offered only while some
    // entry has an active limit.
    void CheckActiveLimits();
    // After every addition and removal: an empty list switches the limit
    // test off.
    void ListChanged();

private:
    struct TItem {
        QString Key;
        std::unique_ptr<TParameterOfMeas> Obj;
    };
    bool Less(const QString& a, const QString& b) const;
    void Sort();
    std::vector<TItem> FItems;
    bool FSorted = true;
    TMeasureSortType FTheSortType = mssByName;
    bool FStat = false;
    TStatisticMode FStatMd = smPermanent;
    int FWidth = 8;
    int FWeight = 8;
};

// The process-wide list (created empty on first use).
TMeasList& MeasList();
void InitMeasList();
void FinalizeMeasList();

QString MakeMeasParamKey(int Source, int ParGr, int ParN);
void AddMeasParameter(int Source, int ParGr, int ParN);
// Removing a missing entry raises "Parameter is ABSENT" unless startPhase.
void RemoveMeasParameter(int Source, int ParGr, int ParN, bool startPhase = false);
void UncheckMeasParameter(int index, bool StartUndo);
void RemoveAllMeasParameters();
void RemoveOtherMeasParameters(int index);
void ChangeAllSourcesTo(int Source);
bool IsMeasParameterListed(int ParGr, int ParN, int Source);
int GetListedParamCount();
void GetMeasListText(QString& text);
// Writes the keys with their ages to "Meas:History".
void StoreMeasHistory();
// Hands display flag, mode, weight and width of the settings to the list (the
// command layer enables Meas:Window and Meas:Weight to match beforehand).
void MeasStatModesChanged();
// Applies the ages of a stored history text (keys with ages) to the listed
// entries; true when an age changed.
bool ApplyMeasHistory(const QString& historyText);
int GetMeasUnitKind(int index);
void GetMeasUnitText(int index, QString& text);
int GetMeasValueClass(int index);

class TAppleHandler;
// The group of a per-source check handler by its path: the first group item
// that occurs, preceded by ':', in the upper-cased path.
int GetGroupOfHandler(const TAppleHandler* handler);
// Command path of a source's check handler of a group ("Meas:Ch1:XParam").
QString MeasCheckHandlerPath(int source, int group);

// Comma text of a string list (items with blanks, commas or quotes are
// double-quoted) and its reverse.
QString ToCommaText(const QStringList& items);
QStringList FromCommaText(const QString& text);

// The statistic answer of a listed parameter by keyword ("Wfm", "TestWfm",
// "Fail", "Min", "Max", "Mean", "StdDev"), as "Meas:Res" and the limit slots
// answer it.
QString MeasStatisticAnswer(const TParameterOfMeas* p, const QString& keyword);

// Page rebuilds held back during multi-step list changes.
void SetMeasPageRebuildHold(bool hold);
bool MeasPageRebuildHeld();

// ---- what the list asks of the result page above it -------------------------------
// The result page (MeasResultPage.h) stands above the list, the limit test,
// the cycle and the commands that change what it shows; they reach it through
// these slots, which the face fills at start-up (InstallMeasurementHooks).
// Rebuilds header and name column; with flag also the limit slots and the
// parameter lists of the Trend operations.
extern THook<void(bool)> RebuildMeasResultPageHook;
extern THook<bool()> MeasResultPageOpenHook;
// The page reported that all its lines were cleared.
extern THook<bool()> MeasResultPageLinesDestroyedHook;
// Cell text of line (1-based) and column.
extern THook<void(int, int, const QString&)> WriteMeasResultCellHook;
// The result of list entry index (value, unit, mixed, with statistics cells)
// written to the page when it is next read or shown.
extern THook<void(int, double, const QString&, bool, bool)> MarkMeasResultDueHook;
// "Meas:History" from the program: the handler that keeps the list's keys.
extern THook<void(const QString&)> SetMeasHistoryHook;
