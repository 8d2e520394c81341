// Languages of the running program: the English file it writes records the
// main window, every page kind it has and every dialog.
#include "WindowFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include "framework/SideMenuPage.h"

namespace {

void WriteLanguage(const QString& ext, const QString& name, const QStringList& lines)
{
    const QString path = LanguageFileName(ext);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString text = QStringLiteral("[Common]\r\nCommon:Language=") + name + QStringLiteral("\r\n");
    for (const QString& line : lines) text += line + QStringLiteral("\r\n");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QStringEncoder enc(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    f.write(enc.encode(text));
}

class LanguageSwitchTest : public WindowTest {
protected:
    void SetUp() override { ShellFixture::SetUp(); }
};

TEST_F(LanguageSwitchTest, EnglishFileListsTheWindowEveryPageKindAndEveryDialog)
{
    WriteLanguage(QStringLiteral("De"), QStringLiteral("Deutsch"), {});
    StartDemo();
    TLangIniFile english(LanguageFileName(QStringLiteral("Eng")), true);
    const struct {
        const char* section;
        const char* ident;
        const char* value;
    } rows[] = {
        {"Morda_fr", "Caption", nullptr},
        {"SplashForm", "Caption", nullptr},
        {"AboutForm", "Button1.Caption", "OK"},
        {"AboutForm", "lblLabSwVer.Caption", "SW Revision:"},
        {"AboutForm", "btnInstrumentInfo.Caption", "Instrument Info..."},
        {"Dialog1", "Button3.Caption", "Exit"},
        {"Dialog2", "Label3.Caption", "1. Is the Dravel 1k/2k connected to PC via USB or LAN ports?"},
        {"Dialog3", "Caption", "Initialization"},
        {"SysInfoFrm", "Caption", "Instrument Info"},
        {"SysInfoFrm", "Group Box gbIdentity.Label5.Caption", "Serial Number:"},
        {"SysInfoFrm", "Panel pnBottom.btnSaveInfoFile.Caption", "Save Info File"},
        {"SelectModelofInstruments", "Caption", "Select Instrument Model"},
        {"SelectModelofInstruments", "btnRestart.Caption", "Restart Now"},
        {"frmStdMaskStoreDlg", "Caption", "Save Mask As Standard Eye Mask"},
        {"TcpIpFrm", "Caption", "TCP / IP Properties"},
        {"AutoScalFrm", "Caption", "Autoscaling..."},
        {"frmMAC_Address", "Caption", nullptr},
        {"FormulaEditor_SmA", "Caption", "Formula Editor"},
        {"frmAddGenParams", "Caption", "Demo Signals Additional"},
        {"Util_SM_Apple", "Menu Panel smpnlCalibration.Caption", "Calibrate"},
        {"PasswordAccess", "Caption", "Adjustment Access"},
        {"PasswordAccess", "Label1.Caption", "Enter Password"},
        {"frmChangeFeatures", "Caption", "Change HW Features"},
        {"frmChangeFeatures", "lblCodeCaption.Caption", "Code:"},
        {"frmChangeAllFlashesInfo", "Caption", "All Flash Memories Info"},
    };
    for (const auto& row : rows) {
        const QString section = QString::fromLatin1(row.section), ident = QString::fromLatin1(row.ident);
        EXPECT_TRUE(english.LangValueExists(section, ident)) << row.section << " / " << row.ident;
        if (row.value) {
            EXPECT_EQ(english.LangReadString(section, ident), QString::fromUtf8(row.value)) << row.ident;
        }
    }
    // Every page kind the program has is recorded under its window's name.
    int kinds = 0;
    for (int kind = 0; kind <= SMAdjustment; ++kind) {
        if (!IsSideMenuPageClassRegistered(TSMKinds2(kind)) || (UnavailableSideMenuPages & (1u << kind))) continue;
        ShowSideMenuPage(TSMKinds2(kind), somLeft, 0, 0);
        TAppleSideMenuForm* page = SideMenuPageForms[0];
        if (!page) continue;
        ++kinds;
        EXPECT_TRUE(english.LangValueExists(page->objectName(), QStringLiteral("Controls"))) << page->objectName().toStdString();
    }
    EXPECT_GE(kinds, 5);
}

} // namespace
