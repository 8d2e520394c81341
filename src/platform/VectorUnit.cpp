/*
 * Finds the widest vector level the processor supports and settles the level the kernels run at.
 * VectorLevel passes the processor's level and the text of KESTRA_SIMD to ChooseVectorLevel, which
 * reads the text through VectorLevelFromName and may lower the level but not raise it. Both the
 * processor's level and the chosen one are kept in function-local statics, so changing the
 * environment after the first call has no effect.
 */
#include "platform/VectorUnit.h"

#include <QtGlobal>
#include <cstdlib>
#include <cstring>

namespace platform {

EVectorLevel ProcessorVectorLevel()
{
#if defined(KESTRA_X86_SIMD)
    static const EVectorLevel level = [] {
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
            __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") &&
            __builtin_cpu_supports("avx512cd"))
            return EVectorLevel::Avx512;
        if (__builtin_cpu_supports("avx2")) return EVectorLevel::Avx2;
        return EVectorLevel::Plain;
    }();
    return level;
#else
    return EVectorLevel::Plain;
#endif
}

bool VectorLevelFromName(const char* name, EVectorLevel* level)
{
    if (!name) return false;
    static constexpr struct {
        const char* name;
        EVectorLevel level;
    } kNames[] = {{"plain", EVectorLevel::Plain}, {"avx2", EVectorLevel::Avx2}, {"avx512", EVectorLevel::Avx512}};
    for (const auto& n : kNames)
        if (std::strcmp(name, n.name) == 0) {
            *level = n.level;
            return true;
        }
    return false;
}

EVectorLevel ChooseVectorLevel(EVectorLevel processor, const char* request, bool* refused)
{
    if (refused) *refused = false;
    // An unset variable and an empty one both mean that nothing was requested, so neither counts
    // as refused.
    if (!request || !*request) return processor;
    EVectorLevel asked{};
    // Relies on the enumerators being declared lowest first. On an AVX2 processor "plain" passes
    // as 0 <= 1, while "avx512" fails as 2 <= 1 and is reported as refused.
    if (VectorLevelFromName(request, &asked) && asked <= processor) return asked;
    if (refused) *refused = true;
    return processor;
}

EVectorLevel VectorLevel()
{
    static const EVectorLevel level = [] {
        const char* request = std::getenv("KESTRA_SIMD");
        bool refused = false;
        const EVectorLevel chosen = ChooseVectorLevel(ProcessorVectorLevel(), request, &refused);
        if (refused)
            qWarning("KESTRA_SIMD=%s is not a level this processor runs (plain, avx2, avx512 up to its own): "
                     "using %s", request, VectorLevelTitle(chosen));
        return chosen;
    }();
    return level;
}

const char* VectorLevelTitle(EVectorLevel level)
{
    switch (level) {
    case EVectorLevel::Avx512: return "AVX-512";
    case EVectorLevel::Avx2: return "AVX2";
    case EVectorLevel::Plain: break;
    }
    return "Plain";
}

} // namespace platform
