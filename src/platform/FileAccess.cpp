#include "platform/FileAccess.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <mutex>
#include <set>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Files replaced through TFileWriter by this process so far.
uint64_t gWriteGeneration = 0;

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

QString ErrnoText(const char* what, const QString& path)
{
    return QString::fromLatin1(what) + QLatin1Char(' ') + path + QStringLiteral(": ") +
           QString::fromLocal8Bit(std::strerror(errno));
}

QString ErrnoText(const char* what, const QByteArray& path) { return ErrnoText(what, QFile::decodeName(path)); }

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The absolute file-system name of path (links not followed).
QByteArray AbsoluteNative(const QString& path) { return Native(QFileInfo(path).absoluteFilePath()); }

// The temporary names of saves: ".kestra4-", 12 letters or digits, ".~tmp"
// (26 bytes, so that they fit beside any name a folder allows).
constexpr char kTemporaryPrefix[] = ".kestra4-";
constexpr char kTemporarySuffix[] = ".~tmp";
constexpr int kTemporaryRandom = 12;

QByteArray NewTemporaryName()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name(kTemporaryPrefix);
    for (int i = 0; i < kTemporaryRandom; ++i)
        name += letters[QRandomGenerator::system()->bounded(int(sizeof letters) - 1)];
    return name + kTemporarySuffix;
}

bool IsTemporaryName(const QByteArray& name)
{
    const qsizetype prefix = qsizetype(sizeof kTemporaryPrefix) - 1, suffix = qsizetype(sizeof kTemporarySuffix) - 1;
    if (name.size() != prefix + kTemporaryRandom + suffix || !name.startsWith(kTemporaryPrefix)
        || !name.endsWith(kTemporarySuffix))
        return false;
    for (qsizetype i = prefix; i < prefix + kTemporaryRandom; ++i) {
        const char c = name[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// The record of the folders saves wrote temporary files in: their absolute
// names, each ended by a zero byte (a folder name may hold a line feed).
struct TFolderRecord {
    std::mutex Lock;
    QByteArray File;
    std::set<QByteArray> Noted;  // by this process, since the record was named
};
TFolderRecord& Record()
{
    static TFolderRecord r;
    return r;
}
constexpr qint64 kMaxRecordBytes = 1024 * 1024;

// Notes folder (ending in '/') in the record, once per process. Appended,
// never rewritten, so that two running programs lose nothing of each other.
void NoteTemporaryFolder(const QByteArray& folder)
{
    TFolderRecord& r = Record();
    std::lock_guard<std::mutex> guard(r.Lock);
    if (r.File.isEmpty() || !r.Noted.insert(folder).second) return;
    const int fd = ::open(r.File.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                          0600);
    if (fd < 0) return;
    struct stat st {};
    const QByteArray entry = folder + '\0';
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_size < kMaxRecordBytes)
        (void)!::write(fd, entry.constData(), size_t(entry.size()));
    ::close(fd);
}

// As many links as the system itself follows before it gives up.
constexpr int kMaxLinks = 40;

// Follows the links of an absolute name to the regular file or the nothing at
// their end; anything else there is refused.
bool ResolveNative(const QByteArray& start, QByteArray& target, QString& error)
{
    QByteArray cur = start;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(cur.constData(), &st) != 0) {
            if (errno == ENOENT) {
                target = cur;
                return true;
            }
            error = ErrnoText("Cannot reach", cur);
            return false;
        }
        if (S_ISREG(st.st_mode)) {
            target = cur;
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            error = QStringLiteral("Not a regular file: ") + QFile::decodeName(cur);
            return false;
        }
        if (hops >= kMaxLinks) {
            errno = ELOOP;
            error = ErrnoText("Cannot follow", start);
            return false;
        }
        QByteArray link(4096, '\0');
        const ssize_t n = ::readlink(cur.constData(), link.data(), size_t(link.size()));
        if (n <= 0 || n >= link.size()) {
            error = ErrnoText("Cannot follow", cur);
            return false;
        }
        link.truncate(n);
        cur = link.startsWith('/') ? link : cur.left(cur.lastIndexOf('/') + 1) + link;
    }
}

