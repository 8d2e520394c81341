// The program's main routine, in two parts. Loading and initialising the
// program's libraries takes tens of milliseconds (more under the sanitizers),
// and until the program's own code runs, a SIGTERM or SIGINT (the desktop
// session ends) would end the process by the signal's default action. The
// program file's part needs nothing but the C library and so runs at once:
// it holds both signals off, then loads the program's library, whose part
// (built with KESTRA_PROGRAM_LIBRARY) runs the program. The program catches
// the signals and lets them through as its first step, so that one that came
// meanwhile ends it by its own exit.
#if defined(KESTRA_PROGRAM_LIBRARY)

#include <QGuiApplication>

#include "shell/Startup.h"

extern "C" __attribute__((visibility("default"))) int KestraProgramMain(int argc, char** argv)
{
    // Desktops match the windows to the installed desktop entry (and its icon) by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.carrow.Kestra4"));
    return RunProgram(argc, argv);
}

#else

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

#include "InstallLayout.h"

#if defined(__SANITIZE_ADDRESS__)
#define KESTRA_ADDRESS_SANITIZER
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTRA_ADDRESS_SANITIZER
#endif
#endif

#ifdef KESTRA_ADDRESS_SANITIZER
// Loaded by dlopen, Qt's and the program's thread-local storage is dynamic.
// The leak checker's own record of dynamic thread-local blocks (taken from
// __tls_get_addr) makes it crash now and then while it stops the threads at
// the exit ("Tracer caught signal 11"), and the process then ends with
// status 1. It needs no such record to reach the blocks: the C library
// allocates them with malloc and points to them from each thread's static
// thread-local storage, which the checker scans.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif

namespace {

// The program's library: beside this file in the build folder, in the
// installed libraries' folder otherwise.
void* LoadProgram()
{
    char folder[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", folder, sizeof folder - 1);
    if (n <= 0) return nullptr;
    folder[n] = '\0';
    *(std::strrchr(folder, '/') + 1) = '\0';
    const char* const name = "libkestra4_program.so";
    const char* const places[] = {"", KESTRA_LIBS_FROM_PROGRAM "/"};
    for (const char* below : places) {
        char candidate[PATH_MAX + 64];
        std::snprintf(candidate, sizeof candidate, "%s%s%s", folder, below, name);
        if (::access(candidate, F_OK) == 0) return dlopen(candidate, RTLD_NOW | RTLD_LOCAL);
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    sigset_t sessionEnd;
    sigemptyset(&sessionEnd);
    sigaddset(&sessionEnd, SIGTERM);
    sigaddset(&sessionEnd, SIGINT);
    sigprocmask(SIG_BLOCK, &sessionEnd, nullptr);
    void* program = LoadProgram();
    using TProgramMain = int (*)(int, char**);
    const auto run = program ? reinterpret_cast<TProgramMain>(dlsym(program, "KestraProgramMain")) : nullptr;
    if (!run) {
        const char* why = dlerror();
        std::fprintf(stderr, "kestra4: %s\n", why ? why : "the program's library cannot be found");
        return 1;
    }
    return run(argc, argv);
}

#endif
