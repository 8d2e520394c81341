/*
 * Collects what is known about the instrument and presents it in three ways: as answers to the
 * remote "GetInfo" query, as a text file with all coefficient sections, and in a modal window. The
 * three share the identity record and the formatting helpers, so a change to a helper can show in
 * several places. The open window is kept in a static pointer, through which UpdateInfo refills
 * it. Producing the file's lines runs read commands on the instrument first, and this discards
 * unstored calibration values; SaveInfoFile asks the user about that, the functions below it do
 * not.
 */
#include "shell/InstrumentInfo.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "calibration/CalibrationConstants.h"
#include "calibration/CalibrationHandlers.h"
#include "common/IniFileDot.h"
#include "common/NumericHelpers.h"
#include "common/Rounding.h"
#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "framework/SelectorHandlers.h"
#include "framework/Handlers.h"
#include "framework/LanguageStrings.h"
#include "framework/OtherHandlers.h"
#include "framework/ProgramState.h"
#include "instrument/CommandProtocol.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/NetworkSettingsDialogs.h"
#include "instrument/SelectModelDialog.h"
#include "instrument/TypedSetters.h"
#include "platform/FileAccess.h"
#include "platform/Services.h"
#include "platform/VectorUnit.h"
#include "shell/InstrumentStart.h"
#include "shell/MainWindow.h"

namespace {

// Null while no window exists. The constructor sets it as its last step and the destructor clears
// it.
TSysInfoFrm*& OpenWindow()
{
    static TSysInfoFrm* window = nullptr;
    return window;
}

QString TemperatureText()
{
    // Two decimals are always printed, so 41.5 reads "41.50°C".
    return DotFormat(QStringLiteral("%4.2f°C"), QueryInstrumentTemperature(false, true));
}

QString ModelName() { return GetModelNameStr(CurrentModel(), false); }

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void ShowError(const QString& text)
{
    platform::Dialogs().MessageDlg(text, platform::TMsgDlgType::mtError, platform::mbOK);
}

// Only the window adds this note; the "GetInfo" answer and the information file print the bare
// number.
QString FirmwareVersionText()
{
    QString text = FormatSWVersion(InstrumentIdentity().FW_Ver, 1);
    if (text.contains(QLatin1String("0.0.0.0"))) text += QStringLiteral("Version not detected.");
    return text;
}

QString GetInfoFunction(TAppleHandler*, const QString& ins, bool Querry, int)
{
    // Only a query with an argument is answered. Setting a value or leaving the argument blank
    // gives an empty text.
    if (!Querry) return QString();
    const QString argument = ins.trimmed();
    if (argument.isEmpty()) return QString();
    return GetInfoAnswer(argument);
}

} // namespace

// ---- texts -----------------------------------------------------------------------------------

QString FormatSWVersion(const TSHW_Ver& Ver, int Kind)
{
    QString text;
    // A negative number ends the version early, so 2, 5, -1, 0 reads "2.5". At most four numbers
    // are used.
    for (int i = 0; i < 4 && Ver.Numbers[i] >= 0; ++i) {
        if (i > 0) text += QLatin1Char('.');
        text += QString::number(Ver.Numbers[i]);
    }
    if (Kind >= 2) {
        text += QStringLiteral("  (");
        const int year = Ver.YMD[0], month = Ver.YMD[1], day = Ver.YMD[2];
        // A negative part counts as absent and hides the finer parts behind it: without a year
        // neither month nor day appears, and without a month no day.
        if (year >= 0) {
            text += QString::number(year);
            if (month >= 0) {
                text += QStringLiteral(", ");
                // The range check protects the table access. Month 4 prints "Apr", while 0 or 13
                // prints as a plain number.
                text += month >= 1 && month <= 12 ? QString::fromLatin1(kMonths[month - 1]) : QString::number(month);
                if (day >= 0) text += QLatin1Char(' ') + QString::number(day);
            }
        }
        text += QLatin1Char(')');
    }
    return text;
}

