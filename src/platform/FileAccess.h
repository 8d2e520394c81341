#pragma once
// Reading and writing whole files safely.
//
// Reading: only regular files are read, and only up to an upper bound in
// bytes that each kind of file sets for itself; a named pipe, a device or a
// folder is refused at once instead of blocking the program or filling its
// memory.
//
// Writing: every file the program writes goes through TFileWriter. The new
// contents go to a temporary file of its own in the same folder, created
// under a new short name (".kestra4-" + 12 random letters or digits +
// ".~tmp") that nothing else stood at: whatever someone put beside the target
// (a link to another file, a pipe) is never opened, so a save neither writes
// through it nor waits on it, and the name fits also beside a target whose
// name is as long as a folder allows. The temporary file is synced and then
// renamed over the target, so a kill or a crash at any moment leaves either
// the old file or the new one, never a part. What a killed save left behind is
// removed at the next start (RemoveLeftoverTemporaryFiles): every folder a
// save wrote in is noted in a record the start-up names
// (SetTemporaryFolderRecord), and in those folders and the data folders only
// the program's own temporary names are taken. A folder leaves the record
// only once it has been looked into and holds no save under way. Two saves
// of one file at the same moment each write their own temporary file; the
// one that ends last stays.
//
// A save replaces only a regular file, or creates one where nothing is: a
// name that is, or leads through symbolic links to, a device, a pipe, a
// socket or a folder is refused, and so are links that loop. A link to a
// regular file stays a link; the file it leads to gets the new contents.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

class QFile;
class QIODevice;

namespace platform {

// ---- reading ---------------------------------------------------------------------

enum class TReadError {
    None,
    Missing,     // no such file
    OpenFailed,  // exists but cannot be opened (rights, ...)
    NotRegular,  // a folder, named pipe, socket or device
    TooLarge,    // more bytes than the kind of file may hold
    ReadFailed,  // an error while reading
};

// Reads the whole of a regular file of at most maxBytes bytes. Never blocks on
// special files and never reads more than maxBytes + 1 bytes.
TReadError ReadRegularFile(const QString& path, qint64 maxBytes, QByteArray& bytes);

// Opens a regular file of at most maxBytes bytes for reading into file (which
// then owns the handle), for readers that take a device. The same checks as
// ReadRegularFile; a reader must still stop at maxBytes, the file may grow.
TReadError OpenRegularFile(const QString& path, qint64 maxBytes, QFile& file);

// The lines of bytes read whole, as reading line by line gives them: split at
// each line feed (a carriage return before it stays), and a last line only
// when something follows the last line feed.
QList<QByteArray> LinesOf(const QByteArray& bytes);

// Size text of a bound for messages: "64 MB", "512 KB", "300 bytes".
QString ByteSizeText(qint64 bytes);

// What identifies the state of a file on disk: a cache of its contents is good
// while the stamp stays the same. Every replace through TFileWriter in this
// process changes the stamp of every file, so a cache never misses a change
// made here, however quickly it follows the last one.
struct TFileStamp {
    bool Exists = false;
    uint64_t Device = 0, Inode = 0;
    int64_t Size = 0, ModifiedNs = 0, ChangedNs = 0;
    uint64_t WriteGeneration = 0;
    bool operator==(const TFileStamp&) const = default;
};
TFileStamp FileStamp(const QString& path);

// ---- writing ---------------------------------------------------------------------

// Whether a file name (without its folder) is one the program gives the
// temporary files of its saves.
bool IsTemporaryFileName(const QString& fileName);

// The file a save of path replaces: path itself, or the end of the links it
// leads through. False, with the reason in error, when that is something other
// than a regular file or nothing, or when the links loop.
bool ResolveSaveTarget(const QString& path, QString& target, QString* error = nullptr);
// Renames temporary over target (a name ResolveSaveTarget gave), but only
// while target is still a regular file or absent; the folder is synced after.
bool ReplaceWithTemporary(const QString& temporary, const QString& target, QString* error = nullptr);

// The file in which the folders that saves wrote temporary files in are
// noted, for the clean-up of the next start; empty (the default) notes none.
void SetTemporaryFolderRecord(const QString& file);

// Removes from folder (not its subfolders) the temporary files that killed
// saves left behind: regular files of the program's temporary names that no
// other name shares, and none that a running save holds. Answers how many
// were removed.
int RemoveLeftoverTemporaryFiles(const QString& folder);
// The same in the folders given and in the folders of the record: its own
// folder and every folder it names. Each folder is looked into once however
// it is named ("/a/b", "/a//b/", "/a/./b" and a link to it are the same
// device and inode), and the record is bounded in size (1 MB; a save whose
// note would pass that has the record cleaned up in this way first), so
// what is looked into is bounded too. A record that is no regular file is
// ignored; one far beyond its size bound is not read, and is replaced.
// Afterwards the record names only its own folder and the folders where a
// running save still holds a leftover; every folder a save writes to from
// then on is noted again. Answers how many files were removed.
int RemoveRecordedLeftoverTemporaryFiles(const QStringList& alsoIn = {});

class TFileWriter {
public:
    explicit TFileWriter(const QString& path);
    // An open writer that was not committed removes its temporary file: the
    // target stays as it was.
    ~TFileWriter();
    TFileWriter(const TFileWriter&) = delete;
    TFileWriter& operator=(const TFileWriter&) = delete;

