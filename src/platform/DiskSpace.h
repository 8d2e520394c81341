#pragma once
// Free room on the file system that holds a path, in bytes.
#include <QString>
#include <cstdint>

namespace platform {

// The bytes an unprivileged user may still write on the file system that
// holds path (a file or folder that need not exist yet: the nearest existing
// folder above it is asked); -1 when the system cannot tell.
int64_t FreeDiskBytes(const QString& path);

// Headless runs stand in for the machine: a figure set here is the free room
// of every file system, so that what the program does on a full disk can be
// tried; -1 goes back to the system's figure. Ignored unless headless.
void SetHeadlessFreeDiskBytes(int64_t bytes);

} // namespace platform
