/*
 * Rounds a real to int, or throws when it cannot fit.
 */
#include "common/Rounding.h"

#include "platform/Errors.h"

int NearestIntChecked(double v)
{
    const double r = std::nearbyint(v);
    if (!(r >= INT32_MIN && r <= INT32_MAX)) throw EOverflow();
    return int(r);
}
