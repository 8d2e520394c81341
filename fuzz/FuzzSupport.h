#pragma once
// Shared by the fuzz targets.
//
// Each target names the longest input worth trying: about the largest real
// file (or command string) of its kind. Without it libFuzzer takes its limit
// from the largest seed and never tries an input of a real file's size. The
// limit joins the command line unless a -max_len is given there.
//
// Every input must start from the same state: whatever an input leaves behind
// (changed settings, undo frames, recorded dialogs and tones) is reset after
// it, so that a finding replays alone and libFuzzer's leak check, which runs
// an input twice and compares allocations, stays on.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "platform/Services.h"

namespace fuzzsupport {

inline int AddMaxLen(int* argc, char*** argv, std::size_t maxLen)
{
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp((*argv)[i], "-max_len=", 9) == 0) return 0;
    static std::string flag;
    static std::vector<char*> args;
    flag = "-max_len=" + std::to_string(maxLen);
    args.assign(*argv, *argv + *argc);
    args.push_back(flag.data());
    args.push_back(nullptr);
    *argc += 1;
    *argv = args.data();
    return 0;
}

// What the headless services recorded during an input.
inline void ForgetHeadlessRecords()
{
    if (platform::HeadlessDialogs()) platform::HeadlessDialogs()->Clear();
    if (platform::HeadlessSound()) platform::HeadlessSound()->Clear();
}

// A temporary folder for the files a target writes, in memory when the
// system offers one: every save syncs its file, and on a disk that would
// make a target slow.
inline std::unique_ptr<QTemporaryDir> ScratchFolder()
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    const QString base = shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
    return std::make_unique<QTemporaryDir>(base + QStringLiteral("/kestra-fuzz-XXXXXX"));
}

} // namespace fuzzsupport

#define KESTRA_FUZZ_MAX_LEN(n)                                                    \
    extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)                  \
    {                                                                              \
        return fuzzsupport::AddMaxLen(argc, argv, n);                              \
    }
