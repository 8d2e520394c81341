/*
 * Keeps the low-jitter reference in function-local statics: one calculator, one characteriser that
 * exists between a restart and a free, and the table of command handlers. A restart reuses an
 * existing characteriser, so pointers to it stay valid until it is freed or the reference is
 * reset.
 */
#include "acquisition/LowJitterReference.h"

#include <memory>

#include "acquisition/Lissajous.h"
#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"

namespace {

struct TReference {
    TLissaguCalculator Calculator;
    std::unique_ptr<TLissaguCharacterizer> Characterizer;
};

TReference& Reference()
{
    static TReference r;
    return r;
}

} // namespace

TLowJitterHandlers& LowJitterHandlers()
{
    static TLowJitterHandlers h;
    // Filling the table must also stamp Generation, otherwise the next call clears it again.
    if (h.Generation != RootTreeGeneration()) h = TLowJitterHandlers();
    return h;
}

double GetLowJitterRefFrequency()
{
    auto* h = LowJitterHandlers().Frequency;
    return h ? h->GetValueForProgram() : 5e9;
}

TLissaguCalculator& LissajousCalculator() { return Reference().Calculator; }
TLissaguCharacterizer* GlobalLissajousCharacterizer() { return Reference().Characterizer.get(); }

void RestartLissajousCharacterizer()
{
    TReference& r = Reference();
    if (r.Characterizer) r.Characterizer->RestartWithSize(kLowJitterCheckPairs);
    else r.Characterizer = std::make_unique<TLissaguCharacterizer>(kLowJitterCheckPairs);
}

void FreeLissajousCharacterizer() { Reference().Characterizer.reset(); }

void ResetLowJitterReference()
{
    Reference().Characterizer.reset();
    Reference().Calculator = TLissaguCalculator();
}
