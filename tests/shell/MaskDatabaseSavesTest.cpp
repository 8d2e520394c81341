// Waveform database saves in a row after a standard mask was built, as a
// remote client runs them on the started demo program: each collection ends
// in its file, which loads again, and the database is drawn on the screen
// each time, with no error shown.
#include "WindowFixture.h"

#include <QFileInfo>

#include "display/ScreenContainer.h"
#include "display/SignalScreen.h"
#include "display/TraceLayer.h"
#include "TestSupport.h"
#include "waveforms/SignalObj.h"
#include "waveforms/WaveformDatabase.h"

namespace {

class MaskDatabaseSavesTest : public WindowTest {
protected:
    template <class TCondition>
    static bool SpinUntil(TCondition done, int ms = testsupport::kGuardMs)
    {
        return WaitFor(done, ms);
    }
    // The database's trace as the screen composes it: one layer in the
    // table of a screen that is in use, the same the display keeps for it.
    static bool DatabaseOnItsScreen()
    {
        TScopeCRT* crt = ScopeCRT();
        if (!crt) return false;
        TTotalSignalLayer* l = crt->GetLayerOfSignal(snDB);
        if (!l || !l->GetSignalScreen() || l->GetSignalScreen()->Retired()) return false;
        bool current = false;
        for (int n = 1; n <= 4; ++n) current = current || crt->Screen(n) == l->GetSignalScreen();
        return current && l->GetSignalScreen()->LayerOfRank(SignalLayerRank(snDB)) == l;
    }
};

TEST_F(MaskDatabaseSavesTest, EverySaveAfterAStandardMaskIsWrittenLoadedAndDrawn)
{
    testsupport::TTempDir dir;
    EXPECT_EQ(Remote(QStringLiteral(":Mask:Std:StdIndex 1;:Mask:Std:BuildImmediate ON")), QString());
    const TDataBaseObj& db = GetDataBaseObj();
    // Three waveforms a collection: the count limit ends it and writes the file.
    const int kWaveforms = 3;
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        const QString base = dir.File(QStringLiteral("db%1").arg(i));
        const QString file = base + QStringLiteral(".wdb");
        EXPECT_EQ(Remote(QStringLiteral(":Save:Disk:FileType Db;:Save:Disk:Source Ch1;:Save:Disk:NameMode Manual;"
                                        ":Save:Disk:RunUntil %1;:Save:Disk:FileName ")
                             .arg(kWaveforms) +
                         base + QStringLiteral(";:Save:Disk:ExecSave")),
                  QString());
        ASSERT_TRUE(SpinUntil([&] { return !db.Collecting(); }));
        EXPECT_EQ(db.GetSignalsCount(), kWaveforms);
        // More than the header: the collected rows follow it.
        EXPECT_GT(QFileInfo(file).size(), kDatabaseHeaderBytes);
        ASSERT_TRUE(SpinUntil([] { return DatabaseOnItsScreen(); }));
        EXPECT_EQ(Messages(), QStringList());

        // The file loads again with what was collected, and is drawn.
        EXPECT_EQ(Remote(QStringLiteral(":Save:Disk:LoadDataBase")), QString());
        EXPECT_TRUE(db.DB_Open());
        EXPECT_EQ(db.GetSignalsCount(), kWaveforms);
        ASSERT_TRUE(SpinUntil([] { return DatabaseOnItsScreen(); }));
        EXPECT_EQ(Messages(), QStringList());
    }
}

} // namespace
