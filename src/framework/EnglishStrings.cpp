/*
 * Hands out the built-in English table together with its entry count.
 */
#include "framework/EnglishStrings.h"

const TEnglishString* EnglishStrings(int& count)
{
    count = int(sizeof(kEnglishStrings) / sizeof(kEnglishStrings[0]));
    return kEnglishStrings;
}
