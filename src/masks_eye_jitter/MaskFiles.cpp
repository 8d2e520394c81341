/*
 * Scans a tree of standard masks into two lists, loads masks from INI-style files into the current
 * mask, and writes the current mask back as a user or standard eye file. FillList numbers the
 * standards that hold a mask; that number leads to the directory whose masks
 * FindMaskInDirOrFillListOfMasks lists and sorts. LoadFromFileAndDrawStandardMask takes that
 * number and an index into the mask list, so both lists have to be filled first, and for the same
 * standard. The standard and user loaders share one polygon reader, which drops vertices that add
 * no shape, and build the raster only after all polygons are placed.
 */
#include "masks_eye_jitter/MaskFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <memory>

#include "acquisition/AcquisitionServices.h"
#include "common/IniFileDot.h"
#include "common/Rounding.h"
#include "masks_eye_jitter/MaskCommands.h"
#include "masks_eye_jitter/MaskRaster.h"
#include "masks_eye_jitter/MaskSwitches.h"
#include "masks_eye_jitter/TextMasks.h"
#include "platform/Errors.h"
#include "platform/Services.h"
#include "framework/DataFolders.h"
#include "framework/LanguageStrings.h"
#include "framework/FileRefusal.h"

namespace {
std::unique_ptr<TListOfStandards> GStandards;
std::unique_ptr<TListOfMasksInCurrentStandard> GMasks;
// Empty means not looked up yet: KeptMaskFolder fills it on first use, and SetStandardMasksFolder
// replaces it.
QString GStandardMasksFolder;

const QString kCommon = QStringLiteral("COMMON");

void ShowError(const QString& text) { ReportFileFailure(text); }

void ShowDamaged(const QString& path, platform::TReadError e = platform::TReadError::None)
{
    QString t = FillPercentS(GetS(QStringLiteral("ErrMask6S")), {path});
    // A refused read adds its reason on a second line. Callers that found bad contents rather than
    // a read error leave e at None.
    if (ReadRefused(e)) t += QLatin1Char('\n') + ReadRefusalText(e, kMaxIniFileBytes);
    ShowError(t);
}

// Whether the vertices strictly between a and b lie within Tol of the chord.
bool VertexRunIsStraight(const std::vector<TMaskFileVertex>& v, int a, int b, double Tol)
{
    // Neighbouring vertices have nothing between them, so the run is straight by definition. The
    // loop in ReadPolygonVertices relies on this to move on after it has started a new run.
    if (b <= a + 1)
        return true;
    const double dx = v[b].X - v[a].X;
    // A chord with equal X at both ends would divide by zero. The tiny slope makes it practically
    // a level line through vertex a, so vertices between pass only if their Y stays within Tol of
    // that of a.
    const double slope = dx == 0 ? 1e-20 : (v[b].Y - v[a].Y) / dx;
    for (int k = a + 1; k < b; ++k) {
        const double y = v[a].Y + (v[k].X - v[a].X) * slope;
        if (std::fabs(v[k].Y - y) > Tol)
            return false;
    }
    return true;
}

// Polygon n of a mask file, its straight runs dropped. False when the
// section is damaged: no vertex count, or a vertex that is no pair of
// finite numbers (such a vertex is left out of Kept).
bool ReadPolygonVertices(const TCustomIniFile_Dot& Ini, int n, std::vector<TMaskFileVertex>& Kept)
{
    Kept.clear();
    const QString section = QStringLiteral("Polygon %1").arg(n);
    const int count = Ini.ReadInteger(section, QStringLiteral("Number of Vertex"), 0);
    // A missing or zero count, or one above 1000, ends the read before any vertex is looked at and
    // leaves Kept empty.
    if (count <= 0 || count > 1000)
        return false;
    // One bad vertex makes the result false but does not stop the loop, so the good vertices still
    // reach Kept. ReadMaskFilePolygon places them even then, while LoadUserMask discards
    // everything.
    bool ok = true;
    std::vector<TMaskFileVertex> v;
    double minY = 1e300, maxY = -1e300;
    for (int i = 1; i <= count; ++i) {
        const QString t = Ini.ReadString(section, QStringLiteral("Vertex %1").arg(i), QString());
        const int comma = t.indexOf(QLatin1Char(','));
        if (comma < 0) {
            ok = false;
            continue;
        }
        // oky starts true because MAX and MIN need no number parsing; okx is set by the parse of X
        // just below.
        bool okx = false, oky = true;
        const double x = DotStrToFloatDef(t.left(comma), 0, &okx);
        const QString ys = t.mid(comma + 1).trimmed();
        double y;
        if (ys == QLatin1String("MAX")) {
            y = 1000000;
        } else if (ys == QLatin1String("MIN")) {
            y = -1000000;
        } else {
            y = DotStrToFloatDef(ys, 0, &oky);
            if (oky) {
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
        if (!okx || !oky || !std::isfinite(x) || !std::isfinite(y)) {
            ok = false;
            continue;
        }
        v.push_back({x, y});
    }
    const int cnt = static_cast<int>(v.size());
    // The tolerance is one five-hundredth of the numeric height: Y values from 0 to 1 give 0.002.
    // If no Y was a number, maxY is still below minY and the tolerance is 0.
    const double tol = maxY >= minY ? (maxY - minY) / 500 : 0;
    if (cnt > 0)
        Kept.push_back(v[0]);
    if (cnt == 2)
        Kept.push_back(v[1]);
    // Stretches a chord from a to b as far as it stays straight, then keeps the last vertex that
    // held. For (0,0), (1,1), (2,2), (3,0) the chord 0-2 holds, but 0-3 misses vertex 1 by 1
    // against a tolerance of 0.004, so vertex 2 is kept and becomes the new start. Then 2-3 are
    // neighbours, the end is reached, and vertices 0, 2 and 3 remain.
    if (cnt > 2) {
        int a = 0, b = 2;
        for (;;) {
            if (VertexRunIsStraight(v, a, b, tol)) {
                if (b < cnt - 1) {
                    ++b;
                } else {
                    Kept.push_back(v[b]);
                    break;
                }
            } else {
                // b stays where it is while a moves up to b - 1, so the next test is on neighbours
                // and succeeds. That guarantees progress and an end to the loop.
                Kept.push_back(v[b - 1]);
                a = b - 1;
            }
        }
    }
    return ok;
}

// Places polygon n read from a file in the current mask, and its margin
// polygon when the mask has margins.
void SetMaskPolygon(int n, const std::vector<TMaskFileVertex>& Kept)
{
    TCurrentMask& m = CurrentMask();
    // The polygon itself is placed with margin 0; n is the number used in the file, counted from
    // 1. The same vertices serve again below for the margin polygon.
    m.SetPolygonFromMaskUnits(n, Kept, 0, static_cast<int>(Kept.size()));
    if (m.FMaskMargins != 0)
        m.SetPolygonFromMaskUnits(n, Kept, m.FMaskMargins, static_cast<int>(Kept.size()));
}

bool ReadMaskFilePolygon(TCustomIniFile_Dot& Ini, int n)
{
    std::vector<TMaskFileVertex> kept;
    const bool ok = ReadPolygonVertices(Ini, n, kept);
    // The polygon is placed before the result is known to the caller, so a damaged section still
    // shows what could be read of it.
    SetMaskPolygon(n, kept);
    return ok;
}

// The polygon numbers of "List of Polygons" that name a polygon (1..8);
// false when an entry is no integer. Other numbers are ignored.
bool ReadPolygonNumbers(const TCustomIniFile_Dot& Ini, std::vector<int>& Numbers)
{
    Numbers.clear();
    const QStringList items = Ini.ReadString(kCommon, QStringLiteral("List of Polygons"), QString()).split(QLatin1Char(','));
    bool ok = true;
    for (const QString& it : items) {
        const QString t = it.trimmed();
        // Blank entries are no damage: "1,,2" gives 1 and 2, and a missing list gives no numbers
        // and true.
        if (t.isEmpty())
            continue;
        bool good = false;
        const int n = t.toInt(&good);
        // Text such as "x" is damage, while an integer outside the range, such as 0 or 9, is
        // dropped without a complaint.
        if (!good)
            ok = false;
        else if (n >= 1 && n <= 8)
            Numbers.push_back(n);
    }
    return ok;
}

// Names found missing in a standards tree are written back only where the
// tree is the user's own: the program's installed data is shared by every
// user, may be read only, and is never written by a scan.
bool MayWriteBackInto(const QString& folder)
{
    // Canonical paths resolve links and "..", so a link into the installed data is recognised as
    // such. A folder that does not exist gives an empty path, which counts as not writable.
    const QString installed = QDir(ProgramDataFolder()).canonicalPath();
    const QString here = QDir(folder).canonicalPath();
    return !installed.isEmpty() && !here.isEmpty() && here != installed
        && !here.startsWith(installed + QLatin1Char('/'));
}

// Orders by bit rate first and breaks ties by name, upper and lower case being distinct. The
// result is negative, zero or positive, as with QString::compare.
int CompareMaskRecords(const TMaskRecord& a, const TMaskRecord& b)
{
    if (a.FBitRate < b.FBitRate)
        return -1;
    if (a.FBitRate > b.FBitRate)
        return 1;
    return QString::compare(a.FMaskName, b.FMaskName, Qt::CaseSensitive);
}
}  // namespace

// Creates the list on first use, so it works without InitMaskLists, but the list is then empty
// until FillList runs.
TListOfStandards& Standards()
{
    if (!GStandards)
        GStandards = std::make_unique<TListOfStandards>();
    return *GStandards;
}

TListOfMasksInCurrentStandard& MasksInCurrentStandard()
{
    if (!GMasks)
        GMasks = std::make_unique<TListOfMasksInCurrentStandard>();
    return *GMasks;
}

// Replaces both lists with empty ones. References obtained earlier from Standards() or
// MasksInCurrentStandard() no longer refer to a living object afterwards.
void InitMaskLists()
{
    GStandards = std::make_unique<TListOfStandards>();
    GMasks = std::make_unique<TListOfMasksInCurrentStandard>();
}

// Frees both lists. A later call of Standards() or MasksInCurrentStandard() would create an empty
// one again.
void FinalizeMaskLists()
{
    GStandards.reset();
    GMasks.reset();
}

// Splits the text at its first blank into a number and a unit, and scales by the first letter of
// the unit, in either case. "155.52 Mb/s" gives 155.52 and "Mb/s", hence 155520000. Without a
// blank the whole text has to be the number; an unknown unit leaves the value unscaled. ok may be
// null, and it reports on the number only.
double BitRateTextToValue(const QString& Text, bool* ok)
{
    const QString t = Text.trimmed();
    const int blank = t.indexOf(QLatin1Char(' '));
    const QString num = blank < 0 ? t : t.left(blank);
    const QString unit = blank < 0 ? QString() : t.mid(blank + 1).trimmed();
    bool good = false;
    double v = DotStrToFloatDef(num, 0, &good);
    if (ok)
        *ok = good;
    if (!unit.isEmpty()) {
        switch (unit[0].toUpper().unicode()) {
        case 'K': v *= 1e3; break;
        case 'M': v *= 1e6; break;
        case 'G': v *= 1e9; break;
        case 'T': v *= 1e12; break;
        default: break;
        }
    }
    return v;
}

// ---- standards ---------------------------------------------------------------------

QString MaskFolderWithSlash(QString Folder)
{
    Folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!Folder.isEmpty() && !Folder.endsWith(QLatin1Char('/')))
        Folder += QLatin1Char('/');
    return Folder;
}

// Looks the folder up once and stores it in the caller's variable. While that variable is empty,
// each call asks GetDataFolder again.
QString KeptMaskFolder(QString& Kept, TDataFolder Which)
{
    if (Kept.isEmpty())
        Kept = MaskFolderWithSlash(GetDataFolder(Which));
    return Kept;
}

QString StandardMasksFolder()
{
    return KeptMaskFolder(GStandardMasksFolder, TDataFolder::StandardMasks);
}

// Lists filled earlier are not rescanned, although GetStdMaskDir uses the new folder at once, so
// FillList has to run again after a change. An empty Folder brings back the looked-up default.
void SetStandardMasksFolder(const QString& Folder)
{
    GStandardMasksFolder = MaskFolderWithSlash(Folder);
}

bool TListOfStandards::FillList()
{
    *this = TListOfStandards();
    const QString root = StandardMasksFolder();
    // In name order: which standards a full list keeps must not depend on the
    // machine's file system.
    const QStringList dirs = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& d : dirs) {
        // Directories past the 32nd in name order are left out, even if StandardMasks.ini names
        // them.
        if (FQuantityOfStandards >= 32)
            break;
        FPStandardRecords[FQuantityOfStandards++].FStandardDir = d;
    }
    TIniFile_Dot list(root + QStringLiteral("StandardMasks.ini"));
    // p counts the records already put in their final place by the RANGE section. Its keys run 1,
    // 2, 3 and so on, and the first missing key ends the ordered part.
    int p = 0;
    for (int key = 1; key <= FQuantityOfStandards; ++key) {
        const QString name = list.ReadString(QStringLiteral("RANGE"), QString::number(key), QStringLiteral("Not Found"));
        if (name == QLatin1String("Not Found"))
            break;
        // The search starts at p, so a name listed twice finds nothing the second time. A name
        // without a directory is passed over and takes no place.
        for (int i = p; i < FQuantityOfStandards; ++i)
            if (FPStandardRecords[i].FStandardDir == name) {
                std::swap(FPStandardRecords[i], FPStandardRecords[p]);
                ++p;
                break;
            }
    }
    // The swaps above can disturb the name order of the rest, so it is sorted again from p on.
    // With directories A, B, C, D and only "1=C" listed, the swap gives C, B, A, D, and this sort
    // gives C, A, B, D.
    for (int i = p; i + 1 < FQuantityOfStandards; ++i) {
        int best = i;
        for (int j = i + 1; j < FQuantityOfStandards; ++j)
            if (QString::compare(FPStandardRecords[j].FStandardDir, FPStandardRecords[best].FStandardDir,
                                 Qt::CaseSensitive) < 0)
                best = j;
        if (best != i)
            std::swap(FPStandardRecords[i], FPStandardRecords[best]);
    }
    // A separate list object does the probing, because even a find-only call clears the list it
    // runs on; the global mask list is not touched by the scan.
    TListOfMasksInCurrentStandard probe;
    const bool writeBack = MayWriteBackInto(root);
    for (int i = 0; i < FQuantityOfStandards; ++i) {
        TStandardRecord& r = FPStandardRecords[i];
        r.FHelpContext = list.ReadInteger(QStringLiteral("HELP"), r.FStandardDir, 0);
        const QString dir = root + r.FStandardDir + QLatin1Char('/');
        const bool hasMask = probe.FindMaskInDirOrFillListOfMasks(dir, true);
        TIniFile_Dot std(dir + QStringLiteral("Standard.ini"));
        r.FStandardName = std.ReadString(kCommon, QStringLiteral("Standard Name"), QString());
        if (r.FStandardName.isEmpty()) {
            r.FStandardName = r.FStandardDir;
            if (writeBack) {
                try {
                    std.WriteString(kCommon, QStringLiteral("Standard Name"), r.FStandardName);
                } catch (const EKestraError&) {
                    // A read-only tree keeps working with the directory name.
                }
            }
        }
        // Standards with a mask are numbered without gaps and the others get -1: if the second of
        // three is empty, the numbers are 0, -1, 1. These are the numbers that GetStdMaskDir and
        // ItemsText work with.
        r.FFilledNumber = hasMask ? static_cast<int16_t>(FQuantityOfNotEmptyStandards++) : int16_t(-1);
    }
    return FQuantityOfNotEmptyStandards > 0;
}

