// Reverse lookups from the library's colour enumerations to H.273 codes, and
// the colour comparison.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "ColorUtils.h"

using namespace Vendor::Taluvo;

namespace {

// Checks three reverse lookups and one comparison. Each lookup test walks a table of enumeration
// values with their expected codes, then a shared list of numbers that must give 2, the code also
// expected for the unspecified value. Values are kept as int32_t and cast at the call, so numbers
// without an enumerator can stand in the same tables.
struct CodeCase {
    int32_t value;
    uint8_t code;
};

// Numbers that are no enumerator of any of the three enumerations.
constexpr int32_t NON_ENUMERATORS[] = {
    8, 63, 68, 100, 254, 256, -1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};

// 7 stands in this table because the shared list must hold for all three enumerations.
TEST(ColorCodesTest, PrimariesMapToTheirSmallestCode) {
    constexpr CodeCase cases[] = {
        {PRIMARIES_UNSPECIFIED, 2}, {PRIMARIES_BT709, 1},     {PRIMARIES_BT470_M, 4},
        {PRIMARIES_BT601_625, 5},   {PRIMARIES_BT601_525, 6}, {PRIMARIES_GENERIC_FILM, 8},
        {PRIMARIES_BT2020, 9},      {PRIMARIES_OTHER, 10},    {7, 2}};
    for (const auto &c : cases) {
        EXPECT_EQ(GetPrimariesNum(static_cast<Primaries>(c.value)), c.code) << c.value;
    }
    // The number must not come back as its own code: 8 gives 2 here, although 8 is the code
    // expected for PRIMARIES_GENERIC_FILM. Nor may it be cut to a byte, which would turn 256 into
    // 0 and -1 into 255.
    for (int32_t value : NON_ENUMERATORS) {
        EXPECT_EQ(GetPrimariesNum(static_cast<Primaries>(value)), 2) << value;
    }
}

// H.273 gives some transfer curves several codes, such as 1, 6, 14 and 15 for one curve, so the
// way back has to pick one; TRANSFER_BT709 expects 1.
TEST(ColorCodesTest, TransfersMapToTheirSmallestCode) {
    constexpr CodeCase cases[] = {{TRANSFER_UNSPECIFIED, 2}, {TRANSFER_LINEAR, 8},  {TRANSFER_SRGB, 13},
                                  {TRANSFER_BT709, 1},       {TRANSFER_GAMMA22, 4}, {TRANSFER_GAMMA28, 5},
                                  {TRANSFER_ST2084, 16},     {TRANSFER_HLG, 18},    {TRANSFER_SMPTE240M, 7},
                                  {TRANSFER_XVYCC, 11},      {TRANSFER_BT1361, 12}, {TRANSFER_ST428, 17},
                                  {TRANSFER_OTHER, 9}};
    for (const auto &c : cases) {
        EXPECT_EQ(GetTransferNum(static_cast<Transfer>(c.value)), c.code) << c.value;
    }
    for (int32_t value : NON_ENUMERATORS) {
        EXPECT_EQ(GetTransferNum(static_cast<Transfer>(value)), 2) << value;
    }
}

// MATRIX_COEFFS_OTHER expects 0, so a caller can't take 0 for a failed lookup. Unknown values give
// 2, as the unspecified one does, and can't be told apart from it.
TEST(ColorCodesTest, MatricesMapToTheirSmallestCode) {
    constexpr CodeCase cases[] = {{MATRIX_COEFFS_UNSPECIFIED, 2},
                                  {MATRIX_COEFFS_BT709, 1},
                                  {MATRIX_COEFFS_BT470_M, 4},
                                  {MATRIX_COEFFS_BT601, 5},
                                  {MATRIX_COEFFS_SMPTE240M, 7},
                                  {MATRIX_COEFFS_BT2020, 9},
                                  {MATRIX_COEFFS_BT2020_CONSTANT, 10},
                                  {MATRIX_COEFFS_OTHER, 0},
                                  {7, 2}};
    for (const auto &c : cases) {
        EXPECT_EQ(GetMatrixNum(static_cast<MatrixCoeffs>(c.value)), c.code) << c.value;
    }
    for (int32_t value : NON_ENUMERATORS) {
        EXPECT_EQ(GetMatrixNum(static_cast<MatrixCoeffs>(value)), 2) << value;
    }
}

TEST(ColorCodesTest, SameColorNeedsAllFourFieldsEqual) {
    const ColorAspects base{RANGE_TYPE_FULL, PRIMARIES_BT2020, TRANSFER_ST2084, MATRIX_COEFFS_BT2020};
    const ColorAspects copy = base;
    EXPECT_TRUE(IsSameColor(base, copy));

    // Each variant starts as a copy of base and changes one field, so a comparison that skips that
    // field would wrongly report equality.
    ColorAspects otherRange = base;
    otherRange.range = RANGE_TYPE_LIMITED;
    ColorAspects otherPrimaries = base;
    otherPrimaries.primaries = PRIMARIES_BT709;
    ColorAspects otherTransfer = base;
    otherTransfer.transfer = TRANSFER_HLG;
    ColorAspects otherMatrix = base;
    otherMatrix.matrixCoeffs = MATRIX_COEFFS_BT2020_CONSTANT;
    for (const auto &other : {otherRange, otherPrimaries, otherTransfer, otherMatrix}) {
        // Both argument orders are tried, as the result must not depend on which colour comes
        // first.
        EXPECT_FALSE(IsSameColor(base, other));
        EXPECT_FALSE(IsSameColor(other, base));
    }
}

}  // namespace
