#include "acquisition/TdrHooks.h"

bool TdrExcessReadoutPending = false;

TTdrAcqHooks& TdrAcqHooks()
{
    static TTdrAcqHooks hooks;
    return hooks;
}
