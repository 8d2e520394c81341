#include "platform/FileAccess.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <utility>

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

// What the system says of the error of the last call that failed.
QString SystemReason() { return QString::fromLocal8Bit(std::strerror(errno)); }

QString ErrnoText(const char* what, const QString& path)
{
    return QString::fromLatin1(what) + QLatin1Char(' ') + path + QStringLiteral(": ") + SystemReason();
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

// A folder by what it is, not by how it is spelled: "/a/b", "/a//b/",
// "/a/./b" and a link to it are one folder.
using TFolderId = std::pair<dev_t, ino_t>;
TFolderId FolderIdOf(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// The record of the folders saves wrote temporary files in: their absolute
// names, each ended by a zero byte (a folder name may hold a line feed).
struct TFolderRecord {
    std::mutex Lock;
    QByteArray File;
    // The record file as this process last knew it (0, 0: none), and the
    // folders named in it, by this process's notes or its last clean-up.
    TFolderId Identity{};
    std::set<TFolderId> Noted;
};
TFolderRecord& Record()
{
    static TFolderRecord r;
    return r;
}
// The size notes let the record grow to; one that would take it further
// first has the record cleaned up, which leaves in it only the folders where
// a save is still under way.
constexpr qint64 kMaxRecordBytes = 1024 * 1024;
// What a clean-up reads: several programs may each append a last note at
// the same moment, past the size above.
constexpr qint64 kMaxRecordReadBytes = 2 * kMaxRecordBytes;

TFolderId IdOf(const QByteArray& name, bool followLinks = true)
{
    struct stat st {};
    return (followLinks ? ::stat(name.constData(), &st) : ::lstat(name.constData(), &st)) == 0 ? FolderIdOf(st)
                                                                                                 : TFolderId{};
}

// The record's own folder, which every clean-up looks into.
QByteArray RecordFolder(const QByteArray& file) { return file.left(file.lastIndexOf('/') + 1); }

// Notes folder (ending in '/') in the record before a save creates its file
// there. Appended, never rewritten, so that two running programs lose
// nothing of each other. A folder is noted once while the record stays the
// same file: a clean-up (another program's start) replaces it with one that
// names only the folders where a save was under way, and this process notes
// its folders again as it saves there. The record's own folder is looked
// into at every clean-up and is never noted.
void NoteTemporaryFolder(const QByteArray& folder)
{
    TFolderRecord& r = Record();
    const QByteArray entry = folder + '\0';
    for (bool cleaned = false;; cleaned = true) {
        {
            std::lock_guard<std::mutex> guard(r.Lock);
            const TFolderId id = IdOf(folder);
            if (r.File.isEmpty() || id == TFolderId{} || id == IdOf(RecordFolder(r.File))) return;
            if (const TFolderId now = IdOf(r.File, false); now != r.Identity) {
                r.Identity = now;
                r.Noted.clear();
            }
            if (r.Noted.count(id)) return;
            const int fd = ::open(r.File.constData(),
                                  O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
            if (fd < 0) return;
            struct stat st {};
            const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
            // After a clean-up the note goes in, unless the record is far
            // beyond what notes make of it.
            const bool fits = st.st_size + entry.size() <= (cleaned ? kMaxRecordReadBytes : kMaxRecordBytes);
            if (regular && fits && ::write(fd, entry.constData(), size_t(entry.size())) == entry.size()) {
                r.Identity = FolderIdOf(st);
                r.Noted.insert(id);
            }
            ::close(fd);
            if (!regular || fits || cleaned) return;
        }
        // The record is full of folders whose saves may be over long since.
        RemoveRecordedLeftoverTemporaryFiles();
    }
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
bool ReplaceNative(const QByteArray& temporary, const QByteArray& target, QString& error, QString* reason = nullptr)
{
    struct stat st {};
    if (::lstat(target.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error = QStringLiteral("Not a regular file: ") + QFile::decodeName(target);
        if (reason) *reason = error;
        return false;
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        if (reason) *reason = SystemReason();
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

// What a look into one folder found.
struct TLeftovers {
    int Removed = 0;
    bool Held = false;  // a leftover stays because a running save holds it
};

// Opens name as a folder to look into; -1 when it is none or cannot be read.
int OpenFolder(const QByteArray& name, TFolderId& id)
{
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        id = FolderIdOf(st);
        return fd;
    }
    if (fd >= 0) ::close(fd);
    return -1;
}

// Removes from the open folder dir (not its subfolders) the temporary files
// killed saves left: regular files of the program's temporary names that no
// other name shares, and none that a running save holds. Every name is taken
// relative to the folder, so the folder looked into stays the one opened.
TLeftovers RemoveLeftoversAt(int dir)
{
    TLeftovers found;
    const int listing = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
    DIR* entries = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!entries) {
        if (listing >= 0) ::close(listing);
        return found;
    }
    while (const dirent* e = ::readdir(entries)) {
        if (std::strncmp(e->d_name, kTemporaryPrefix, sizeof kTemporaryPrefix - 1) != 0
            || !IsTemporaryName(QByteArray(e->d_name)))
            continue;
        // Only regular files: opening a device may do something of its own.
        struct stat mine {}, named {};
        if (::fstatat(dir, e->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) || named.st_nlink != 1)
            continue;
        const int fd = ::openat(dir, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) continue;
        if (::fstat(fd, &mine) == 0 && S_ISREG(mine.st_mode) && mine.st_nlink == 1) {
            // A save in progress, of this process or another, holds its lock.
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                if (errno == EWOULDBLOCK) found.Held = true;
            } else if (::fstatat(dir, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(mine, named)
                       && ::unlinkat(dir, e->d_name, 0) == 0) {
                ++found.Removed;
            }
        }
        ::close(fd);
    }
    ::closedir(entries);
    return found;
}

// The absolute names of a record, in their order.
QList<QByteArray> RecordedFolders(const QByteArray& bytes)
{
    QList<QByteArray> folders;
    for (const QByteArray& name : bytes.split('\0'))
        if (name.startsWith('/')) folders << name;
    return folders;
}

} // namespace

void SetTemporaryFolderRecord(const QString& file)
{
    TFolderRecord& r = Record();
    std::lock_guard<std::mutex> guard(r.Lock);
    r.File = file.isEmpty() ? QByteArray() : AbsoluteNative(file);
    r.Identity = {};
    r.Noted.clear();
}

int RemoveLeftoverTemporaryFiles(const QString& folder)
{
    TFolderId id;
    const int dir = OpenFolder(AbsoluteNative(folder), id);
    if (dir < 0) return 0;
    const int removed = RemoveLeftoversAt(dir).Removed;
    ::close(dir);
    return removed;
}

int RemoveRecordedLeftoverTemporaryFiles(const QStringList& alsoIn)
{
    // Each folder is looked into once, whatever names lead to it.
    std::map<TFolderId, bool> heldIn;
    int removed = 0;
    const auto lookInto = [&](const QByteArray& name, TFolderId& id) -> bool {
        const int dir = OpenFolder(name, id);
        if (dir < 0) return false;
        if (!heldIn.count(id)) {
            const TLeftovers found = RemoveLeftoversAt(dir);
            removed += found.Removed;
            heldIn[id] = found.Held;
        }
        ::close(dir);
        return true;
    };
    TFolderId id;
    for (const QString& folder : alsoIn) lookInto(AbsoluteNative(folder), id);

    QByteArray file;
    {
        TFolderRecord& r = Record();
        std::lock_guard<std::mutex> guard(r.Lock);
        file = r.File;
    }
    if (file.isEmpty()) return removed;
    const QString record = QFile::decodeName(file);
    QByteArray bytes;
    const TReadError read = ReadRegularFile(record, kMaxRecordReadBytes, bytes);
    // A record far beyond what notes make of it is no list of this
    // program's: it is not read, and a new one takes its place, so that the
    // folders of saves to come are noted again.
    if (read != TReadError::None && read != TReadError::TooLarge) return removed;
    // What the next start must look into again: the record's own folder (a
    // rewrite of it killed half-way leaves its temporary file there), then
    // the folders where a running save still holds a leftover. Every other
    // folder of the record is looked into now, each once, and forgotten:
    // what a killed save left there is gone, and a save that ended cleanly
    // left nothing. The others come back when the program writes to them
    // again.
    const QByteArray own = RecordFolder(file);
    std::set<TFolderId> kept;
    QByteArray rewritten = own + '\0';
    if (lookInto(own, id)) kept.insert(id);
    for (const QByteArray& folder : RecordedFolders(bytes))
        if (lookInto(folder, id) && heldIn[id] && kept.insert(id).second) rewritten += folder + '\0';
    // The record's own folder is never noted, so nothing is appended to the
    // record the rewrite replaces.
    if (rewritten != bytes) WriteWholeFile(record, rewritten);
    TFolderRecord& r = Record();
    std::lock_guard<std::mutex> guard(r.Lock);
    r.Identity = IdOf(file, false);
    r.Noted = kept;
    return removed;
}

TFileWriter::TFileWriter(const QString& path) : FDevice(std::make_unique<QFile>())
{
    QString why;
    if (path.isEmpty() || !ResolveNative(AbsoluteNative(path), FTarget, why)) {
        FRefused = true;
        const QString error = why.isEmpty() ? QStringLiteral("No file name") : why;
        Failed(error, error);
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
    FReason.clear();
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
            const QString reason = SystemReason();
            Failed(QStringLiteral("Cannot create ") + QFile::decodeName(temp) + QStringLiteral(": ") + reason, reason);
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
        const QString error = QStringLiteral("Cannot create a temporary file in ") + QFile::decodeName(folder);
        Failed(error, error);
        return false;
    }
    auto* file = static_cast<QFile*>(FDevice.get());
    if (!file->open(FFd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        Failed(QStringLiteral("Cannot write ") + QFile::decodeName(FTemp), file->errorString());
        Discard();
        return false;
    }
    return true;
}

QIODevice& TFileWriter::Device() { return *FDevice; }

void TFileWriter::Failed(const QString& error, const QString& reason)
{
    FError = error;
    FReason = reason;
}

bool TFileWriter::Write(const QByteArray& bytes)
{
    if (FFd < 0) {
        if (FError.isEmpty()) Failed(QStringLiteral("Not open: ") + Target(), QStringLiteral("Not open"));
        return false;
    }
    // A write the system cut short is tried again with the rest: that one
    // writes nothing and fails with the system's reason, which the first,
    // having written something, did not report.
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 n = FDevice->write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            const QString reason = FDevice->errorString();
            Failed(QStringLiteral("Cannot write ") + QFile::decodeName(FTemp) + QStringLiteral(": ") + reason, reason);
            Discard();
            return false;
        }
        done += qsizetype(n);
    }
    return true;
}

bool TFileWriter::Commit()
{
    if (FFd < 0) {
        if (FError.isEmpty()) Failed(QStringLiteral("Not open: ") + Target(), QStringLiteral("Not open"));
        return false;
    }
    auto* file = static_cast<QFile*>(FDevice.get());
    const bool written = file->flush() && file->error() == QFileDevice::NoError;
    const QString writeReason = file->errorString();
    file->close();
    if (!written) {
        Failed(QStringLiteral("Cannot write ") + QFile::decodeName(FTemp) + QStringLiteral(": ") + writeReason,
               writeReason);
        Discard();
        return false;
    }
    if (::fsync(FFd) != 0) {
        const QString reason = SystemReason();
        Failed(QStringLiteral("Cannot sync ") + QFile::decodeName(FTemp) + QStringLiteral(": ") + reason, reason);
        Discard();
        return false;
    }
    // Only this writer's file goes in place: not one that another name has
    // come to share (it could be changed through that name afterwards), nor
    // whatever was put at the temporary name meanwhile.
    struct stat mine {}, named {};
    if (::fstat(FFd, &mine) != 0 || mine.st_nlink != 1 || ::lstat(FTemp.constData(), &named) != 0
        || !SameFile(mine, named)) {
        const QString error = QStringLiteral("Cannot take ") + QFile::decodeName(FTemp);
        Failed(error, error);
        Discard();
        return false;
    }
    if (!ReplaceNative(FTemp, FTarget, FError, &FReason)) {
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
    if (!w.Open() || !w.Write(bytes) || !w.Commit()) {
        // With what the system said of a write that failed part-way (a full disk).
        if (error) *error = w.ErrorString();
        return false;
    }
    return true;
}

TStoreLock::TStoreLock(const QString& store, int waitMs)
{
    // Beside the file that is replaced, so that every name of it means one lock.
    QByteArray target;
    QString why;
    if (store.isEmpty() || !ResolveNative(AbsoluteNative(store), target, why)) target = AbsoluteNative(store);
    const QByteArray name = target + ".lock";
    // Only a regular file of its own: a link, a pipe or a device put at the
    // name is neither followed nor opened nor waited on. Open for writing,
    // as network file systems lock only such files.
    const QString notRegular = QStringLiteral("The lock is no regular file: ") + QFile::decodeName(name);
    struct stat st {};
    if (::lstat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        FError = notRegular;
        return;
    }
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        FError = ErrnoText("Cannot open the lock", name);
        return;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        FError = notRegular;
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            FFd = fd;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            FError = ErrnoText("Cannot lock", name);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            FError = QStringLiteral("Another program kept it locked for more than %1 s").arg(double(waitMs) / 1000);
            break;
        }
        // Another program's change takes a few milliseconds.
        ::usleep(2000);
    }
    ::close(fd);
}

TStoreLock::~TStoreLock()
{
    if (FFd >= 0) ::close(FFd);  // ends the lock
}

} // namespace platform
