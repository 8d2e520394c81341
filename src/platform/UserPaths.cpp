#include "platform/UserPaths.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// A folder reached through the process's handle on it.
struct TReach {
    QByteArray Native;
    QString Name;
};

std::vector<TReach>& Reaches()
{
    static std::vector<TReach> reaches;
    return reaches;
}

QByteArray WithoutTrailingSlashes(QByteArray name)
{
    while (name.size() > 1 && name.endsWith('/')) name.chop(1);
    return name;
}

// The folders Qt builds the user's standard locations from, as the
// environment (or the password database) gives their bytes.
std::vector<QByteArray> UserFolderNames()
{
    std::vector<QByteArray> names;
    for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "HOME"}) {
        const QByteArray v = qgetenv(var);
        if (v.startsWith('/')) names.push_back(WithoutTrailingSlashes(v));
    }
    if (qgetenv("HOME").isEmpty())
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
            names.push_back(WithoutTrailingSlashes(QByteArray(pw->pw_dir)));
    return names;
}

// Creates the folder and the folders above it as needed, byte for byte.
void MakeFolders(const QByteArray& native)
{
    for (qsizetype at = native.indexOf('/', 1); at != -1; at = native.indexOf('/', at + 1))
        (void)::mkdir(native.left(at).constData(), 0700);
    (void)::mkdir(native.constData(), 0700);
}

// The name that reaches the folder, or an empty text when it cannot be opened.
QString ReachOf(const QByteArray& native)
{
    for (const TReach& r : Reaches())
        if (r.Native == native) return r.Name;
    MakeFolders(native);
    const int fd = ::open(native.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return QString();
    const QString name = QStringLiteral("/proc/self/fd/%1").arg(fd);
    struct stat st {};
    if (::stat(QFile::encodeName(name).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        ::close(fd);
        return QString();
    }
    Reaches().push_back({native, name});
    return name;
}

} // namespace

bool RoundTrips(const QByteArray& nativeName) { return QFile::encodeName(QFile::decodeName(nativeName)) == nativeName; }

QString ReachableUserPath(const QString& path)
{
    for (const QByteArray& native : UserFolderNames()) {
        if (RoundTrips(native)) continue;
        const QString text = QFile::decodeName(native);
        if (path != text && !path.startsWith(text + QLatin1Char('/'))) continue;
        const QString reach = ReachOf(native);
        if (!reach.isEmpty()) return reach + path.mid(text.size());
    }
    return path;
}

} // namespace platform
