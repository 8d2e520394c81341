#include "platform/ThrowFrames.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <typeinfo>

namespace {

constexpr int kDepth = 48;
// A few throws back: an exception thrown and caught while another unwinds
// (in a destructor, or in the handler before it asks) does not hide the
// record of the one the handler holds.
constexpr unsigned kRecords = 4;

struct TThrowRecord {
    const void* Object = nullptr;
    const void* Thrower = nullptr;  // the return address into the thrower
    int Count = 0;
    void* Frames[kDepth];  // from the wrapper (or what records the stack for it) on
};

thread_local TThrowRecord tRecords[kRecords];
thread_local unsigned tNext = 0;

using TCxaThrow = void (*)(void*, std::type_info*, void (*)(void*));

TCxaThrow RealThrow()
{
    // The next definition after this one in the loader's order: the C++
    // runtime's, or a sanitizer's that passes on to it.
    static const TCxaThrow real = reinterpret_cast<TCxaThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
    return real;
}

} // namespace

// Defined here, the entry takes the place of the runtime's for every caller
// of the process: the program's code, the standard library and Qt.
extern "C" [[noreturn]] void __cxa_throw(void* thrown, std::type_info* type, void (*destroy)(void*))
{
    TThrowRecord& r = tRecords[tNext++ % kRecords];
    r.Object = thrown;
    r.Thrower = __builtin_return_address(0);
    r.Count = backtrace(r.Frames, kDepth);
    const TCxaThrow real = RealThrow();
    if (!real || real == &__cxa_throw) std::abort();  // no runtime to throw with
    real(thrown, type, destroy);
    std::abort();  // the runtime's entry never returns
}

namespace platform {

TThrowFrames ThrowFramesOf(const void* thrown)
{
    if (!thrown) return {};
    // Newest first: an address freed with one exception may hold the next.
    for (unsigned k = 1; k <= kRecords; ++k) {
        const TThrowRecord& r = tRecords[(tNext - k) % kRecords];
        if (r.Object != thrown) continue;
        // The trace begins with the thrower: the frames of the wrapper (and
        // of whatever a sanitizer puts around the stack walk) go.
        int first = std::min(1, r.Count);
        for (int i = 0; i < r.Count; ++i)
            if (r.Frames[i] == r.Thrower) {
                first = i;
                break;
            }
        if (first < r.Count) return {r.Frames + first, r.Count - first};
    }
    return {};
}

const void* CurrentExceptionObject()
{
#if defined(__GLIBCXX__)
    // The C++ runtime of this platform keeps the thrown object's address as
    // the one member of an exception pointer.
    const std::exception_ptr p = std::current_exception();
    static_assert(sizeof(p) == sizeof(void*));
    if (!p) return nullptr;
    const void* object = nullptr;
    std::memcpy(&object, static_cast<const void*>(&p), sizeof object);
    return object;
#else
    return nullptr;
#endif
}

} // namespace platform