QString TListOfStandards::GetDirName(int Index) const
{
    return Index >= 0 && Index < FQuantityOfStandards ? FPStandardRecords[Index].FStandardDir : QString();
}

QString TListOfStandards::GetStdName(int Index) const
{
    return Index >= 0 && Index < FQuantityOfStandards ? FPStandardRecords[Index].FStandardName : QString();
}

int TListOfStandards::GetFilledNumber(int Index) const
{
    return Index >= 0 && Index < FQuantityOfStandards ? FPStandardRecords[Index].FFilledNumber : -1;
}

int TListOfStandards::GetHelpContext(int Index) const
{
    return Index >= 0 && Index < FQuantityOfStandards ? FPStandardRecords[Index].FHelpContext : 0;
}

// Turns a filled number back into a record index by a linear search. Passing -1 would find the
// first standard without masks, so callers have to rule negative numbers out.
int TListOfStandards::GetNumberOfStandard(int FilledStandard) const
{
    for (int i = 0; i < FQuantityOfStandards; ++i)
        if (FPStandardRecords[i].FFilledNumber == FilledStandard)
            return i;
    return -1;
}

QString TListOfStandards::GetStdMaskDir(int FilledStandard) const
{
    const int i = GetNumberOfStandard(FilledStandard);
    // The second test is needed because -1 marks empty standards and would match one of them in
    // GetNumberOfStandard.
    if (i < 0 || FilledStandard < 0)
        return QString();
    return StandardMasksFolder() + FPStandardRecords[i].FStandardDir + QLatin1Char('/');
}

