/*
 * Lays out the optical page from top to bottom in one panel and keeps its point controls in step
 * with the user calibration points. Each showing of the page reads the defined points again and
 * rewrites the selector's digits and the wavelength list. A change in the selector requests the
 * mnemonic update, in which ChangeFewMnemonics binds the two point editors and the erase button to
 * the chosen point.
 */
#include "calibration/OEConverterPage.h"

#include <QLabel>
#include <array>
#include <cstdint>

#include "calibration/OEConverter.h"
#include "calibration/ServicePageParts.h"
#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/DropDownLists.h"
#include "framework/Editors.h"
#include "framework/LabelPanels.h"
#include "framework/PageBuilder.h"

namespace {

// Must match the eight entries of the calibration's point arrays. The paths end in a single digit,
// so more than nine points would also need another way to build them.
constexpr int kPoints = 8;

} // namespace

TOE_Conv_SM_Apple::TOE_Conv_SM_Apple(QWidget* owner) : TAppleSideMenuForm(owner)
{
    // Stays set until every control exists and is cleared just before the language is applied.
    FLoading = true;
    setObjectName(QStringLiteral("OE_Conv_SM_Apple"));
    setWindowTitle(QStringLiteral("Optic Side Menu"));
    SetMenuName(SMOptic);
    resize(230, 700);

    // The converter's commands do not exist in this build: every path below
    // the panel's group names no setting, and the controls stay unbound.
    pnlOE1 = NewServiceMenuPanel(this, "pnlOE1", QStringLiteral("Optic"), QStringLiteral(":N/U:Flash:OEConv"), 0);
    TPageBuilder b(pnlOE1);
    rgTrigSource = b.Radio(QStringLiteral("rgTrigSource"), QStringLiteral("Destination"),
                           Items({"O/E Converter", "CH1", "CH2"}), 2, QStringLiteral("Dest"));
    rgTrigSource->SetByString(true);  // two to a row: three would cut "O/E Converter"
    rgWaveLength = b.Radio(QStringLiteral("rgWaveLength"), QStringLiteral("Wavelength"),
                           Items({"780 nm", "1.31 um", "1.55 um", "User Defined"}), 2, QStringLiteral("WaveLen"));
    rgWaveLength->SetByString(true);  // two to a row: four would cut "User Defined"
    // The single item is a placeholder; UpdateCalPointDigits replaces the list when the page is
    // shown.
    lbUserWaveLength = b.DropDown(QStringLiteral("lbUserWaveLength"), QStringLiteral("User Wavelength"),
                                  Items({"Undefined"}), QStringLiteral("UserWaveLen"));
    ApplLabel1 = b.ValueLabel(QStringLiteral("ApplLabel1"), QStringLiteral("Conversion Gain"), QStringLiteral("ConversionGain"));

    b.Skip(4);
    // The heading is a plain label placed at the builder's current height, which does not move the
    // builder. The skip of 18 after it makes room for its 16 pixels.
    lblDarkLevelCalibration =
        ServiceHeading(pnlOE1, "lblDarkLevelCalibration", QStringLiteral("Dark Level Calibration"), b.Y(), b.Width());
    b.Skip(18);
    edDarkLevel = b.Editor(QStringLiteral("edDarkLevel"), QStringLiteral("Compensation"), QStringLiteral("DarkLvl"));
    // The last two numbers are the place in the row and the number of places: this button has a
    // row to itself, while the two erase buttons below share one.
    cmndAutocalTB = b.Command(QStringLiteral("cmndAutocalTB"), QStringLiteral("Proceed.."), QStringLiteral("DarkLvlCal"), 0, 1);
    b.EndRow();

    b.Skip(4);
    lblUserWavelengthCalibration = ServiceHeading(pnlOE1, "lblUserWavelengthCalibration",
                                                  QStringLiteral("User Wavelength  Calibration"), b.Y(), b.Width());
    b.Skip(18);
    // The dashes only set the number of items; the digits come with the first showing.
    rgPointIndex = b.Radio(QStringLiteral("rgPointIndex"), QStringLiteral("Calibration Point"),
                           QStringList(kPoints, QStringLiteral("-")), kPoints, QStringLiteral("None Handler"));
    // The point is the page's own choice, not a setting: the selector works without one.
    rgPointIndex->SetIgnoreOffHandler(true);
    rgPointIndex->SetHandlerMayBeAbsent(true);
    rgPointIndex->SetInitialItemIndex(0);
    // Attached after the initial index is set, because the update reaches the editors and the
    // erase button, which are created only below.
    rgPointIndex->OnUpdateMe = [this](TAppl_Switcher*) { UpdateFewMnemonics(); };
    // The paths start with digit 1 to agree with the selector's initial index 0.
    edPointWaveLength = b.Editor(QStringLiteral("edPointWaveLength"), QStringLiteral("Wavelength"), QStringLiteral("CalWavelen1"));
    edPointGain = b.Editor(QStringLiteral("edPointGain"), QStringLiteral("Gain"), QStringLiteral("CalGain1"));
    cmdErasePoint = b.Command(QStringLiteral("cmdErasePoint"), QStringLiteral("Erase Point"), QStringLiteral("ClearPoint1"), 0, 2);
    cmdEraseAll = b.Command(QStringLiteral("cmdEraseAll"), QStringLiteral("Erase All"), QStringLiteral("ClearAllPoints"), 1, 2);
    b.EndRow();
    ApplEditor4 = b.Editor(QStringLiteral("ApplEditor4"), QStringLiteral("Input Power"), QStringLiteral("Power"));
    cmndWavelengthCal =
        b.Command(QStringLiteral("cmndWavelengthCal"), QStringLiteral("Proceed.."), QStringLiteral("WaveLenCal"), 0, 1);
    b.EndRow();

    b.Skip(4);
    // The module text gives the object names cmdOEStore, cmdOERecall and cmdOERecallFactory.
    StoreAndRecall(b, "OE", cmdStore, cmdRecall, cmdRecallFactory);
    FLoading = false;
    ApplyLanguage();
}

