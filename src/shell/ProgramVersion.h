#pragma once
// The program file's version as text: "major.minor.patch.build", or without
// the build number when three parts are asked for.
#include <QString>

QString GetProgramFileVersion(bool ThreeParts = false);
