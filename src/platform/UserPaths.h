#pragma once
// The user's own folders (home, data, configuration and runtime folders) as
// names the program can use.
//
// Qt reads file names as UTF-8. The name of a home folder that is not valid
// UTF-8 (one made under a Latin-1 locale, say) comes back from Qt with U+FFFD
// in place of the bytes it could not read, and that text names another folder:
// files saved there would land in a new sibling of the home. Such a folder is
// reached instead through a name that does round-trip, the process's own
// handle on the folder (/proc/self/fd/N), opened once and kept for the life of
// the program. Names that round-trip are left as they are.
#include <QByteArray>
#include <QString>

namespace platform {

// Whether Qt's text for the file-system name gives back the same bytes.
bool RoundTrips(const QByteArray& nativeName);

// path, a name Qt formed from one of the user's folders (a standard location,
// or a name below one), with that folder replaced by a name that reaches it
// when its own name does not round-trip. Any other path comes back unchanged.
QString ReachableUserPath(const QString& path);

} // namespace platform
