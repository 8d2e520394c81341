#pragma once
// How much memory the system can still give this process without swapping,
// in bytes. Linux overcommits, so large buffers are checked against this
// before they are allocated rather than trusting the allocation to fail.
#include <cstdint>

namespace platform {
// MemAvailable of the kernel; -1 when it cannot be read.
int64_t AvailableMemoryBytes();
}
