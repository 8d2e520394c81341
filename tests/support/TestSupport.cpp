#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <locale>

namespace testsupport {

TScopedLocale::TScopedLocale(const char* name)
{
    const char* old = std::setlocale(LC_ALL, nullptr);
    FOld = old ? old : "C";
    FActive = std::setlocale(LC_ALL, name) != nullptr;
    if (FActive) {
        try { std::locale::global(std::locale(name)); } catch (...) {}
    }
}

TScopedLocale::~TScopedLocale()
{
    std::setlocale(LC_ALL, FOld.c_str());
    try { std::locale::global(std::locale(FOld.c_str())); } catch (...) { std::locale::global(std::locale::classic()); }
}

TTempDir::TTempDir()
{
    QTemporaryDir dir;
    dir.setAutoRemove(false);
    FPath = dir.path();
}

TTempDir::~TTempDir() { QDir(FPath).removeRecursively(); }

} // namespace testsupport