// Both options together read "Clock Data Recovery + PTB"; with neither the text is "-", so the
// label is never blank.
QString GetOptionsText()
{
    QString text;
    if (HasClockDataRecovery()) text = QStringLiteral("Clock Data Recovery");
    if (HasLowJitterTimebase()) text += text.isEmpty() ? QStringLiteral("PTB") : QStringLiteral(" + PTB");
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// Only the LAN and demo cases are reworded. Any other interface name is passed on unchanged.
QString GetCurrentInterfaceText()
{
    const QString kind = GetCurrentInterface();
    if (kind == QLatin1String("LAN")) return QStringLiteral("LAN") + QStringLiteral("  (IP = %1)").arg(LanAddress());
    if (kind == QLatin1String("Demo")) return QStringLiteral("Instrument not connected");
    return kind;
}

// A year that is missing or too low is raised to 2007, so an identity still holding 0 reports
// 2007.
int ManufacturingYear() { return std::max(InstrumentIdentity().Year, 2007); }

TSHW_Ver ProgramVersion()
{
    TSHW_Ver v;
    // The main window supplies the version when it exists; the record covers calls made without
    // one.
    if (TMorda_fr* w = Morda_fr()) w->GetVersion(v);
    else v = ProgramVersionRecord();
    return v;
}

// ---- "GetInfo" -----------------------------------------------------------------------------------

QString GetInfoAnswer(const QString& Argument)
{
    // The header repeats the argument as the client spelled it, since matching works on an
    // upper-case copy: "Model" is answered with ":Model " in front.
    const QString header = IsHeaderWanted(false) ? QLatin1Char(':') + Argument + QLatin1Char(' ') : QString();
    const QString upper = Argument.toUpper();
    // The position in this list is the case number in the switch below, so a keyword added or
    // moved here needs the same change there. Matching is by beginning and the first hit wins:
    // "year" and "YEARS" both select item 2. An argument that matches nothing keeps -1 and reaches
    // the default branch.
    static const char* const keywords[] = {"MODEL", "FUNCTION", "YEAR", "SERIALNR", "HWVERSION", "FWVERSION", "SWVERSION",
                                           "INTERFACE", "IPADDRESS", "SUBNETMASK", "GATEWAY", "MACADDRESS", "DEBUG:"};
    int item = -1;
    for (int i = 0; i < int(std::size(keywords)); ++i)
        if (upper.startsWith(QLatin1String(keywords[i]))) {
            item = i;
            break;
        }
    QString answer;
    switch (item) {
    case 0: answer = ModelName(); break;
    case 1: answer = GetModelBandwidthText(CurrentModel()); break;
    case 2: answer = QString::number(ManufacturingYear()); break;
    case 3: answer = InstrumentIdentity().SerNo; break;
    case 4: answer = FormatSWVersion(InstrumentIdentity().FPGAVer, 1); break;
    case 5: answer = FormatSWVersion(InstrumentIdentity().FW_Ver, 1); break;
    case 6: answer = FormatSWVersion(ProgramVersion(), 2); break;
    case 7: answer = GetCurrentInterfaceText(); break;
    case 8: answer = TcpIpPropertyToText(StoredInstrumentIP(), 1); break;
    case 9: answer = TcpIpPropertyToText(StoredInstrumentSubnetMask(), 1); break;
    case 10: answer = TcpIpPropertyToText(StoredInstrumentGateway(), 1); break;
    case 11: answer = GetInterfaceAddressText(InstrumentIdentity().MAC_Address, false); break;
    case 12: break;
    default: answer = QStringLiteral("Bad Argument ") + Argument; break;
    }
    return header + answer;
}

void RegisterInfoQuery()
{
    // A query changes no setting, so it is kept out of undo. Without a command tree nothing is
    // registered.
    if (TRootTreeSpider* r = RootTreeSpider)
        r->AddGpibStringHandler(QStringLiteral("GetInfo"), &GetInfoFunction)->SetUndoDisabled(true);
}

// ---- the information file ----------------------------------------------------------------------

// ---- coefficient sections -------------------------------------------------------------------

namespace {

const char* const kBandNames[3] = {"Full", "Middle", "Narrow"};

QString General(double v) { return DotFloatToStrF(v, ffGeneral, 8, 0); }
// Rounds to the nearest whole number for constants that the file lists as integers.
QString Int(const TAppleHandler* h) { return QString::number(qint64(NearestInt64(SilentValue(h)))); }

// The values of the constants joined with ", ".
QString List(std::initializer_list<const TAppleHandler*> constants)
{
    QStringList values;
    for (const TAppleHandler* h : constants) values << General(SilentValue(h));
    return values.join(QStringLiteral(", "));
}

// The width pads on the left and does not cut: 1.5 with width 7 and 4 decimals gives " 1.5000",
// while a longer number simply takes more room.
QString Fixed(double v, int width, int decimals) { return QString::asprintf("%*.*f", width, decimals, v); }

void RunFlashCommand(TSideCommandAppleHandler* command)
{
    // A module without this command is skipped, and its section then lists the values already held
    // by the handlers.
    if (command) command->ExecCommandFromProgram();
}

void WriteVerticalCoefficients(QStringList& lines)
{
    const TCalibrationHandlers& t = CalHandlers();
    lines << QString() << QStringLiteral("    Vertical Tract") << QStringLiteral("--------------------");
    lines << QStringLiteral("Strobe Params: %1,  %2").arg(Int(t.StrobWidth), Int(t.StrobDly));
    // Channels are numbered from 1 in the text but from 0 in the tables, hence n - 1 below. A last
    // index of 3 gives channels 1 to 4.
    for (int n = 1; n <= GetLastChannelIndex() + 1; ++n) {
        const TCalChannelHandlers& ch = ChannelConstants(n - 1);
        // Takes a pointer to a member of the band record and lists that constant for all three
        // bands, in the order of kBandNames. Each caller therefore names the constant only once.
        auto bands = [&ch](auto TCalBandHandlers::*constant) {
            return List({ch.Band[0].*constant, ch.Band[1].*constant, ch.Band[2].*constant});
        };
        lines << QString() << QStringLiteral("   Channel %1  ").arg(n);
        lines << QStringLiteral("Offset Zero: ") + bands(&TCalBandHandlers::OffstZero);
        lines << QStringLiteral("Offset Gain: ") + bands(&TCalBandHandlers::OffstGain);
        lines << QStringLiteral("ADC Gain   : ") + bands(&TCalBandHandlers::AdcGain);
        lines << QStringLiteral("ADC Ref    : ") + bands(&TCalBandHandlers::AdcRef);
        lines << QStringLiteral("Trig Zero  : ") + List({TrigLevelConstants(n - 1).Zero});
        lines << QStringLiteral("Trig Gain  : ") + List({TrigLevelConstants(n - 1).Gain});
        // Channels above 3 get no such line.
        if (n <= 3) lines << QStringLiteral("Future     : ") + List({ch.Future});
        // Writes the three gain lines first and then the three offset lines, six per channel with
        // eight branch values each.
        for (const bool gain : {true, false})
            for (int b = 0; b < 3; ++b) {
                TIntEditApplHandler* const* branches = gain ? ch.Band[b].BranchGain : ch.Band[b].BranchOffset;
                lines << QStringLiteral("Br. %1 (%2 BW): ")
                                         .arg(QLatin1String(gain ? "Gain" : "Offs"), QLatin1String(kBandNames[b])) +
                                 List({branches[0], branches[1], branches[2], branches[3], branches[4], branches[5],
                                       branches[6], branches[7]});
            }
    }
}

void WriteHorizontalCoefficients(QStringList& lines)
{
    const TCalibrationHandlers& t = CalHandlers();
    lines << QString() << QStringLiteral("    Horizontal Tract") << QStringLiteral("----------------------");
    lines << QStringLiteral("Interp Bound    : %1, %2").arg(Int(t.InterpLowLvl), Int(t.InterpHighLvl));
    lines << QStringLiteral("Interp Invert   : ") + Int(t.InterpInversion);
    lines << QStringLiteral("Interp AutoAdj  : ") + Int(t.InterpAutoAdjust);
    lines << QStringLiteral("Interp Params ZO: %1, %2").arg(Int(t.InterpZeroVolt), Int(t.InterpOffset));
    lines << QStringLiteral("Tune VCXO, FrC  : %1, %2").arg(Int(t.TuneVCXO), Fixed(SilentValue(t.TuneFCount), 7, 4));
    lines << QStringLiteral("Phasing DAC     : ") + List({t.DacPhasing});
    lines << QStringLiteral("InterpDelay     : ") + List({t.InterpDelay});
    // The zero times the calibration keeps for this hardware.
    const bool ver2 = IsHardwareVersion2();
    // The stated return type turns the chosen entry into the common base pointer that List
    // accepts, whichever of the two arrays it comes from.
    auto zeroTime = [&t, ver2](int c) -> const TAppleHandler* {
        if (ver2) return t.Time0V2[c];
        return t.OldTime0[c];
    };
    lines << QStringLiteral("Zero Time Chs   : ") + List({zeroTime(0), zeroTime(1), zeroTime(2), zeroTime(3)});
    lines << QStringLiteral("Zero Time Trigs : ") +
                     List({t.TrigZeroTime[0], t.TrigZeroTime[1], t.TrigZeroTime[2], t.TrigZeroTime[3]});
    lines << QStringLiteral("Phase Point     : ") + Fixed(SilentValue(t.PhasePoint), 8, 4);
    lines << QStringLiteral("dTime BW        : ") + Fixed(SilentValue(t.DTimeMidBw), 8, 4) + QStringLiteral(", ") +
                     Fixed(SilentValue(t.DTimeNarrBw), 8, 4);
}

void WriteCalibratorCoefficients(QStringList& lines)
{
    const TCalibrationHandlers& t = CalHandlers();
    lines << QString() << QStringLiteral("    Calibrators") << QStringLiteral("----------------");
    lines << QStringLiteral("Ch Cal Voltage  : ") + Fixed(SilentValue(t.CalVoltage), 5, 3);
    lines << QStringLiteral("Ch Cal Zero     : ") + List({t.ZeroCode[0], t.ZeroCode[1], t.ZeroCode[2], t.ZeroCode[3]});
    lines << QStringLiteral("Ch Cal Volt     : ") +
                     List({t.VoltageCode[0], t.VoltageCode[1], t.VoltageCode[2], t.VoltageCode[3]});
    lines << QStringLiteral("Calibrator Zero : ") + List({t.OutCalZero});
    lines << QStringLiteral("Calibrator 1V   : ") + List({t.OutCal1V});
    // This line is no coefficient: it records as 1 or 0 whether the option is present.
    lines << QString() << QStringLiteral("Install CDR     : ") + (HasClockDataRecovery() ? QStringLiteral("1") : QStringLiteral("0"));
}

// One copy of every module read from the instrument, then its three sections.
void WriteCoefficients(QStringList& lines, const char* heading, const char* rule, bool adjustment)
{
    // The reads have to come before the sections, because the three writers only print what the
    // calibration handlers hold at that moment. Called in the other order they would list the
    // previous copy under this heading.
    lines << QString() << QString() << QString::fromLatin1(heading) << QString::fromLatin1(rule);
    // "AdjRead" or "CalRead" of "Flash:Vertical:", "Flash:TB:" and "Flash:Calibrat:".
    for (TCalAdjModuleWithAll m : {camVertical, camTB, camCalibrator})
        RunFlashCommand(adjustment ? CalHandlers().AdjRead[m] : CalHandlers().CalRead[m]);
    WriteVerticalCoefficients(lines);
    WriteHorizontalCoefficients(lines);
    WriteCalibratorCoefficients(lines);
}

} // namespace

QStringList InstrumentInfoFileLines()
{
    const TInstrumentIdentity& id = InstrumentIdentity();
    QStringList lines;
    lines << QString() << QStringLiteral("                GENERAL DATA") << QStringLiteral("         -------------------------")
          << QString();
    lines << QStringLiteral("Model: ") + ModelName();
    lines << QStringLiteral("Options: ") + GetModelBandwidthText(CurrentModel());
    lines << QStringLiteral("Year: %1").arg(ManufacturingYear());
    lines << QStringLiteral("Serial Number:   ") + id.SerNo;
    lines << QStringLiteral("FPGA FW Version: ") + FormatSWVersion(id.FPGAVer, 1);
    lines << QStringLiteral("FW Version: ") + FormatSWVersion(id.FW_Ver, 1);
    lines << QStringLiteral("SW Version: ") + FormatSWVersion(ProgramVersion(), 1);
    // Models without LAN get no such line, so a reader of the file cannot count on fixed line
    // positions.
    if (IsLanCapableModel()) lines << QStringLiteral("MAC Address: ") + GetInterfaceAddressText(id.MAC_Address, false);
    lines << QStringLiteral("Temperature: ") + TemperatureText();
    lines << QStringLiteral("Current Interface:   ") + GetCurrentInterfaceText();
    // Both copies pass through the same handlers one after the other. The adjustment copy is
    // printed before the second call overwrites it, and the calibration copy is the one left
    // loaded at the end.
    WriteCoefficients(lines, "                ADJUSTMENT COEFFICIENTS", "         -------------------------------",
                      true);
    WriteCoefficients(lines, "                CALIBRATION COEFFICIENTS", "         --------------------------------",
                      false);
    return lines;
}

// Every line, the last included, ends with CR LF, and the text is stored as UTF-8, which the
// degree sign needs. A failure is already shown to the user here, so callers need only pass on the
// false.
bool WriteInstrumentInfoFile(const QString& FileName)
{
    const QStringList lines = InstrumentInfoFileLines();
    QString text;
    for (const QString& line : lines) text += line + QStringLiteral("\r\n");
    const bool ok = platform::WriteWholeFile(FileName, text.toUtf8());
    if (!ok) ShowError(QStringLiteral("Error Creating File ") + FileName);
    return ok;
}

QString InfoFileDirIniName()
{
    // The environment variable comes first and the system's temporary folder is the fallback.
    // SaveInfoFile also uses the folder of this path as its default place for the information
    // file.
    QString temp = qEnvironmentVariable("Temp");
    if (temp.isEmpty()) temp = QDir::tempPath();
    return QDir(temp).filePath(QStringLiteral("DRVL_1k-2k") + QStringLiteral("_InfoFileDir.ini"));
}

// ---- the window ----------------------------------------------------------------------------------

namespace {
QLabel* Caption(QWidget* parent, const char* name, const char* text, int x, int y)
{
    // The parent owns the label, so the returned pointer need not be deleted. All captions share
    // one size.
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(x, y, 120, 18);
    return l;
}
QLabel* Value(QWidget* parent, const char* name, int x, int y, int w)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(x, y, w, 18);
    return l;
}
} // namespace