// Lists standards by filled number, so the position of an item in the text equals the number
// GetStdMaskDir expects. Standards without masks do not appear.
QString TListOfStandards::ItemsText() const
{
    QStringList items;
    for (int f = 0; f < FQuantityOfNotEmptyStandards; ++f) {
        const int i = GetNumberOfStandard(f);
        if (i >= 0)
            items << QStringLiteral("\"") + FPStandardRecords[i].FStandardName + QStringLiteral("\"");
    }
    return items.join(QLatin1Char(','));
}

// ---- masks of a standard ---------------------------------------------------------------------

bool TListOfMasksInCurrentStandard::FindMaskInDirOrFillListOfMasks(const QString& DirName, bool FindOnly)
{
    FQuantityOfMasks = 0;
    for (auto& r : FPMaskRecords)
        r = TMaskRecord();
    const QDir dir(DirName);
    const bool writeBack = !FindOnly && MayWriteBackInto(DirName);
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*.msk")}, QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& fi : files) {
        // The limit applies in file name order, before the sort by bit rate, so the files that
        // come last by name are the ones left out.
        if (FQuantityOfMasks >= FPMaskRecords.size())
            break;
        const QString path = fi.absoluteFilePath();
        TIniFile_Dot ini(path);
        const QString sig = ini.ReadString(kCommon, QStringLiteral("Signature"), QStringLiteral("???"));
        if (sig == QLatin1String("Standard Mask")) {
            if (FindOnly)
                return true;
            TMaskRecord r;
            r.FMaskFileName = fi.fileName();
            r.FMaskName = ini.ReadString(kCommon, QStringLiteral("Mask Name"), QString());
            if (r.FMaskName.isEmpty()) {
                r.FMaskName = fi.completeBaseName();
                if (writeBack) {
                    try {
                        ini.WriteString(kCommon, QStringLiteral("Mask Name"), r.FMaskName);
                    } catch (const EKestraError&) {
                        // A read-only mask file keeps its file name as the mask name.
                    }
                }
            }
            if (!ini.ValueExists(kCommon, QStringLiteral("Bit Rate")))
                KASSERT_FAIL(QStringLiteral("No Bit Rate in Mask File ") + fi.fileName());
            r.FBitRateS = ini.ReadString(kCommon, QStringLiteral("Bit Rate"), QString());
            r.FBitRate = BitRateTextToValue(r.FBitRateS);
            r.FTypeofLine = ini.ReadString(kCommon, QStringLiteral("Type of Line"), QString());
            // Upper case makes the comparison independent of how the word is written:
            // StoreStandardEyeMask writes "Eye", which matches here. Anything but EYE or PULSE
            // becomes komUserMask, which LoadFromFileAndDrawStandardMask refuses to load.
            const QString kind = ini.ReadString(kCommon, QStringLiteral("Type of Mask"), QString()).toUpper();
            r.FKindOfMask = kind == QLatin1String("EYE") ? komStdEye
                          : kind == QLatin1String("PULSE") ? komStdPulse : komUserMask;
            r.FTypeOfMargins = tomNone;
            // Margins are read for eye masks only; pulse masks keep tomNone. Blanks are removed,
            // so "SQU ARE" would still match.
            if (r.FKindOfMask == komStdEye) {
                QString mt = ini.ReadString(kCommon, QStringLiteral("Type of Margins"), QString()).toUpper();
                mt.remove(QLatin1Char(' '));
                r.FTypeOfMargins = mt == QLatin1String("SQUARE") ? tomSquare
                                 : mt == QLatin1String("HEXAGON") ? tomHexagon
                                 : mt == QLatin1String("POLAR") ? tomPolar : tomNone;
            }
            FPMaskRecords[FQuantityOfMasks++] = r;
        } else if (sig == QLatin1String("???")) {
            TMaskRecord r;
            if (LoadMaskAsOVQ310(path, r)) {
                if (FindOnly)
                    return true;
                // The file name is set here, after the loader has filled the record, because the
                // loading code later builds its path from it.
                r.FMaskFileName = fi.fileName();
                FPMaskRecords[FQuantityOfMasks++] = r;
            }
        }
    }
    if (FindOnly)
        return false;
    // Selection sort over the filled part only. Indexes handed out by ItemsText and the getters
    // refer to this sorted order and change with the next fill.
    for (int i = 0; i + 1 < FQuantityOfMasks; ++i) {
        int best = i;
        for (int j = i + 1; j < FQuantityOfMasks; ++j)
            if (CompareMaskRecords(FPMaskRecords[j], FPMaskRecords[best]) < 0)
                best = j;
        if (best != i)
            std::swap(FPMaskRecords[i], FPMaskRecords[best]);
    }
    return FQuantityOfMasks > 0;
}

