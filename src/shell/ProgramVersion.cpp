#include "shell/ProgramVersion.h"

#include "Version.h"

QString GetProgramFileVersion()
{
    return QStringLiteral(KESTRA_VERSION_STRING) + QStringLiteral(".0");
}
