/*
 * Answers requests for help or the version using nothing but the C library, so it needs no
 * application object. AnswerInformationSwitch scans the arguments, prints UsageText or the version
 * line, and checks that the output really got out. Its return value tells the caller whether to
 * end with exitCode or to go on starting.
 */
#include "shell/CommandLineHelp.h"

#include "Version.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

// The adjacent literals join into one static string, so the pointer stays valid for the whole run
// and must not be freed.
const char* UsageText()
{
    // Kept in step with the manual page, kestra4(1).
    return "Usage: kestra4 [-] [USB | LAN_IP=<address> | Demo] [-Embedding | AUTOMATION]\n"
           "       kestra4 REGSERVER | UNREGSERVER | REGSERVERPERUSER | UNREGSERVERPERUSER\n"
           "       kestra4 --help | -h | --version\n"
           "\n"
           "Desktop software of the Kestra IV PC sampling oscilloscope.\n"
           "\n"
           "The instrument to start with, as the first argument or after a lone \"-\",\n"
           "without regard to case:\n"
           "  USB                 the instrument on USB\n"
           "  LAN_IP=<address>    the LAN instrument at <address>, one of the LAN\n"
           "                      instruments of the configuration\n"
           "  Demo                the demo instrument simulated inside the program\n"
           "Without one, the instrument chosen in the configuration is used (USB while\n"
           "Shift is held at start).\n"
           "\n"
           "Remote control over the D-Bus session bus as org.carrow.Kestra4 (case, and\n"
           "a leading \"-\" or \"/\", ignored):\n"
           "  REGSERVER           write the system-wide activation file, then end\n"
           "  UNREGSERVER         remove the system-wide activation file, then end\n"
           "  REGSERVERPERUSER    write the user's activation file, then end\n"
           "  UNREGSERVERPERUSER  remove the user's activation file, then end\n"
           "  AUTOMATION, EMBEDDING\n"
           "                      the program ends 30 s after its last client has left\n"
           "  -Embedding          the mark of a start by the bus: as EMBEDDING, and the\n"
           "                      demo instrument stands in, without asking, for one\n"
           "                      that cannot be reached\n"
           "\n"
           "  -h, --help          show this help, then end\n"
           "  --version           show the version, then end\n";
}

bool AnswerInformationSwitch(int argc, char** argv, int& exitCode)
{
    // Starts at 1 to pass over the program's name. The first match wins: with "Demo --version -h"
    // the version is printed at i = 2 and "-h" is never looked at.
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const bool help = std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0;
        // Both comparisons are exact and heed case, so "--HELP" is passed over here like any other
        // argument.
        if (!help && std::strcmp(a, "--version") != 0) continue;
        if (help)
            std::fputs(UsageText(), stdout);
        else
            std::fputs("kestra4 " KESTRA_VERSION_STRING "\n", stdout);
        // A full disk or a closed pipe is a failure, as for any command.
        exitCode = std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
        // Goes to stderr, since standard output is the stream that has just failed.
        if (exitCode) std::fprintf(stderr, "kestra4: cannot write the answer: %s\n", std::strerror(errno));
        return true;
    }
    // exitCode is left untouched on this path, so the caller may read it only after a true result.
    return false;
}