// Gives field f of record i, or the default d when i is outside the filled part, so the getters
// accept an index such as -1 for no selection.
#define MASK_FIELD(i, f, d) ((i) >= 0 && (i) < FQuantityOfMasks ? FPMaskRecords[i].f : (d))
QString TListOfMasksInCurrentStandard::GetMaskFileName(int i) const { return MASK_FIELD(i, FMaskFileName, QString()); }
QString TListOfMasksInCurrentStandard::GetMaskName(int i) const { return MASK_FIELD(i, FMaskName, QString()); }
double TListOfMasksInCurrentStandard::GetBitRate(int i) const { return MASK_FIELD(i, FBitRate, 0.0); }
QString TListOfMasksInCurrentStandard::GetBitRateS(int i) const { return MASK_FIELD(i, FBitRateS, QString()); }
QString TListOfMasksInCurrentStandard::GetTypeofLine(int i) const { return MASK_FIELD(i, FTypeofLine, QString()); }
TKindOfMask TListOfMasksInCurrentStandard::GetKindOfMask(int i) const { return MASK_FIELD(i, FKindOfMask, komNone); }
TTypeOfMargins TListOfMasksInCurrentStandard::GetTypeOfMargins(int i) const
{
    return MASK_FIELD(i, FTypeOfMargins, tomNone);
}
#undef MASK_FIELD

