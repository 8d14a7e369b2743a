// Conversions between the bitstream colour description, the platform's
// colour-space record and ColorAspects.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "ColorUtils.h"
#include "ExpectedColorTables.h"

using namespace Vendor::Taluvo;
using namespace OHOS::HDI::Display::Graphic::Common::V1_0;
using TaluvoTest::ColorRows;

namespace {

// Looks up one expected result. Keys without a row yield the fallback, which is how the tests
// below state what the library must return for values outside a table. It uses find because the
// map is const.
int32_t RowOr(const ColorRows &rows, int32_t key, int32_t fallback) {
    auto found = rows.find(key);
    return found == rows.end() ? fallback : found->second;
}

// A record whose every field a conversion must overwrite.
CM_ColorSpaceInfo StaleGraphicInfo() {
    // None of the CODE_TO_GRAPHIC rows yields 77, so a field the conversion leaves untouched fails
    // its comparison.
    return {static_cast<CM_ColorPrimaries>(77), static_cast<CM_TransFunc>(77), static_cast<CM_Matrix>(77),
            static_cast<CM_Range>(77)};
}

// The record is filled with stale values again on each call, so a result can't carry over from an
// earlier conversion.
CM_ColorSpaceInfo ToGraphic(ColorDescriptionInfo info) {
    CM_ColorSpaceInfo graphic = StaleGraphicInfo();
    StandardColorAspectsToGraphicColorInfo(info, graphic);
    return graphic;
}

// One chain of conversions: stream goes in, graphic is the first result, and aspects is what
// graphic then converts to. Mind the field order when adding rows: stream and aspects start with
// the range, graphic ends with it.
struct RoundTripCase {
    ColorDescriptionInfo stream;
    CM_ColorSpaceInfo graphic;
    ColorAspects aspects;
};

TEST(ColorSpaceConversionTest, StreamDescriptionsConvertToGraphicAndBack) {
    // The chain loses detail. Matrix codes 5 and 6 become two platform values, 2 and 3, but both
    // come back as library value 3. Primaries codes 6 and 7 already merge at platform value 3. The
    // flag 255 in the fourth case shows that a full-range flag need not be exactly 1.
    const RoundTripCase cases[] = {
        // PQ BT.2020 in limited range.
        {{0, 9, 16, 9},
         {COLORPRIMARIES_BT2020, TRANSFUNC_PQ, MATRIX_BT2020, RANGE_LIMITED},
         {RANGE_TYPE_LIMITED, PRIMARIES_BT2020, TRANSFER_ST2084, MATRIX_COEFFS_BT2020}},
        // HLG.
        {{0, 9, 18, 9},
         {COLORPRIMARIES_BT2020, TRANSFUNC_HLG, MATRIX_BT2020, RANGE_LIMITED},
         {RANGE_TYPE_LIMITED, PRIMARIES_BT2020, TRANSFER_HLG, MATRIX_COEFFS_BT2020}},
        // Full range, everything unspecified: BT.709, not unspecified, on the way back.
        {{1, 2, 2, 2},
         {COLORPRIMARIES_BT709, TRANSFUNC_BT709, MATRIX_BT709, RANGE_FULL},
         {RANGE_TYPE_FULL, PRIMARIES_BT709, TRANSFER_BT709, MATRIX_COEFFS_BT709}},
        {{255, 1, 1, 1},
         {COLORPRIMARIES_BT709, TRANSFUNC_BT709, MATRIX_BT709, RANGE_FULL},
         {RANGE_TYPE_FULL, PRIMARIES_BT709, TRANSFER_BT709, MATRIX_COEFFS_BT709}},
        // BT.601 525-line; SMPTE 240M primaries share its platform value.
        {{0, 6, 6, 6},
         {COLORPRIMARIES_BT601_N, TRANSFUNC_BT709, MATRIX_BT601_N, RANGE_LIMITED},
         {RANGE_TYPE_LIMITED, PRIMARIES_BT601_525, TRANSFER_BT709, MATRIX_COEFFS_BT601}},
        {{0, 7, 1, 5},
         {COLORPRIMARIES_BT601_N, TRANSFUNC_BT709, MATRIX_BT601_P, RANGE_LIMITED},
         {RANGE_TYPE_LIMITED, PRIMARIES_BT601_525, TRANSFER_BT709, MATRIX_COEFFS_BT601}},
        // Gamma 2.2 maps both ways; gamma 2.8 has no platform value.
        {{0, 5, 4, 1},
         {COLORPRIMARIES_BT601_P, TRANSFUNC_GAMMA2_2, MATRIX_BT709, RANGE_LIMITED},
         {RANGE_TYPE_LIMITED, PRIMARIES_BT601_625, TRANSFER_GAMMA22, MATRIX_COEFFS_BT709}},
        {{0, 1, 5, 1},
         {COLORPRIMARIES_BT709, TRANSFUNC_BT709, MATRIX_BT709, RANGE_LIMITED},
         {RANGE_TYPE_LIMITED, PRIMARIES_BT709, TRANSFER_BT709, MATRIX_COEFFS_BT709}},
        // P3 primaries and ICtCp reach the platform but have no way back.
        {{1, 11, 13, 14},
         {COLORPRIMARIES_P3_DCI, TRANSFUNC_SRGB, MATRIX_BT2100_ICTCP, RANGE_FULL},
         {RANGE_TYPE_FULL, PRIMARIES_UNSPECIFIED, TRANSFER_SRGB, MATRIX_COEFFS_UNSPECIFIED}},
        {{1, 12, 8, 14},
         {COLORPRIMARIES_P3_D65, TRANSFUNC_LINEAR, MATRIX_BT2100_ICTCP, RANGE_FULL},
         {RANGE_TYPE_FULL, PRIMARIES_UNSPECIFIED, TRANSFER_LINEAR, MATRIX_COEFFS_UNSPECIFIED}},
    };
    for (const auto &c : cases) {
        const auto &s = c.stream;
        // The trace names the failing case, as the checks below run in a loop. int{} makes the
        // codes print as numbers; an 8-bit value would be streamed as a character.
        SCOPED_TRACE(::testing::Message()
                     << "stream {" << int{s.fullRangeFlag} << ", " << int{s.colourPrimaries} << ", "
                     << int{s.transferCharacteristics} << ", " << int{s.matrixCoefficients} << "}");
        const CM_ColorSpaceInfo graphic = ToGraphic(s);
        EXPECT_EQ(graphic.primaries, c.graphic.primaries);
        EXPECT_EQ(graphic.transfunc, c.graphic.transfunc);
        EXPECT_EQ(graphic.matrix, c.graphic.matrix);
        EXPECT_EQ(graphic.range, c.graphic.range);
        // The second conversion gets the record just produced, not c.graphic, so a wrong first
        // step can also show up here.
        const ColorAspects aspects = GraphicColorInfoToInnerColorAspects(graphic);
        // EXPECT_TRUE alone would report only "false", so the four fields are added to the
        // message.
        EXPECT_TRUE(IsSameColor(aspects, c.aspects)) << aspects.range << " " << aspects.primaries << " "
                                                     << aspects.transfer << " " << aspects.matrixCoeffs;
    }
}

TEST(ColorSpaceConversionTest, EveryCodeOutsideTheTablesBecomesBt709) {
    using namespace TaluvoTest;
    // The counter is an int because a uint8_t can't exceed 255 and the loop would never end.
    for (int code = 0; code <= 255; ++code) {
        const auto c = static_cast<uint8_t>(code);
        // One code goes into all four fields, since each has its own expectation. Code 5, for
        // example, must give primaries 2 and matrix 2, while the transfer function has no row for
        // 5 and falls back to BT.709.
        const CM_ColorSpaceInfo graphic = ToGraphic({c, c, c, c});
        // Any nonzero flag means full range, not just 1.
        EXPECT_EQ(graphic.range, code != 0 ? RANGE_FULL : RANGE_LIMITED) << code;
        EXPECT_EQ(graphic.primaries, RowOr(CODE_TO_GRAPHIC_PRIMARIES_ROWS, code, COLORPRIMARIES_BT709))
            << code;
        EXPECT_EQ(graphic.transfunc, RowOr(CODE_TO_GRAPHIC_TRANSFER_ROWS, code, TRANSFUNC_BT709)) << code;
        EXPECT_EQ(graphic.matrix, RowOr(CODE_TO_GRAPHIC_MATRIX_ROWS, code, MATRIX_BT709)) << code;
    }
}

TEST(ColorSpaceConversionTest, EveryGraphicValueOutsideTheTablesBecomesUnspecified) {
    using namespace TaluvoTest;
    // The extremes and 65537 test that the value is looked up at full width: cut to its low 16
    // bits, 65537 would be 1 and wrongly match the first row of the tables.
    std::vector<int32_t> values = {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                                   65536 + 1};
    // Covers the values on both sides of the tables, including negative ones and those beyond a
    // byte.
    for (int32_t v = -3; v <= 300; ++v) {
        values.push_back(v);
    }
    for (int32_t v : values) {
        const CM_ColorSpaceInfo graphic{static_cast<CM_ColorPrimaries>(v), static_cast<CM_TransFunc>(v),
                                        static_cast<CM_Matrix>(v), static_cast<CM_Range>(v)};
        const ColorAspects aspects = GraphicColorInfoToInnerColorAspects(graphic);
        // The expected tables have no rows for the range, so the rule is spelled out here:
        // anything but full or limited becomes unspecified.
        const int32_t range = v == RANGE_FULL      ? RANGE_TYPE_FULL
                              : v == RANGE_LIMITED ? RANGE_TYPE_LIMITED
                                                   : RANGE_TYPE_UNSPECIFIED;
        EXPECT_EQ(aspects.range, range) << v;
        // The same value can match one table and miss another. For 5 there is a transfer row,
        // giving 7, but no primaries or matrix row, so those two must be unspecified.
        EXPECT_EQ(aspects.primaries, RowOr(GRAPHIC_TO_INNER_PRIMARIES_ROWS, v, PRIMARIES_UNSPECIFIED)) << v;
        EXPECT_EQ(aspects.transfer, RowOr(GRAPHIC_TO_INNER_TRANSFER_ROWS, v, TRANSFER_UNSPECIFIED)) << v;
        EXPECT_EQ(aspects.matrixCoeffs, RowOr(GRAPHIC_TO_INNER_MATRIX_ROWS, v, MATRIX_COEFFS_UNSPECIFIED))
            << v;
    }
}

TEST(ColorSpaceConversionTest, PlatformValuesWithoutLibraryEquivalentBecomeUnspecified) {
    const ColorAspects none{RANGE_TYPE_UNSPECIFIED, PRIMARIES_UNSPECIFIED, TRANSFER_UNSPECIFIED,
                            MATRIX_COEFFS_UNSPECIFIED};
    // Mixes named platform values that have no row in the tables back to the library with bare
    // numbers such as 0 and matrix 6. No field of a case may convert, as each result is compared
    // with none as a whole.
    const CM_ColorSpaceInfo cases[] = {
        {static_cast<CM_ColorPrimaries>(0), TRANSFUNC_ADOBERGB, static_cast<CM_Matrix>(0), RANGE_UNKNOW},
        {COLORPRIMARIES_P3_DCI, TRANSFUNC_GAMMA2_4, MATRIX_BT2100_ICTCP, RANGE_EXTEND},
        {COLORPRIMARIES_P3_D65, static_cast<CM_TransFunc>(0), static_cast<CM_Matrix>(6), RANGE_EXTEND},
    };
    for (const auto &graphic : cases) {
        // Each case has different primaries, so printing them is enough to tell which one failed.
        EXPECT_TRUE(IsSameColor(GraphicColorInfoToInnerColorAspects(graphic), none)) << graphic.primaries;
    }
}

}  // namespace