TSysInfoFrm::TSysInfoFrm(QWidget* Owner) : TLanguageForm(Owner, Qt::Dialog)
{
    setObjectName(QStringLiteral("SysInfoFrm"));
    setWindowTitle(QStringLiteral("Instrument Info"));
    setProperty("HelpContext", 1620);
    // The size must be set before the bottom panel is placed, as the panel's position is computed
    // from height(): 404 - 52 puts it at 352.
    setFixedSize(440, 404);

    gbIdentity = new QGroupBox(this);
    gbIdentity->setObjectName(QStringLiteral("gbIdentity"));
    gbIdentity->setGeometry(8, 6, 424, 250);
    const char* const captions[10][2] = {{"Label1", "Model:"},
                                        {"Label2", "Functionality:"},
                                        {"Label3", "Option:"},
                                        {"Label4", "Year:"},
                                        {"Label5", "Serial Number:"},
                                        {"Label6", "FPGA FW Version:"},
                                        {"Label7", "FW Version:"},
                                        {"Label8", "SW Version:"},
                                        {"Label9", "Current Interface:"},
                                        {"Label10", "Vector Unit:"}};
    // Rows are 22 pixels apart, from 16 for the first to 16 + 9 * 22 = 214 for the tenth. The
    // value labels below repeat these positions as plain numbers, so a row that is added or moved
    // must be changed in both places.
    for (int i = 0; i < 10; ++i) Caption(gbIdentity, captions[i][0], captions[i][1], 10, 16 + i * 22);
    lblModel = Value(gbIdentity, "lblModel", 134, 16, 170);
    lblFunctionality = Value(gbIdentity, "lblFunctionality", 134, 38, 282);
    lblOption = Value(gbIdentity, "lblOption", 134, 60, 282);
    lblYear = Value(gbIdentity, "lblYear", 134, 82, 282);
    lbSerialNumber = Value(gbIdentity, "lbSerialNumber", 134, 104, 282);
    lbFPGA_FWVersion = Value(gbIdentity, "lbFPGA_FWVersion", 134, 126, 282);
    lbFWVersion = Value(gbIdentity, "lbFWVersion", 134, 148, 282);
    lbShellSWVersion = Value(gbIdentity, "lbShellSWVersion", 134, 170, 282);
    lblCurrentInterface = Value(gbIdentity, "lblCurrentInterface", 134, 192, 282);
    lblVectorUnit = Value(gbIdentity, "lblVectorUnit", 134, 214, 282);
    btnChangeModel = new QPushButton(QStringLiteral("Change Model"), gbIdentity);
    btnChangeModel->setObjectName(QStringLiteral("btnChangeModel"));
    btnChangeModel->setGeometry(310, 12, 106, 24);
    connect(btnChangeModel, &QPushButton::clicked, this, [this] { ChangeModel(); });

    gbProduction = new QGroupBox(QStringLiteral(" Production Information "), this);
    gbProduction->setObjectName(QStringLiteral("gbProduction"));
    gbProduction->setGeometry(8, 262, 424, 84);

    auto* bottom = new QFrame(this);
    bottom->setObjectName(QStringLiteral("pnBottom"));
    bottom->setGeometry(0, height() - 52, width(), 52);
    lblTemperature = new QLabel(QStringLiteral("Internal Temperature"), bottom);
    lblTemperature->setObjectName(QStringLiteral("lblTemperature"));
    lblTemperature->setGeometry(10, 16, 130, 20);
    pnTB_Temperature = new QLabel(bottom);
    pnTB_Temperature->setObjectName(QStringLiteral("pnTB_Temperature"));
    pnTB_Temperature->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnTB_Temperature->setAlignment(Qt::AlignCenter);
    pnTB_Temperature->setGeometry(142, 14, 80, 24);
    btnOK = new QPushButton(QStringLiteral("OK"), bottom);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(236, 12, 70, 28);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, [this] { close(); });
    btnSaveInfoFile = new QPushButton(QStringLiteral("Save Info File"), bottom);
    btnSaveInfoFile->setObjectName(QStringLiteral("btnSaveInfoFile"));
    btnSaveInfoFile->setGeometry(314, 12, 116, 28);
    connect(btnSaveInfoFile, &QPushButton::clicked, this, [this] { SaveInfoFile(); });

    // Created stopped. It runs from showEvent until an accepted close, so an unshown window does
    // not query the temperature.
    Timer1 = new QTimer(this);
    Timer1->setInterval(300);
    connect(Timer1, &QTimer::timeout, this, [this] { RefreshTemperature(); });

    // The model of the next demo run is chosen only without an instrument.
    btnChangeModel->setVisible(!IsInstrumentConnected());
    ApplyLanguage();
    // Registered last, when every label exists, because UpdateInfo writes to the labels through
    // this pointer.
    OpenWindow() = this;
}

