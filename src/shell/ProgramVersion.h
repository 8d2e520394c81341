#pragma once
// The program file's version as text ("major.minor.patch.0").
#include <QString>

QString GetProgramFileVersion();
