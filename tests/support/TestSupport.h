#pragma once
// Small helpers shared by the test suites.
#include <QString>
#include <clocale>
#include <string>

namespace testsupport {

// Switches the C and C++ locale for the life of the object (numeric formatting
// must not follow it); skips nothing when the locale is missing, but reports it.
class TScopedLocale {
public:
    explicit TScopedLocale(const char* name);
    ~TScopedLocale();
    bool Active() const { return FActive; }

private:
    std::string FOld;
    bool FActive = false;
};

// A fresh temporary folder removed with the object.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    QString Path() const { return FPath; }
    QString File(const QString& name) const { return FPath + QLatin1Char('/') + name; }

private:
    QString FPath;
};

} // namespace testsupport