// Each item is name, tab, bit rate text, in quotes, and its position is the index used by the
// getters.
QString TListOfMasksInCurrentStandard::ItemsText() const
{
    QStringList items;
    for (int i = 0; i < FQuantityOfMasks; ++i)
        items << QStringLiteral("\"") + FPMaskRecords[i].FMaskName + QLatin1Char('\t') + FPMaskRecords[i].FBitRateS
                     + QStringLiteral("\"");
    return items.join(QLatin1Char(','));
}

// ---- loading and storing ------------------------------------------------------------------------

bool ReadPolygonList(TCustomIniFile_Dot& Ini)
{
    std::vector<int> numbers;
    bool ok = ReadPolygonNumbers(Ini, numbers);
    // The read stands left of && so that it also runs after an earlier failure; swapped, the first
    // damaged polygon would keep the later ones from being placed.
    for (const int n : numbers)
        ok = ReadMaskFilePolygon(Ini, n) && ok;
    return ok;
}

bool LoadFromFileAndDrawStandardMask(int Std, int Index)
{
    // The mask in force goes first: a file that cannot be loaded leaves no
    // mask to test against, only the polygons read up to the damage.
    TCurrentMask& m = CurrentMask();
    m.DestroyMask();
    const TListOfMasksInCurrentStandard& l = MasksInCurrentStandard();
    if (Index < 0 || Index >= l.FQuantityOfMasks)
        return false;
    const TMaskRecord& r = l.FPMaskRecords[Index];
    // Std is a filled number and picks the directory, while the file name comes from the mask
    // list. The path is right only if that list was last filled from the same standard.
    const QString path = Standards().GetStdMaskDir(Std) + r.FMaskFileName;
    m.FStdMskName = r.FMaskName;
    // A rate of 0, as unreadable text gives, yields the period 0 instead of a division by zero.
    m.FBitPeriod = r.FBitRate > 0 ? 1 / r.FBitRate : 0;
    m.FKindOfMask = r.FKindOfMask;
    if (r.FKindOfMask == komUserMask || r.FKindOfMask == komNone)
        return false;
    m.FMarginsType = r.FTypeOfMargins;
    TIniFile_Dot ini(path);
    (void)ini.ValueExists(kCommon, QStringLiteral("Signature"));
    if (ReadRefused(ini.ReadError())) {
        ShowDamaged(path, ini.ReadError());
        return false;
    }
    if (r.FKindOfMask == komStdEye) {
        // An eye mask takes its time scale from the bit period, up to 0.002: at 100 Hz 0.01 / 6
        // gives about 0.00167, while at 50 Hz 0.02 / 6 would be 0.0033 and is cut to 0.002.
        m.FRazv = std::min(m.FBitPeriod / 6, 0.002);
    } else {
        m.FRazv = DotStrToFloatDef(ini.ReadString(kCommon, QStringLiteral("Time by Division"), QString()), 0);
        // Written as a negated comparison so that a NaN fails too; FVoltDiv is tested the same
        // way.
        if (!(m.FRazv >= 1e-12) || !std::isfinite(m.FRazv))
            return false;
        const double x8 = 8 * DotStrToFloatDef(ini.ReadString(kCommon, QStringLiteral("X of Begin Time"), QString()), 0);
        // An entry of 100 gives 800. Results of 0 or less, of 4000 or more, and NaN become 0,
        // which also keeps the conversion to uint16_t in range.
        m.Fx0 = !(x8 > 0 && x8 < 4000) ? 0 : uint16_t(NearestInt64(x8));
        m.FVoltDiv = DotStrToFloatDef(ini.ReadString(kCommon, QStringLiteral("Value by Division"), QString()), 0);
        if (!(m.FVoltDiv >= 1e-4) || !std::isfinite(m.FVoltDiv))
            return false;
        m.FVolt128 = DotStrToFloatDef(ini.ReadString(kCommon, QStringLiteral("Middle Value"), QString()), 0);
    }
    SetScalesOfChannelsForCurrentMask();
    // The two Q310 margin types select the other polygon reader, which opens the file itself from
    // its path.
    const bool ok = (r.FTypeOfMargins == tomQ310 || r.FTypeOfMargins == tomQ310NoneMargins)
                  ? LoadOVQ310Polygons(path) : ReadPolygonList(ini);
    if (!ok) {
        ShowDamaged(path);
        return false;
    }
    // The indexes are set only once all polygons have been read, so a damaged file is not recorded
    // as the selected mask.
    m.SetStandardIndex(Std);
    m.SetMskIndex(Index);
    m.BuildRasterAndShow();
    return true;
}

