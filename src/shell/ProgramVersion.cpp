#include "shell/ProgramVersion.h"

#include "Version.h"

QString GetProgramFileVersion(bool ThreeParts)
{
    // The build number of this program is always 0.
    return ThreeParts ? QStringLiteral(KESTRA_VERSION_STRING) : QStringLiteral(KESTRA_VERSION_STRING) + QStringLiteral(".0");
}