    // Creates a new temporary file beside the target.
    bool Open();
    // The temporary file, open for writing after a successful Open.
    QIODevice& Device();
    // Writes all of bytes to the temporary file. False when the system took
    // only part of them (a full disk, a file larger than it allows): the
    // new contents are then dropped, and Reason says why.
    bool Write(const QByteArray& bytes);
    // Flushes and syncs the temporary file and renames it over the target.
    // False (and the target unchanged) when anything failed, a failed write
    // through Device() included.
    bool Commit();
    // Drops the new contents.
    void Cancel();
    QString ErrorString() const { return FError; }
    // What the system said of the failure ("No space left on device"), or
    // why the target was refused; for the user's message, which names the
    // target itself rather than the temporary file.
    QString Reason() const { return FReason; }
    // The file that is replaced (symbolic links are followed).
    QString Target() const;

private:
    void Discard();
    void Failed(const QString& error, const QString& reason);
    // File-system names, byte for byte: a link may lead to a name that is no
    // valid text.
    QByteArray FTarget;
    QByteArray FTemp;
    bool FRefused = false;
    int FFd = -1;
    std::unique_ptr<QIODevice> FDevice;
    QString FError;
    QString FReason;
};

// Writes bytes as the whole new contents of path through a TFileWriter.
bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// ---- stores that several programs change ------------------------------------------

// How long a change of a store waits for another program's change to end.
inline constexpr int kStoreLockWaitMs = 10000;

// Held around reading, changing and writing back a file that two programs
// on the same folders may change at the same moments (each writes its part
// into what the file holds), so that neither puts back a file without the
// part the other wrote meanwhile. It is an exclusive lock (flock) on a file
// of its own beside the store, the store's name followed by ".lock" (beside
// the file a link leads to), which stays there; the system lets go of it
// when its holder ends, however that ends. A program that asks while
// another holds it waits, at most waitMs; a lock not had in time is not
// held, and the change must then be refused. Within one process a second
// lock of the same store is not had while the first is held.
class TStoreLock {
public:
    explicit TStoreLock(const QString& store, int waitMs = kStoreLockWaitMs);
    ~TStoreLock();
    TStoreLock(const TStoreLock&) = delete;
    TStoreLock& operator=(const TStoreLock&) = delete;
    bool Held() const { return FFd >= 0; }
    // Why it is not held.
    QString ErrorString() const { return FError; }

private:
    int FFd = -1;
    QString FError;
};

} // namespace platform