namespace {
// A [COMMON] number of a user mask; ok is false when it is present but no
// finite number. A missing entry gives missing.
double UserMaskNumber(const TCustomIniFile_Dot& Ini, const char* Key, double missing, bool& ok)
{
    // An empty entry counts as missing. ok is only ever lowered here, so one flag can collect the
    // outcome of several calls.
    const QString text = Ini.ReadString(kCommon, QLatin1String(Key), QString());
    if (text.isEmpty())
        return missing;
    bool good = false;
    const double v = DotStrToFloatDef(text, 0, &good);
    if (!good || !std::isfinite(v))
        ok = false;
    return v;
}
} // namespace

bool LoadUserMask(const QString& FileName)
{
    TIniFile_Dot ini(FileName);
    const QString signature = ini.ReadString(kCommon, QStringLiteral("Signature"), QString());
    if (ReadRefused(ini.ReadError())) {
        ShowDamaged(FileName, ini.ReadError());
        return false;
    }
    // Anything that is not a readable user mask is refused with a message.
    if (signature != QLatin1String("User Mask")) {
        ShowDamaged(FileName);
        return false;
    }
    // The whole file is read and checked before the mask in force is
    // touched: a file that fails leaves that mask as it was, raster and all,
    // and adds no undo step. Numbers where the writer writes numbers, scales
    // the writer can write, and polygons whose vertices are pairs of numbers;
    // anything else is damage. A last line without its line end reads like
    // any other (files edited by hand often end so).
    bool ok = true;
    const double razv = UserMaskNumber(ini, "Time by Division", 0, ok);
    const double voltDiv = UserMaskNumber(ini, "Value by Division", 0, ok);
    const double volt128 = UserMaskNumber(ini, "Middle Value", 0, ok);
    // The screen X of the time origin, in units of 8 quanta across the
    // 4000-quantum screen: the writer writes 0, a mask at most 500.
    const double x0 = UserMaskNumber(ini, "X of Begin Time", 0, ok);
    // The scales default to 0, so a file without one of them fails these limits, whereas a missing
    // "Middle Value" or "X of Begin Time" is accepted as 0.
    ok = ok && razv >= 1e-12 && voltDiv >= 1e-4 && x0 >= 0 && x0 <= 500;
    std::vector<int> numbers;
    std::vector<std::vector<TMaskFileVertex>> polygons;
    ok = ok && ReadPolygonNumbers(ini, numbers);
    // Stops at the first damaged polygon, since nothing will be placed then. polygons[i] belongs
    // to numbers[i], and the placing loop below depends on that pairing.
    for (size_t i = 0; ok && i < numbers.size(); ++i) {
        polygons.emplace_back();
        ok = ReadPolygonVertices(ini, numbers[i], polygons.back());
    }
    if (!ok) {
        ShowDamaged(FileName);
        return false;
    }
    // Has to come before DestroyMask, or the undo step would no longer hold the mask being
    // replaced.
    RecordCurrentMaskForUndo(false);
    TCurrentMask& m = CurrentMask();
    m.DestroyMask();
    m.FKindOfMask = komUserMask;
    // Margins are cleared before the polygons are placed because SetMaskPolygon adds a margin
    // polygon whenever FMaskMargins is not 0.
    m.SetMaskMargins(0);
    m.FRazv = razv;
    m.FVoltDiv = voltDiv;
    m.Fx0 = 0;
    m.FVolt128 = volt128;
    for (size_t i = 0; i < numbers.size(); ++i)
        SetMaskPolygon(numbers[i], polygons[i]);
    m.BuildRasterAndShow();
    return true;
}

