/*
 * Finds a handler's signal source from the text of its command path. The two narrower lookups
 * build on SourceIndexOfHandler and assert on indexes outside their range.
 */
#include "framework/HandlerEnums.h"

#include <QString>

#include "framework/Handlers.h"
#include "platform/Errors.h"

namespace {
// The position is the index returned: 0..3 channels, 4..7 functions, 8..11 memories.
const char* const kSourceNames[] = {"CH1", "CH2", "CH3", "CH4", "F1",   "F2",    "F3",  "F4",  "M1",
                                    "M2",  "M3",  "M4",  "XY",  "DB",   "HIST",  "CONST", "NONE"};
} // namespace

int SourceIndexOfHandler(const TAppleHandler* Handler)
{
    KASSERT(Handler, QStringLiteral("Assertion failure"));
    const QString path = UpperAscii(Handler->Command());
    // Table order decides, not the place in the path: "F1:CH2" gives 1, because CH2 is tried
    // before F1.
    for (int i = 0; i < int(std::size(kSourceNames)); ++i)
        if (path.contains(QLatin1String(kSourceNames[i]))) return i;
    KASSERT_FAIL(QStringLiteral("Assertion failure"));
}

int ChannelOrMathIndexOfHandler(const TAppleHandler* Handler)
{
    const int i = SourceIndexOfHandler(Handler);
    if (i > 11) KASSERT_FAIL(QStringLiteral("UNKNOWN Handler"));
    return i;
}

int MathIndexOfHandler(const TAppleHandler* Handler)
{
    const int i = SourceIndexOfHandler(Handler);
    if (i < 4 || i > 11) KASSERT_FAIL(QStringLiteral("UNKNOWN Handler"));
    return i;
}

bool FalseHandlersHook()
{
    return false;
}

void NoOpHandlersHook() {}