TSysInfoFrm::~TSysInfoFrm()
{
    // The comparison keeps a window that registered itself later from being unregistered by an
    // older one.
    if (OpenWindow() == this) OpenWindow() = nullptr;
}

void TSysInfoFrm::UpdateInfo()
{
    // Can be called at any time; with no window open it does nothing.
    if (TSysInfoFrm* w = OpenWindow()) w->FormShow();
}

void TSysInfoFrm::RefreshTemperature()
{
    // With the connection lost the instrument is not queried, and the last reading stays on
    // display.
    if (IsConnectionLost()) return;
    pnTB_Temperature->setText(TemperatureText());
}

// Runs on each showing, after a model change and from UpdateInfo, so everything in it has to bear
// repetition. The one step that does not, the shortening of the window, is guarded by FShortened.
void TSysInfoFrm::FormShow()
{
    RefreshTemperature();
    const TInstrumentIdentity& id = InstrumentIdentity();
    lblModel->setText(ModelName());
    lblFunctionality->setText(GetModelBandwidthText(CurrentModel()));
    lblOption->setText(GetOptionsText());
    lblYear->setText(QString::number(ManufacturingYear()));
    lbSerialNumber->setText(id.SerNo);
    lbFPGA_FWVersion->setText(FormatSWVersion(id.FPGAVer, 1));
    lbFWVersion->setText(FirmwareVersionText());
    lbShellSWVersion->setText(FormatSWVersion(ProgramVersion(), 2));
    lblCurrentInterface->setText(GetCurrentInterfaceText());
    lblVectorUnit->setText(QString::fromLatin1(platform::VectorLevelTitle(platform::VectorLevel())));
    // isHidden tells whether the group itself was hidden, even while the window is not yet on
    // screen; isVisible would also depend on the parent.
    if (!gbProduction->isHidden()) gbProduction->hide();
    if (!FShortened) {
        // Without the production group the window is that much lower.
        FShortened = true;
        // The group's height of 84 plus the gap of 6 makes 90: the window goes from 404 to 314 and
        // the bottom panel from 352 to 262, so it again ends at the lower edge. A second pass
        // would take off another 90.
        const int dy = gbProduction->height() + 6;
        setFixedSize(width(), height() - dy);
        if (QWidget* bottom = btnOK->parentWidget()) bottom->move(bottom->x(), bottom->y() - dy);
    }
    btnOK->setFocus();
}

