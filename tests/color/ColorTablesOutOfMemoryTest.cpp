// Running out of memory while a conversion table is built on first use: the
// failure reaches the caller, and a later call builds the table and converts
// correctly. A program of its own, so that the tables are not yet built.
#include <gtest/gtest.h>

#include <new>

#include "AllocHooks.h"
#include "ColorUtils.h"

using namespace Vendor::Taluvo;
using namespace OHOS::HDI::Display::Graphic::Common::V1_0;

namespace {

TEST(ColorTablesOutOfMemoryTest, FailedFirstBuildIsRetriedByTheNextCall) {
    bool threw = false;
    bool converted = false;
    const auto runs = TaluvoTest::SweepAllocationFailures(
        [&]() {
            threw = false;
            converted = false;
            try {
                CM_ColorSpaceInfo graphic{};
                StandardColorAspectsToGraphicColorInfo({1, 12, 18, 6}, graphic);
                const ColorAspects aspects = GraphicColorInfoToInnerColorAspects(graphic);
                const ColorAspects expected{RANGE_TYPE_FULL, PRIMARIES_UNSPECIFIED, TRANSFER_HLG,
                                            MATRIX_COEFFS_BT601};
                converted = graphic.primaries == COLORPRIMARIES_P3_D65 &&
                            graphic.transfunc == TRANSFUNC_HLG && graphic.matrix == MATRIX_BT601_N &&
                            graphic.range == RANGE_FULL && IsSameColor(aspects, expected);
            } catch (const std::bad_alloc &) {
                threw = true;
            }
        },
        [&](bool failed) {
            EXPECT_EQ(threw, failed);
            EXPECT_EQ(converted, !failed);
        });
    EXPECT_GT(runs, 1u);
}

}  // namespace
