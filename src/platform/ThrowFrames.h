#pragma once
// Where exceptions were thrown. The runtime's throw entry is wrapped: every
// throw, by this program, the standard library or any other library, records
// the call stack of the thrower (return addresses, innermost first) with the
// thrown object, so that a handler can show where the exception it caught
// came from and not where it was caught. Each thread keeps the records of its
// last few throws; nothing is recorded or costs anything while no exception
// is thrown.

namespace platform {

// The frames recorded when the object at `thrown` was thrown on this thread,
// starting with the function that threw; null with count 0 when that throw
// is not among the thread's recent ones.
struct TThrowFrames {
    void* const* Frames = nullptr;
    int Count = 0;
};
TThrowFrames ThrowFramesOf(const void* thrown);

// The object of the exception being handled on this thread (inside a catch
// block, also of catch (...)); null when none or when the runtime does not
// tell.
const void* CurrentExceptionObject();

} // namespace platform