void TSysInfoFrm::showEvent(QShowEvent* event)
{
    TLanguageForm::showEvent(event);
    // The constructor leaves the value labels empty; they get their texts here, before the timer
    // starts to renew the temperature.
    FormShow();
    Timer1->start();
}

void TSysInfoFrm::closeEvent(QCloseEvent* event)
{
    // A disabled OK button blocks every way of closing, the title bar's included. The timer keeps
    // running in that case, since it is stopped only once the close is accepted.
    if (!btnOK->isEnabled()) {
        event->ignore();
        return;
    }
    Timer1->stop();
    TLanguageForm::closeEvent(event);
}

void TSysInfoFrm::ChangeModel()
{
    ShowSelectModelDialog(this);
    // Refills the window whether or not a model was chosen, so model, functionality and options
    // match the current state.
    FormShow();
}

// Returns true only when the file has been written; a refused warning, a cancelled file dialog and
// a write failure all give false.
bool TSysInfoFrm::SaveInfoFile()
{
    TIniFile_Dot ini(InfoFileDirIniName());
    QString folder = ini.ReadString(QStringLiteral("Global"), QStringLiteral("InfoFileDir"), QStringLiteral("%TEMP%"));
    // "%TEMP%" is only a marker for no stored folder and is compared literally, not expanded. A
    // remembered folder that no longer exists is treated the same way.
    if (folder == QLatin1String("%TEMP%") || !QDir(folder).exists()) folder = QFileInfo(InfoFileDirIniName()).absolutePath();
    // Writing the file reads every copy back from the instrument: unstored
    // calibration values are lost, so the user may stop here.
    if (SmFlashChange().GetChange(camAll) &&
        platform::Dialogs().MessageDlg(GetS(QStringLiteral("lostWhenSaveInfoFile")), platform::TMsgDlgType::mtWarning,
                                       platform::mbOK | platform::mbCancel) != platform::mrOk)
        return false;
    QString name = platform::Dialogs().SaveFileName(GetS(QStringLiteral("SaveInfoFileAs")),
                                                   QDir(folder).filePath(QStringLiteral("DRVL_1k-2k_Info")),
                                                   QStringLiteral("Text file (*.txt)"));
    // An empty name means that the user cancelled. Nothing has been read from the instrument up to
    // this point.
    if (name.isEmpty()) return false;
    // Only a name without any suffix is extended: "run1" becomes "run1.txt", whereas "run.1"
    // already counts as having one and stays.
    if (QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".txt");
    if (!WriteInstrumentInfoFile(name)) return false;
    // The folder is remembered only after a successful write, so a place that could not be written
    // to is not offered next time.
    ini.WriteString(QStringLiteral("Global"), QStringLiteral("InfoFileDir"), QFileInfo(name).absolutePath());
    return true;
}

// Null unless the window exists; callers must not keep the pointer beyond the modal call, because
// the form lives on that call's stack.
TSysInfoFrm* SysInfoFrm() { return OpenWindow(); }

void ShowInstrumentInfoDlg(QWidget* Owner)
{
    TSysInfoFrm form(Owner);
    if (Owner) {
        // The top-level window is used because Owner may be a child whose geometry is relative to
        // its parent. An owner at x 100 and 1000 wide puts the 440 wide form at 100 + 280 = 380.
        const QRect o = Owner->window()->geometry();
        form.move(o.x() + (o.width() - form.width()) / 2, o.y() + (o.height() - form.height()) / 2);
    }
    ShowFormModal(&form);
}
