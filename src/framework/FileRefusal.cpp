/*
 * Words file failures and routes them to a message box or an exception. The route is one
 * process-wide flag, which TFileFailuresToCaller scopes set and put back.
 */
#include "framework/FileRefusal.h"

#include "common/IniFileDot.h"
#include "framework/Handlers.h"
#include "framework/LanguageStrings.h"
#include "platform/Errors.h"
#include "platform/Services.h"

namespace {
bool gToCaller = false;
} // namespace

QString ReadRefusalText(platform::TReadError error, qint64 maxBytes)
{
    switch (error) {
    case platform::TReadError::NotRegular: return GetS(QStringLiteral("FileNotRegular"));
    case platform::TReadError::TooLarge:
        return FillPercentS(GetS(QStringLiteral("FileTooLarge_s")), {platform::ByteSizeText(maxBytes)});
    default: return QString();
    }
}

bool IsRemoteCommand(const TAppleHandler* Handler)
{
    // The getter without assertion is needed because outside a change the cause is wcvUnknownA,
    // which must answer false here.
    return Handler && Handler->GetWhoChangedVariableWithoutAssert() == wcvFromGPIBA;
}

void ReportFileFailure(const QString& Text)
{
    if (gToCaller) throw EKestraError(Text);
    platform::Dialogs().MessageDlg(Text, platform::TMsgDlgType::mtError, platform::mbOK);
}

bool FileFailuresGoToCaller() { return gToCaller; }

// FWas is taken before the body overwrites the flag, so nested scopes must end in reverse order.
TFileFailuresToCaller::TFileFailuresToCaller(bool On) : FWas(gToCaller) { gToCaller = On; }

TFileFailuresToCaller::~TFileFailuresToCaller() { gToCaller = FWas; }
