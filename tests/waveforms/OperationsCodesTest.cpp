// The kernels' operation codes are the ordinals of the shared TOperations
// enumeration that the math selectors map onto.
#include <gtest/gtest.h>

#include "framework/HandlerEnums.h"
#include "waveforms/Operations.h"

namespace {

// Holds two separately declared enumerations of operation codes together: each pair compares a
// kernel code with the selector code of the same name, so an entry inserted into one of them alone
// is noticed.
TEST(OperationCodesTest, KernelCodesFollowTheSharedEnumeration)
{
    // The pairs are samples spread over the enumeration, not a complete list.
    const int pairs[][2] = {
        {MathOp::t2oAdd, t2oAdd},       {MathOp::t2oRtOfSum2, t2oRtOfSum2}, {MathOp::t2oLastEmpty, t2oLastEmpty},
        {MathOp::t4oAND, t4oAND},       {MathOp::t4oNXOR, t4oNXOR},         {MathOp::t1oAbs, t1oAbs},
        {MathOp::t1oSqRt, t1oSqRt},     {MathOp::t1oCeil, t1oCeil},         {MathOp::t1oFix, t1oFix},
        {MathOp::t1oFloor, t1oFloor},   {MathOp::t1oRound, t1oRound},       {MathOp::t1oDiff, t1oDiff},
        {MathOp::t1oLogA, t1oLogA},     {MathOp::t1oSin, t1oSin},           {MathOp::t1oCotanH, t1oCotanH},
        {MathOp::t1oIFFT, t1oIFFT},     {MathOp::t1oNOT, t1oNOT},           {MathOp::t1oSmooth, t1oSmooth},
        {MathOp::t1oHisticon, t1oHisticon}, {MathOp::t3o_LowJitter, t3o_LowJitter},
        {MathOp::tFormulaEditor, tFormulaEditor},
    };
    for (const auto& p : pairs) EXPECT_EQ(p[0], p[1]);
    // Equal shifts in both enumerations would pass the pairs, so the last code is also pinned to
    // its number.
    EXPECT_EQ(int(MathOp::tFormulaEditor), 67);
}

} // namespace
