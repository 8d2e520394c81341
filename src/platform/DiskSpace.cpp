#include "platform/DiskSpace.h"

#include <QFile>
#include <QFileInfo>

#include <sys/statvfs.h>

#include "platform/Services.h"

namespace platform {

namespace {
int64_t gHeadlessFree = -1;
} // namespace

int64_t FreeDiskBytes(const QString& path)
{
    if (gHeadlessFree >= 0 && IsHeadless()) return gHeadlessFree;
    QString at = QFileInfo(path).absoluteFilePath();
    // The file and its folders may not exist yet: the nearest one that does
    // lies on the file system they will be made on.
    while (!QFileInfo::exists(at)) {
        const QString up = QFileInfo(at).absolutePath();
        if (up == at) return -1;
        at = up;
    }
    struct statvfs st {};
    if (::statvfs(QFile::encodeName(at).constData(), &st) != 0) return -1;
    return int64_t(st.f_bavail) * int64_t(st.f_frsize);
}

void SetHeadlessFreeDiskBytes(int64_t bytes) { gHeadlessFree = bytes; }

} // namespace platform
