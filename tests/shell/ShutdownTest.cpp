// The close query: stop, calibration question, power-off setup.
#include <gtest/gtest.h>

#include "ShellFixture.h"
#include "acquisition/AcquisitionLoop.h"
#include "acquisition/AcquisitionServices.h"
#include "framework/CommandTree.h"
#include "framework/UndoBuffer.h"
#include "instrument/CommandProtocol.h"
#include "shell/Shutdown.h"
#include "shell/TopCommands.h"

namespace {

bool gCalChanged = false;
int gStores = 0, gPowerOff = 0;

class ShutdownTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        InitializeUndoBuffer();
        CreateRootTreeSpider();
        RegisterTopCommands();
        gStores = gPowerOff = 0;
        OnCalibrationChanged = [] { return gCalChanged; };
        OnStoreCalibration = [] { ++gStores; };
        OnSavePowerOffSetup = [] { ++gPowerOff; };
        SetTopRunControl(2);
    }
    void TearDown() override
    {
        OnCalibrationChanged = nullptr;
        OnStoreCalibration = nullptr;
        OnSavePowerOffSetup = nullptr;
        SetClosingFlag(false);
        ResumeAcquisitionSteps();
        DestroyRootTreeSpider();
        FinalizeUndoBuffer();
        SetRunControl(0);
        ShellFixture::TearDown();
    }
};

TEST_F(ShutdownTest, CalibrationAnswerDecidesStoreAndClose)
{
    const struct {
        bool changed;
        int answer;
        bool closes;
        int stores;
        int powerOff;
    } cases[] = {
        {false, 0, true, 0, 1},
        {true, platform::mrYes, true, 1, 1},
        {true, platform::mrNo, true, 0, 1},
        {true, platform::mrCancel, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        gStores = gPowerOff = 0;
        gCalChanged = c.changed;
        SetTopRunControl(2);
        platform::HeadlessDialogs()->Clear();
        if (c.changed) platform::HeadlessDialogs()->QueueAnswer(c.answer);
        EXPECT_EQ(FormCloseQuery(), c.closes);
        // Stopped in every case, also when the close was cancelled.
        EXPECT_EQ(GetRunControl(), 0);
        EXPECT_EQ(ClosingFlag(), c.closes);
        EXPECT_EQ(gStores, c.stores);
        EXPECT_EQ(gPowerOff, c.powerOff);
        EXPECT_EQ(Messages().size(), c.changed ? 1 : 0);
        if (c.changed) {
            EXPECT_EQ(Messages()[0], QStringLiteral("Calibrations constants Changed! Store New Value?"));
        }
        SetClosingFlag(false);
        ResumeAcquisitionSteps();
    }
    gCalChanged = false;
}

} // namespace
