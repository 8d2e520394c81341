#include "platform/Errors.h"

#include <execinfo.h>

#include <algorithm>

EKestraError::EKestraError(QString message)
    : FMessage(std::move(message)), FWhat(FMessage.toStdString())
{
    FFrameCount = std::max(0, backtrace(FFrames.data(), int(FFrames.size())));
}

// The message is the text alone (remote clients see it as it stands); the
// exception dialog shows file and line from their own fields.
EAssertionFailed::EAssertionFailed(const QString& text, const char* file, int line)
    : EKestraError(text), FText(text), FFile(QString::fromUtf8(file)), FLine(line) {}

void RaiseAssertion(const QString& text, const char* file, int line)
{
    throw EAssertionFailed(text, file, line);
}