// Writes polygon n of the current mask, counted from 0 here but from 1 in the section name. An n
// outside 0..7 writes nothing.
void WritePolygonToFile(TCustomIniFile_Dot& Ini, int n, bool Eye)
{
    const TCurrentMask& m = CurrentMask();
    if (n < 0 || n >= 8)
        return;
    const TMaskPolyRec& p = m.FPolygons[n];
    const QString section = QStringLiteral("Polygon %1").arg(n + 1);
    // The smallest of the stored count and both array lengths, so the loop cannot run past either
    // coordinate array.
    const int count = std::min<int>({p.nOfVertex, static_cast<int>(p.MX.size()), static_cast<int>(p.MY.size())});
    Ini.WriteInteger(section, QStringLiteral("Number of Vertex"), count);
    for (int k = 0; k < count; ++k) {
        QString value;
        if (Eye) {
            // Converts to eye units: X 800 becomes 0, 2000 becomes 0.5 and 3200 becomes 1. For Y,
            // 256 becomes 0, 512 becomes 0.5 and 768 becomes 1.
            const double x = (p.MX[k] - 800) / 2400;
            const double Y = p.MY[k];
            // Vertices at the upper or lower edge are written as words, which ReadPolygonVertices
            // turns into heights far beyond any eye value, so the edge stays open when the mask is
            // loaded again.
            const QString ys = Y >= 1022.5 ? QStringLiteral("MAX")
                             : Y <= 1.5 ? QStringLiteral("MIN")
                             : DotFloatToStrF(Y * 2 / 1024 - 0.5, ffGeneral, 5, 0);
            value = DotFloatToStrF(x, ffGeneral, 5, 0) + QStringLiteral(", ") + ys;
        } else {
            // User masks keep their coordinates unscaled, rounded to whole numbers; the scales
            // stored in [COMMON] go with them.
            value = QString::number(static_cast<long long>(NearestInt64(p.MX[k]))) + QStringLiteral(", ")
                  + QString::number(static_cast<long long>(NearestInt64(p.MY[k])));
        }
        Ini.WriteString(section, QStringLiteral("Vertex %1").arg(k + 1), value);
    }
}

