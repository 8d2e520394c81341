#pragma once
// The line a file message adds when a file was not read because it is no
// regular file or is larger than its kind may be.
#include <QString>

#include "platform/FileAccess.h"

// Empty for every other outcome of a read.
QString ReadRefusalText(platform::TReadError error, qint64 maxBytes);

// True when the read was refused for what the file is rather than failed.
inline bool ReadRefused(platform::TReadError error)
{
    return error == platform::TReadError::NotRegular || error == platform::TReadError::TooLarge;
}
