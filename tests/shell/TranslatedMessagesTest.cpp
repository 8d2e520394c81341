// A message text from a user's language file is filled as found: a place
// more than the English text has, or a '%' of the translator's own, never
// turns the message into a format error. The client of a refused remote
// command reads the translated reason with its value in place.
#include "LanguageFixture.h"

#include <QAction>

namespace {

class TranslatedMessagesTest : public LanguageTest {
protected:
    // The Utility menu's Language entry of that index, chosen as a user does.
    void Choose(int language)
    {
        QAction* a = W->Menus()->Action(QStringLiteral("actLanguage%1").arg(language));
        ASSERT_NE(a, nullptr);
        a->trigger();
    }
};

} // namespace

TEST_F(TranslatedMessagesTest, RemoteRefusalReadsTheTranslatedReason)
{
    const QString translated = QStringLiteral("%s: 100% Benutzerarbeit am Fenster, nicht für %s");
    WriteLanguage(QStringLiteral("De"), QStringLiteral("Deutsch"), {});
    StartDemo();
    TranslateEnglishFile({{QStringLiteral("Resource Strings"), QStringLiteral("rsNeedsUserAtWindow_s"), translated}});
    StartDemo();
    Choose(0);
    ASSERT_TRUE(WaitFor([&] { return GetS(QStringLiteral("NeedsUserAtWindow_s")) == translated; }));

    // The search for an abnormal segment is the user's judgement at each step.
    EXPECT_EQ(Remote(QStringLiteral(":Acq:Segment:FindBadSgmnt")),
              QStringLiteral("Segment Finder: 100% Benutzerarbeit am Fenster, nicht für %s"));
    EXPECT_EQ(Remote(QStringLiteral(":Header?")), QStringLiteral("OFF")) << "the line goes on";
}
