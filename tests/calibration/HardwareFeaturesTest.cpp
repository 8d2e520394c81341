// The hardware features dialog in the running program: what the hardware
// lacks cannot be chosen and never survives an OK, Cancel changes nothing,
// and the code beside the check list follows the checks.
#include "CalibrationFixture.h"

#include <QLabel>
#include <QTest>

#include "calibration/HardwareFeatures.h"
#include "framework/ButtonGrids.h"
#include "framework/TreeLookup.h"

namespace {

using HardwareFeaturesTest = CalibrationFixture;

TCheckSwApplHandler* Features()
{
    return FindHandlerAt<TCheckSwApplHandler>(QStringLiteral("SHADOW:Flash:Calibrat:Fearures"));
}

TEST_F(HardwareFeaturesTest, OkKeepsOnlyWhatTheHardwareHasAndCancelKeepsTheValue)
{
    Start();
    ASSERT_NE(Features(), nullptr);
    const struct {
        uint32_t fea, hardware;
        int answer;
        uint32_t result;
        uint64_t disabled, checked;
        const char* code;
    } rows[] = {
        // every feature present and switched on
        {0x0356, 0x0356, platform::mrOk, 0x0356, 0xFFC0, 0x003F, "Code: 0x0356"},
        // switched on before, but the hardware has only Linearization and CDR
        {0x0356, 0x0006, platform::mrOk, 0x0006, 0xFFFC, 0x003F, "Code: 0x0356"},
        // nothing switched on: OK sets nothing
        {0x0000, 0x0356, platform::mrOk, 0x0000, 0xFFC0, 0x0000, "Code: 0x0000"},
        // Low Jitter and Fast Random only
        {0x0240, 0x0356, platform::mrOk, 0x0240, 0xFFC0, 0x0028, "Code: 0x0240"},
        // Cancel gives the value back unchanged, bits beyond the table included
        {0x8241, 0x0006, platform::mrCancel, 0x8241, 0xFFFC, 0x0028, "Code: 0x0240"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        platform::HeadlessDialogs()->Clear();
        platform::HeadlessDialogs()->QueueAnswer(row.answer);
        EXPECT_EQ(ShowChangeFeaturesDialog(row.fea, row.hardware), row.result);
        EXPECT_EQ(Features()->DisableBtns(), row.disabled);
        EXPECT_EQ(Features()->GetValueForProgram(), row.checked);
        const QStringList shown = Shown(QStringLiteral("hw-features"));
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0], QString::fromLatin1(row.code));
    }
    // Nothing scripted: no person to press OK, nothing changes.
    EXPECT_EQ(ShowChangeFeaturesDialog(0x0200, 0x0356), 0x0200u);
}

// The user works the check list: a feature the hardware lacks stays unchecked,
// the others follow the clicks and the code follows them.
TEST_F(HardwareFeaturesTest, DialogChecksOnlyPresentFeaturesAndShowsTheirCode)
{
    Start();
    platform::HeadlessDialogs()->QueueAnswer(platform::mrCancel);
    ShowChangeFeaturesDialog(0x0004, 0x0006);  // CDR on; the hardware has Linearization and CDR
    TfrmChangeFeatures form;
    form.show();
    EXPECT_EQ(ChangeFeaturesForm(), &form);
    EXPECT_EQ(form.lblCode->text(), QStringLiteral("0x0004"));
    auto click = [&](int i) {
        QTest::mouseClick(form.chgrFeatures, Qt::LeftButton, {}, form.chgrFeatures->GetButtonRect(i).ToQRect().center());
        QCoreApplication::processEvents();
    };
    click(5);  // Fast Random: absent
    EXPECT_EQ(form.lblCode->text(), QStringLiteral("0x0004"));
    click(0);  // Linearization
    EXPECT_EQ(form.lblCode->text(), QStringLiteral("0x0006"));
    click(1);  // CDR off
    EXPECT_EQ(form.lblCode->text(), QStringLiteral("0x0002"));
    EXPECT_EQ(ComposeFeatureMask(), 0x0002u);
}

} // namespace
