// The second sources of the two-source measurements and the Y axis of the XY
// picture start on Ch2 in the started window, on a fresh start and after a
// recall of the default or factory setup: a two-source measurement compares
// two channels, and the XY picture plots Ch2 against Ch1.
#include "WindowFixture.h"

#include <string>

namespace {

class RegisteredSourcesTest : public WindowTest {
protected:
    static std::string Sources()
    {
        return Remote(QStringLiteral(":Meas:Ch1:Source2?;:Meas:Ch2:Source2?;:Meas:F1:Source2?;:Meas:M1:Source2?;"
                                     ":Displ:YAxis?;:Displ:XAxis?"))
            .trimmed()
            .toStdString();
    }
};

constexpr const char* kRegistered = "Ch2;Ch2;Ch2;Ch2;Ch2;Ch1";

} // namespace

TEST_F(RegisteredSourcesTest, SecondSourcesStartOnCh2AndComeBackWithTheSetups)
{
    ASSERT_EQ(Remote(QStringLiteral(":Ch2:Display?")).trimmed(), QStringLiteral("ON"));
    EXPECT_EQ(Sources(), kRegistered) << "fresh start";

    // A gain listed on Ch1 divides Ch2 by Ch1: the name, two blanks, the
    // second source, " / " and the source.
    Remote(QStringLiteral(":Meas:Display Param;:Meas:Ch1:DualParGain Gain"));
    EXPECT_EQ(Remote(QStringLiteral(":Meas:Res? LIST")).trimmed(), QStringLiteral("1  Gain  Ch2 / Ch1"));
    Remote(QStringLiteral(":Meas:ClearAll;:Meas:Display Off"));

    const struct {
        const char* name;
        const char* recall;
    } rows[] = {
        {"default setup (none saved: the factory one)", ":*DefSetup Default"},
        {"factory setup", ":*DefSetup Factory"},
        {"factory setup from the save page", ":Save:Setup:RecFact"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Remote(QStringLiteral(":Meas:Ch1:Source2 Ch1;:Meas:Ch2:Source2 Ch1;:Meas:F1:Source2 Ch1;:Meas:M1:Source2 Ch1;"
                              ":Displ:YAxis Ch1;:Displ:XAxis Ch2"));
        ASSERT_EQ(Sources(), "Ch1;Ch1;Ch1;Ch1;Ch1;Ch2");
        Remote(QLatin1String(row.recall));
        EXPECT_EQ(Sources(), kRegistered);
    }
}

// A source chosen by the user stays chosen when a channel that was away
// comes back; only the registered Ch2 of a selector nobody touched is
// waited for.
TEST_F(RegisteredSourcesTest, ChoiceOfTheUserStaysWhenChannelsComeBack)
{
    Remote(QStringLiteral(":Meas:Ch2:Source2 Ch1;:Ch2:Display OFF"));
    EXPECT_EQ(Sources(), "Ch1;Ch1;Ch1;Ch1;Ch1;Ch1");
    Remote(QStringLiteral(":Ch2:Display ON"));
    EXPECT_EQ(Sources(), "Ch2;Ch1;Ch2;Ch2;Ch2;Ch1");
}
