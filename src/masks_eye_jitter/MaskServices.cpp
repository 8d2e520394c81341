#include "masks_eye_jitter/MaskServices.h"

bool IsMaskTestActiveForSource(int /*Source*/)
{
    return false;
}

void TestPointAgainstMask(int /*Source*/, int /*PointIndex*/, int /*Weight*/)
{
}