// The rename that puts a complete new file in place, refused when something
// other than a regular file has come to stand at the target meanwhile.
bool ReplaceNative(const QByteArray& temporary, const QByteArray& target, QString& error)
{
    struct stat st {};
    if (::lstat(target.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error = QStringLiteral("Not a regular file: ") + QFile::decodeName(target);
        return false;
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        error = ErrnoText("Cannot replace", target);
        return false;
    }
    ++gWriteGeneration;
    // The rename itself reaches the disk with the folder.
    const int dir = ::open(target.left(target.lastIndexOf('/') + 1).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return true;
}

} // namespace

// ---- reading ---------------------------------------------------------------------

TReadError ReadRegularFile(const QString& path, qint64 maxBytes, QByteArray& bytes)
{
    bytes.clear();
    if (path.isEmpty()) return TReadError::Missing;
    const QByteArray name = Native(path);
    // Looked at before it is opened: opening some devices has effects of its own.
    struct stat before {};
    if (::stat(name.constData(), &before) != 0)
        return errno == ENOENT || errno == ENOTDIR ? TReadError::Missing : TReadError::OpenFailed;
    if (!S_ISREG(before.st_mode)) return TReadError::NotRegular;
    if (before.st_size > maxBytes) return TReadError::TooLarge;

    // Non-blocking, so that a pipe put in its place meanwhile cannot hold the open.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return TReadError::Missing;
        return errno == ENXIO ? TReadError::NotRegular : TReadError::OpenFailed;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return TReadError::ReadFailed;
    if (!S_ISREG(st.st_mode)) return TReadError::NotRegular;
    if (st.st_size > maxBytes) return TReadError::TooLarge;

    // The size may change while it is read: never take more than the bound allows.
    QByteArray out;
    out.resize(qsizetype(st.st_size) + 1);
    qint64 total = 0;
    for (;;) {
        if (total == out.size()) {
            if (total > maxBytes) return TReadError::TooLarge;
            out.resize(qsizetype(std::min<qint64>(maxBytes + 1, std::max<qint64>(2 * total, 4096))));
        }
        const ssize_t n = ::read(fd, out.data() + total, size_t(out.size() - total));
        if (n < 0) {
            if (errno == EINTR) continue;
            return TReadError::ReadFailed;
        }
        if (n == 0) break;
        total += n;
        if (total > maxBytes) return TReadError::TooLarge;
    }
    out.truncate(qsizetype(total));
    bytes = std::move(out);
    return TReadError::None;
}

TReadError OpenRegularFile(const QString& path, qint64 maxBytes, QFile& file)
{
    if (file.isOpen()) file.close();
    if (path.isEmpty()) return TReadError::Missing;
    const QByteArray name = Native(path);
    struct stat before {};
    if (::stat(name.constData(), &before) != 0)
        return errno == ENOENT || errno == ENOTDIR ? TReadError::Missing : TReadError::OpenFailed;
    if (!S_ISREG(before.st_mode)) return TReadError::NotRegular;
    if (before.st_size > maxBytes) return TReadError::TooLarge;
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return TReadError::Missing;
        return errno == ENXIO ? TReadError::NotRegular : TReadError::OpenFailed;
    }
    struct stat st {};
    TReadError e = TReadError::None;
    if (::fstat(fd, &st) != 0) e = TReadError::ReadFailed;
    else if (!S_ISREG(st.st_mode)) e = TReadError::NotRegular;
    else if (st.st_size > maxBytes) e = TReadError::TooLarge;
    if (e == TReadError::None && !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        e = TReadError::OpenFailed;
    if (e != TReadError::None) ::close(fd);
    return e;
}

QList<QByteArray> LinesOf(const QByteArray& bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

QString ByteSizeText(qint64 bytes)
{
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0) return QStringLiteral("%1 MB").arg(bytes / (1024 * 1024));
    if (bytes >= 1024 && bytes % 1024 == 0) return QStringLiteral("%1 KB").arg(bytes / 1024);
    return QStringLiteral("%1 bytes").arg(bytes);
}

TFileStamp FileStamp(const QString& path)
{
    TFileStamp s;
    s.WriteGeneration = gWriteGeneration;
    struct stat st {};
    if (path.isEmpty() || ::stat(Native(path).constData(), &st) != 0) return s;
    s.Exists = true;
    s.Device = uint64_t(st.st_dev);
    s.Inode = uint64_t(st.st_ino);
    s.Size = int64_t(st.st_size);
    s.ModifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.ChangedNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}

// ---- writing ---------------------------------------------------------------------

bool IsTemporaryFileName(const QString& fileName) { return IsTemporaryName(QFile::encodeName(fileName)); }

bool ResolveSaveTarget(const QString& path, QString& target, QString* error)
{
    QByteArray native;
    QString why;
    const bool ok = !path.isEmpty() && ResolveNative(AbsoluteNative(path), native, why);
    if (ok) target = QFile::decodeName(native);
    else if (error) *error = why.isEmpty() ? QStringLiteral("No file name") : why;
    return ok;
}

bool ReplaceWithTemporary(const QString& temporary, const QString& target, QString* error)
{
    QString why;
    const bool ok = ReplaceNative(AbsoluteNative(temporary), AbsoluteNative(target), why);
    if (!ok && error) *error = why;
    return ok;
}

namespace {
int RemoveLeftoversIn(QByteArray dirName)
{
    if (!dirName.endsWith('/')) dirName += '/';
    DIR* dir = ::opendir(dirName.constData());
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (!IsTemporaryName(name)) continue;
        const QByteArray path = dirName + name;
        // Only regular files: opening a device may do something of its own.
        struct stat mine {}, named {};
        if (::lstat(path.constData(), &named) != 0 || !S_ISREG(named.st_mode) || named.st_nlink != 1) continue;
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) continue;
        // A save in progress, of this process or another, holds its lock.
        if (::fstat(fd, &mine) == 0 && S_ISREG(mine.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::lstat(path.constData(), &named) == 0 && SameFile(mine, named) && ::unlink(path.constData()) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}
} // namespace

void SetTemporaryFolderRecord(const QString& file)
{
    TFolderRecord& r = Record();
    std::lock_guard<std::mutex> guard(r.Lock);
    r.File = file.isEmpty() ? QByteArray() : AbsoluteNative(file);
    r.Noted.clear();
}

int RemoveLeftoverTemporaryFiles(const QString& folder) { return RemoveLeftoversIn(AbsoluteNative(folder)); }

int RemoveRecordedLeftoverTemporaryFiles()
{
    QString file;
    {
        TFolderRecord& r = Record();
        std::lock_guard<std::mutex> guard(r.Lock);
        if (r.File.isEmpty()) return 0;
        file = QFile::decodeName(r.File);
    }
    QByteArray bytes;
    if (ReadRegularFile(file, kMaxRecordBytes, bytes) != TReadError::None) return 0;
    int removed = 0;
    QByteArray kept;
    std::set<QByteArray> seen;
    for (const QByteArray& folder : bytes.split('\0')) {
        if (!folder.startsWith('/') || !seen.insert(folder).second) continue;
        struct stat st {};
        if (::stat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        removed += RemoveLeftoversIn(folder);
        kept += folder + '\0';
    }
    // The rewrite's own folder is noted in what it writes, not appended to
    // the record it replaces.
    QByteArray own = AbsoluteNative(file);
    own.truncate(own.lastIndexOf('/') + 1);
    if (seen.insert(own).second) kept += own + '\0';
    {
        TFolderRecord& r = Record();
        std::lock_guard<std::mutex> guard(r.Lock);
        r.Noted.insert(seen.begin(), seen.end());
    }
    if (kept != bytes) WriteWholeFile(file, kept);
    return removed;
}

TFileWriter::TFileWriter(const QString& path) : FDevice(std::make_unique<QFile>())
{
    QString why;
    if (path.isEmpty() || !ResolveNative(AbsoluteNative(path), FTarget, why)) {
        FRefused = true;
        FError = why.isEmpty() ? QStringLiteral("No file name") : why;
        return;
    }
}

QString TFileWriter::Target() const { return QFile::decodeName(FTarget); }

TFileWriter::~TFileWriter() { Discard(); }

bool TFileWriter::Open()
{
    Discard();
    if (FRefused) return false;
    FError.clear();
    const QByteArray folder = FTarget.left(FTarget.lastIndexOf('/') + 1);
    // Noted before the file exists: a kill right after its creation leaves
    // it where the next start looks.
    NoteTemporaryFolder(folder);
    for (int attempt = 0; attempt < 100 && FFd < 0; ++attempt) {
        const QByteArray temp = folder + NewTemporaryName();
        // A new file only: nothing that stands at the name is opened, and
        // an open never waits (a pipe put there meanwhile is refused).
        const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                              0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            FError = ErrnoText("Cannot create", temp);
            return false;
        }
        // Held while the save runs: the clean-up of another start leaves a
        // locked file alone. The name must still mean this file, a regular
        // one that no other name shares.
        struct stat mine {}, named {};
        const bool same = ::fstat(fd, &mine) == 0 && ::lstat(temp.constData(), &named) == 0 && SameFile(mine, named);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !same || !S_ISREG(mine.st_mode) || mine.st_nlink != 1) {
            if (same) ::unlink(temp.constData());
            ::close(fd);
            continue;
        }
        // The new file keeps the rights of the one it replaces.
        struct stat target {};
        if (::stat(FTarget.constData(), &target) == 0 && S_ISREG(target.st_mode))
            (void)::fchmod(fd, target.st_mode & 07777);
        FTemp = temp;
        FFd = fd;
    }
    if (FFd < 0) {
        FError = QStringLiteral("Cannot create a temporary file in ") + QFile::decodeName(folder);
        return false;
    }
    auto* file = static_cast<QFile*>(FDevice.get());
    if (!file->open(FFd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        FError = QStringLiteral("Cannot write ") + QFile::decodeName(FTemp);
        Discard();
        return false;
    }
    return true;
}

QIODevice& TFileWriter::Device() { return *FDevice; }

bool TFileWriter::Commit()
{
    if (FFd < 0) {
        if (FError.isEmpty()) FError = QStringLiteral("Not open: ") + Target();
        return false;
    }
    auto* file = static_cast<QFile*>(FDevice.get());
    const bool written = file->flush() && file->error() == QFileDevice::NoError;
    file->close();
    if (!written) {
        FError = QStringLiteral("Cannot write ") + QFile::decodeName(FTemp);
        Discard();
        return false;
    }
    if (::fsync(FFd) != 0) {
        FError = ErrnoText("Cannot sync", FTemp);
        Discard();
        return false;
    }
    // Only this writer's file goes in place: not one that another name has
    // come to share (it could be changed through that name afterwards), nor
    // whatever was put at the temporary name meanwhile.
    struct stat mine {}, named {};
    if (::fstat(FFd, &mine) != 0 || mine.st_nlink != 1 || ::lstat(FTemp.constData(), &named) != 0
        || !SameFile(mine, named)) {
        FError = QStringLiteral("Cannot take ") + QFile::decodeName(FTemp);
        Discard();
        return false;
    }
    if (!ReplaceNative(FTemp, FTarget, FError)) {
        Discard();
        return false;
    }
    ::close(FFd);  // ends the lock
    FFd = -1;
    return true;
}

void TFileWriter::Cancel() { Discard(); }

void TFileWriter::Discard()
{
    if (FFd < 0) return;
    auto* file = static_cast<QFile*>(FDevice.get());
    if (file->isOpen()) file->close();
    // Removed only while the name still means the file this writer locked.
    const QByteArray& temp = FTemp;
    struct stat mine {}, named {};
    if (::fstat(FFd, &mine) == 0 && ::lstat(temp.constData(), &named) == 0 && SameFile(mine, named))
        ::unlink(temp.constData());
    ::close(FFd);
    FFd = -1;
}

bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString* error)
{
    TFileWriter w(path);
    const bool ok = w.Open() && w.Device().write(bytes) == bytes.size() && w.Commit();
    if (!ok && error) *error = w.ErrorString().isEmpty() ? QStringLiteral("Cannot write ") + path : w.ErrorString();
    return ok;
}

} // namespace platform
