#pragma once
// The handler lookups now sit beside the command tree in framework/TreeLookup.h.
// This forward keeps the two side-menu pages that are being moved to the page
// builder (EyePage.cpp, MaskPage.cpp) building until that move lands; new code
// includes framework/TreeLookup.h, and this file goes with the last include.
#include "framework/TreeLookup.h"
