// Numbers with engineering suffixes as a remote client sends them to the
// running demo program: "MEG" in any case is mega, a bare "M" (also when
// other letters follow it, as in "MHz") is milli, and the other prefixes
// scale as their letters say.
#include "WindowFixture.h"
#include "TestSupport.h"

namespace {

class NumberSuffixRemoteTest : public WindowTest {};

TEST_F(NumberSuffixRemoteTest, SuffixesScaleTheNumber)
{
    const struct {
        const char* path;
        const char* argument;
        double value;  // in Hz or s, within the handler's limits
    } cases[] = {
        {":GSS:B:Horiz:Frequency", "20MEG", 20e6},     {":GSS:B:Horiz:Frequency", "20meg", 20e6},
        {":GSS:B:Horiz:Frequency", "20 MEG(Hz)", 20e6}, {":GSS:B:Horiz:Frequency", "20 Meg", 20e6},
        {":GSS:B:Horiz:Frequency", "20M", 0.02},       {":GSS:B:Horiz:Frequency", "20MHz", 0.02},
        {":GSS:B:Horiz:Frequency", "20m", 0.02},       {":GSS:B:Horiz:Frequency", "20k", 20e3},
        {":GSS:B:Horiz:Frequency", "20K", 20e3},       {":GSS:B:Horiz:Frequency", "20G", 20e9},
        {":GSS:B:Horiz:Frequency", "20", 20},          {":GSS:B:Horiz:Period", "20p", 20e-12},
        {":GSS:B:Horiz:Period", "20n", 20e-9},         {":GSS:B:Horiz:Period", "20u", 20e-6},
        {":GSS:B:Horiz:Period", "20\u00B5", 20e-6},    {":GSS:B:Horiz:Period", "20 (s)", 20},
    };
    for (const auto& c : cases) {
        const QString path = QLatin1String(c.path);
        const QString answer =
            Remote(path + QLatin1Char(' ') + QString::fromUtf8(c.argument) + QLatin1Char(';') + path + QLatin1Char('?'));
        EXPECT_DOUBLE_EQ(testsupport::AnswerValue(answer), c.value) << c.path << " " << c.argument << ": " << answer.toStdString();
    }
}

} // namespace
