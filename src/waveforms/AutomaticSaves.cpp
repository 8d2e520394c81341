/*
 * Compares the free space on the file's disk with the 64 MiB reserve before an automatic save, and
 * on a shortage shows a warning and refuses.
 */
#include "waveforms/AutomaticSaves.h"

#include <QFileInfo>

#include "common/IniFileDot.h"
#include "framework/LanguageStrings.h"
#include "platform/DiskSpace.h"
#include "platform/FileAccess.h"
#include "platform/Services.h"

bool RoomForAutomaticSave(const QString& file)
{
    // Exactly the reserve still passes; one byte less is refused.
    const int64_t free = platform::FreeDiskBytes(file);
    // A system that cannot tell does not stop the saving.
    if (free < 0 || free >= kAutoSaveReserveBytes) return true;
    const QString text = FillPercentS(GetS(QStringLiteral("AutoSaveDiskShort_s_s")),
                                      {platform::ByteSizeText(kAutoSaveReserveBytes), QFileInfo(file).absolutePath()});
    platform::Dialogs().MessageDlg(text, platform::TMsgDlgType::mtWarning, platform::mbOK);
    return false;
}