void TOE_Conv_SM_Apple::showEvent(QShowEvent* e)
{
    TAppleSideMenuForm::showEvent(e);
    // Points may have been defined or erased while the page was hidden, so the texts are rebuilt
    // at each showing.
    UpdateCalPointDigits();
}

void TOE_Conv_SM_Apple::ChangeFewMnemonics()
{
    const int point = rgPointIndex->ItemIndex();
    // Index 2 gives the digit 3 and so CalWavelen3. An index outside 0..7, such as -1 for no
    // choice, falls back to point 1.
    const QChar digit(char16_t(u'1' + (point >= 0 && point < kPoints ? point : 0)));
    edPointWaveLength->SetMnemonics(QStringLiteral("CalWavelen") + digit);
    edPointGain->SetMnemonics(QStringLiteral("CalGain") + digit);
    // All three controls take the same digit, so that erasing hits the point whose wavelength and
    // gain are displayed.
    cmdErasePoint->SetMnemonics(QStringLiteral("ClearPoint") + digit);
}

void TOE_Conv_SM_Apple::UpdateCalPointDigits()
{
    QStringList digits(kPoints, QStringLiteral("-"));
    std::array<std::uint8_t, 8> points{};
    const int count = OERangedCount(&points);
    QStringList wavelengths;
    for (int j = 0; j < count; ++j) {
        // With points 1 and 4 (counted from 0) defined, the selector reads - 1 - - 2 - - -. The
        // number shown is the entry in the wavelength list, not the place of the point.
        digits[points[size_t(j)]] = QString::number(j + 1);
        wavelengths << GetStringOfWavelengthOfRangedCalPoint(j);
    }
    // The list is never left empty, so the fallback to item 0 below has an item to select.
    if (wavelengths.isEmpty()) wavelengths << QStringLiteral("Undefined");
    rgPointIndex->SetItems(digits);
    lbUserWaveLength->SetItems(wavelengths);
    // A chosen entry that is gone (points erased) falls back to the first.
    if (lbUserWaveLength->ItemIndex() >= wavelengths.size()) lbUserWaveLength->SetItemIndex(0);
}

void RegisterOEConverterPage()
{
    RegisterSideMenuPageClass(SMOptic, [](QWidget* o) { return new TOE_Conv_SM_Apple(o); });
}