bool StoreCurrentMaskAsUser(const QString& FileName)
{
    const TCurrentMask& m = CurrentMask();
    // The file is written anew: nothing of an older file stays in it, and
    // the older file stays whole until the new one has replaced it.
    TMemIniFile_Dot ini(FileName);
    ini.Clear();
    ini.WriteString(kCommon, QStringLiteral("Signature"), QStringLiteral("User Mask"));
    ini.WriteString(kCommon, QStringLiteral("Mask Name"), QString());
    ini.WriteString(kCommon, QStringLiteral("Bit Rate"), QString());
    ini.WriteString(kCommon, QStringLiteral("Type of Mask"), QString());
    ini.WriteString(kCommon, QStringLiteral("Type of Line"), QString());
    // Time and voltage scales are taken from the present settings, not from fields of the mask.
    ini.WriteString(kCommon, QStringLiteral("Time by Division"), DotFloatToStrF(GetTBScale(), ffGeneral, 5, 0));
    ini.WriteString(kCommon, QStringLiteral("X of Begin Time"), QStringLiteral("0"));
    // The channel scales exist only for Ch1..Ch4; any other compared source
    // stores the scales of Ch1, so that the file stays loadable.
    const int src = GetMaskCompareWith();
    const int ch = (src >= 0 && src < 4) ? src : 0;
    ini.WriteString(kCommon, QStringLiteral("Value by Division"), DotFloatToStrF(GetChannelScale(ch), ffGeneral, 5, 0));
    ini.WriteString(kCommon, QStringLiteral("Middle Value"), DotFloatToStrF(GetChannelOffset(ch), ffGeneral, 5, 0));
    ini.WriteString(kCommon, QStringLiteral("Divisions by 1 of Eye"), QString());
    ini.WriteString(kCommon, QStringLiteral("Central Value of Eye"), QString());
    ini.WriteString(kCommon, QStringLiteral("Margins Possible"), QString());
    QStringList numbers;
    // Numbers are written from 1 without gaps, matching the sections that WritePolygonToFile
    // creates for indexes from 0.
    for (int i = 1; i <= m.FQuantityOfPolyGons; ++i)
        numbers << QString::number(i);
    ini.WriteString(kCommon, QStringLiteral("List of Polygons"), numbers.join(QStringLiteral(", ")));
    for (int i = 0; i < m.FQuantityOfPolyGons; ++i)
        WritePolygonToFile(ini, i, false);
    // The entries are collected in memory and reach the disk here, so this is where a failure to
    // write is caught and reported.
    try {
        ini.UpdateFile();
    } catch (const EKestraError&) {
        ShowError(GetS(QStringLiteral("DontCreateFile")) + FileName);
        return false;
    }
    RefreshStandardSelection();
    return true;
}

bool StoreStandardEyeMask(const QString& StdDir, const QString& FileName, const QString& MaskName,
                          const QString& BitRateText, bool MarginsEnabled)
{
    QString dir = StdDir;
    dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    const QString path = dir + FileName + QStringLiteral(".msk");
    const TCurrentMask& m = CurrentMask();
    // Written anew as a whole; a read-only file left by an earlier store is
    // replaced, and stays whole until the new one has taken its place.
    TMemIniFile_Dot ini(path);
    ini.Clear();
    ini.WriteString(kCommon, QStringLiteral("Signature"), QStringLiteral("Standard Mask"));
    ini.WriteString(kCommon, QStringLiteral("Mask Name"), MaskName);
    ini.WriteString(kCommon, QStringLiteral("Bit Rate"), BitRateText);
    ini.WriteString(kCommon, QStringLiteral("Type of Mask"), QStringLiteral("Eye"));
    ini.WriteString(kCommon, QStringLiteral("Type of Line"), QString());
    // The scales stay empty because an eye mask does not need them: on loading, its time scale
    // follows from the bit rate.
    ini.WriteString(kCommon, QStringLiteral("Time by Division"), QString());
    ini.WriteString(kCommon, QStringLiteral("X of Begin Time"), QString());
    ini.WriteString(kCommon, QStringLiteral("Value by Division"), QString());
    ini.WriteString(kCommon, QStringLiteral("Middle Value"), QString());
    ini.WriteString(kCommon, QStringLiteral("Divisions by 1 of Eye"), QStringLiteral("4"));
    ini.WriteString(kCommon, QStringLiteral("Central Value of Eye"), QStringLiteral("0.5"));
    ini.WriteString(kCommon, QStringLiteral("Margins Possible"), MarginsEnabled ? QStringLiteral("YES") : QString());
    QStringList numbers;
    for (int i = 1; i <= m.FQuantityOfPolyGons; ++i)
        numbers << QString::number(i);
    ini.WriteString(kCommon, QStringLiteral("List of Polygons"), numbers.join(QStringLiteral(", ")));
    for (int i = 0; i < m.FQuantityOfPolyGons; ++i)
        WritePolygonToFile(ini, i, true);
    try {
        ini.UpdateFile();
    } catch (const EKestraError&) {
        ShowError(GetS(QStringLiteral("DontCreateMaskFile")) + path);
        return false;
    }
    // Clears every write permission, leaving the others as they were. This has to follow
    // UpdateFile, which puts the new file in place.
    QFile::setPermissions(path, QFile::permissions(path)
                                    & ~(QFileDevice::WriteOwner | QFileDevice::WriteUser | QFileDevice::WriteGroup
                                        | QFileDevice::WriteOther));
    RefreshStandardSelection();
    return true;
}
