/*
 * Scans the kernel's /proc/meminfo line by line for one entry and converts its kilobytes to bytes.
 */
#include "platform/MemoryInfo.h"

#include <QFile>

namespace platform {

int64_t AvailableMemoryBytes()
{
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine();
        if (!line.startsWith("MemAvailable:")) continue;
        // Folds the padding first, so "MemAvailable:   2048 kB" has "2048" as its second part and
        // yields 2097152.
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2) return -1;
        bool ok = false;
        const qint64 kb = parts[1].toLongLong(&ok);
        return ok ? int64_t(kb) * 1024 : -1;
    }
    return -1;
}

} // namespace platform
