#include "waveforms/AutomaticSaves.h"

#include <QFileInfo>

#include "framework/LanguageStrings.h"
#include "platform/DiskSpace.h"
#include "platform/FileAccess.h"
#include "platform/Services.h"

bool RoomForAutomaticSave(const QString& file)
{
    const int64_t free = platform::FreeDiskBytes(file);
    // A system that cannot tell does not stop the saving.
    if (free < 0 || free >= kAutoSaveReserveBytes) return true;
    QString text = GetS(QStringLiteral("AutoSaveDiskShort_s_s"));
    for (const QString& part : {platform::ByteSizeText(kAutoSaveReserveBytes), QFileInfo(file).absolutePath()}) {
        const qsizetype at = text.indexOf(QLatin1String("%s"));
        if (at >= 0) text.replace(at, 2, part);
    }
    platform::Dialogs().MessageDlg(text, platform::TMsgDlgType::mtWarning, platform::mbOK);
    return false;
}
