#pragma once
// File failures as their callers learn of them: the line a file message adds
// when a file was not read because it is no regular file or is larger than
// its kind may be, and the report of a failure, which a user at the window
// reads in a message box and a remote client receives as its command's error.
#include <QString>

#include "platform/FileAccess.h"

class TAppleHandler;

// Empty for every other outcome of a read.
QString ReadRefusalText(platform::TReadError error, qint64 maxBytes);

// True when the read was refused for what the file is rather than failed.
inline bool ReadRefused(platform::TReadError error)
{
    return error == platform::TReadError::NotRegular || error == platform::TReadError::TooLarge;
}

// Whether the change or action in progress of the handler was asked for by a
// remote command.
bool IsRemoteCommand(const TAppleHandler* Handler);

// Shows a file failure in an error box; inside a TFileFailuresToCaller scope
// that is on, raises it instead as an EKestraError carrying the same text,
// which fails the remote command that asked for the file (a box would wait
// there for a user no one asked).
void ReportFileFailure(const QString& Text);
// Whether ReportFileFailure raises the failure at this moment.
bool FileFailuresGoToCaller();

// While it lives, ReportFileFailure raises (On) or shows (not On) failures;
// the way before comes back at its end.
class TFileFailuresToCaller {
public:
    explicit TFileFailuresToCaller(bool On);
    ~TFileFailuresToCaller();
    TFileFailuresToCaller(const TFileFailuresToCaller&) = delete;
    TFileFailuresToCaller& operator=(const TFileFailuresToCaller&) = delete;

private:
    bool FWas;
};
