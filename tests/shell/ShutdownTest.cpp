// The close query of the running program: stop, calibration question,
// power-off setup. The calibration feature's two pieces of the query (its
// change marks and their store) are stand-ins here while the program does
// not fill them yet; everything else is the program's own.
#include "ProgramFixture.h"

#include <QFile>

#include "shell/Shutdown.h"

namespace {

bool gCalChanged = false;
int gStores = 0;

class ShutdownTest : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        ASSERT_EQ(OnCalibrationChanged, nullptr) << "the program fills the calibration pieces now: drop the stand-ins";
        ASSERT_EQ(OnStoreCalibration, nullptr);
    }
    void TearDown() override
    {
        OnCalibrationChanged = nullptr;
        OnStoreCalibration = nullptr;
        gCalChanged = false;
        ProgramFixture::TearDown();
    }
    static void InstallCalibrationStandIns()
    {
        OnCalibrationChanged = [] { return gCalChanged; };
        OnStoreCalibration = [] { ++gStores; };
    }
};

TEST_F(ShutdownTest, CalibrationAnswerDecidesStoreAndClose)
{
    const struct {
        bool changed;
        int answer;
        bool closes;
        int stores;
    } cases[] = {
        {false, 0, true, 0},
        {true, platform::mrYes, true, 1},
        {true, platform::mrNo, true, 0},
        {true, platform::mrCancel, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        Start();
        InstallCalibrationStandIns();
        const QString powerOff = SetupFile(GetPowerOffSetupFileName());
        QFile::remove(powerOff);
        gStores = 0;
        gCalChanged = c.changed;
        platform::HeadlessDialogs()->Clear();
        if (c.changed) platform::HeadlessDialogs()->QueueAnswer(c.answer);
        ASSERT_EQ(GetRunControl(), 2);
        EXPECT_EQ(Morda_fr()->close(), c.closes);
        // Stopped in every case, also when the close was cancelled.
        EXPECT_EQ(GetRunControl(), 0);
        EXPECT_EQ(Morda_fr()->isVisible(), !c.closes);
        EXPECT_EQ(ClosingFlag(), c.closes);
        EXPECT_EQ(gStores, c.stores);
        EXPECT_EQ(QFile::exists(powerOff), c.closes);
        EXPECT_EQ(Messages().size(), c.changed ? 1 : 0);
        if (c.changed) {
            EXPECT_EQ(Messages()[0], QStringLiteral("Calibrations constants Changed! Store New Value?"));
        }
        if (!c.closes) {
            // The cancelled close leaves a working program: the user may run again.
            Remote(QStringLiteral("*RunControl Run"));
            const auto before = AcquisitionCount();
            ASSERT_TRUE(SpinUntil([before] { return AcquisitionCount() > before; }));
            gCalChanged = false;
            EXPECT_TRUE(Morda_fr()->close());
        }
        OnCalibrationChanged = nullptr;
        OnStoreCalibration = nullptr;
        Finish();
        EXPECT_FALSE(ClosingFlag()) << "the end of the program leaves no closing behind for a next start";
    }
}

} // namespace
