// Drives the colour utilities with records decoded from the input, each led by
// an operation byte: HDR static metadata as raw float bits (not-a-number,
// infinities, negatives and denormals included) and as bitstream integers, and
// colour descriptions and enumerations of any 32-bit values. Each result must
// keep the documented rules: saturation of values the fields cannot hold,
// outputs within what the tables allow, and round trips that hold.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "ColorUtils.h"
#include "FuzzInput.h"

using namespace Vendor::Taluvo;
using namespace OHOS::HDI::Display::Graphic::Common::V1_0;

namespace {

constexpr float CHROMATICITY_STEP = 0.00002f;
constexpr float LUMINANCE_STEP = 0.0001f;
constexpr double BEYOND_U32 = 4294967296.0;
// Luminances up to 1000 cd/m² come back from the platform's floats unchanged.
constexpr uint32_t EXACT_LUMINANCE_LIMIT = 10000000;

void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

bool OneOf(int32_t value, std::initializer_list<int32_t> allowed) {
    for (int32_t a : allowed) {
        if (value == a) {
            return true;
        }
    }
    return false;
}

float StepsToFloat(uint32_t steps, float step) {
    return static_cast<float>(steps) * step;
}

// A scaled field: 0 for not-a-number and for anything not above 0, the
// field's largest value where the quotient is beyond its range; else the
// truncated single-precision quotient, or the integer the float was made from.
void CheckSteps(float value, float step, uint32_t steps) {
    if (!(value > 0.0f)) {
        Check(steps == 0);
        return;
    }
    const double exact = static_cast<double>(value) / static_cast<double>(step);
    if (exact >= BEYOND_U32) {
        Check(steps == std::numeric_limits<uint32_t>::max());
        return;
    }
    const float quotient = value / step;
    const uint32_t truncated = static_cast<double>(quotient) >= BEYOND_U32
                                   ? std::numeric_limits<uint32_t>::max()
                                   : static_cast<uint32_t>(quotient);
    const bool madeFrom =
        StepsToFloat(steps, step) == value && std::fabs(static_cast<double>(steps) - exact) <= 0.5;
    Check(steps == truncated || madeFrom);
}

// Light levels: truncated, 0 for not-a-number and negatives, at most 65535.
void CheckLightLevel(float value, uint16_t level) {
    if (!(value > 0.0f)) {
        Check(level == 0);
    } else if (value >= 65536.0f) {
        Check(level == 65535);
    } else {
        Check(level == static_cast<uint16_t>(value));
    }
}

HdrStaticMetaData ToInner(const HdrStaticMetadata &graphic) {
    HdrStaticMetaData inner{};
    GraphicStaticMetaToInnerStaticMeta(graphic, inner);
    Check(inner.masteringDisplayValid && inner.contentLightLevelValid);
    return inner;
}

void CheckGraphicToInner(FuzzInput &input) {
    const auto graphic = input.Take<HdrStaticMetadata>();
    const HdrStaticMetaData inner = ToInner(graphic);
    const auto &display = graphic.smpte2086;
    // Integer forms order the primaries green, blue, red.
    const ColorXY primaries[] = {display.displayPrimaryGreen, display.displayPrimaryBlue,
                                 display.displayPrimaryRed};
    for (int i = 0; i < 3; ++i) {
        CheckSteps(primaries[i].x, CHROMATICITY_STEP, inner.displayPrimariesX[i]);
        CheckSteps(primaries[i].y, CHROMATICITY_STEP, inner.displayPrimariesY[i]);
    }
    CheckSteps(display.whitePoint.x, CHROMATICITY_STEP, inner.whitePointX);
    CheckSteps(display.whitePoint.y, CHROMATICITY_STEP, inner.whitePointY);
    CheckSteps(display.maxLuminance, LUMINANCE_STEP, inner.maxDisplayMasteringLuminance);
    CheckSteps(display.minLuminance, LUMINANCE_STEP, inner.minDisplayMasteringLuminance);
    CheckLightLevel(graphic.cta861.maxContentLightLevel, inner.maxContentLightLevel);
    CheckLightLevel(graphic.cta861.maxFrameAverageLightLevel, inner.maxPicAverageLightLevel);
}

// A luminance comes back as itself up to the limit, beyond it as an integer
// that makes the same float.
void CheckLuminanceTrip(uint32_t sent, uint32_t back) {
    Check(sent <= EXACT_LUMINANCE_LIMIT
              ? back == sent
              : StepsToFloat(back, LUMINANCE_STEP) == StepsToFloat(sent, LUMINANCE_STEP));
}

void CheckInnerToGraphicAndBack(FuzzInput &input) {
    const auto sei = input.Take<HdrSeiInfo>();
    HdrStaticMetadata graphic;
    std::memset(&graphic, 0xA5, sizeof graphic);  // every float must be written
    InnerStaticMetaToGraphicStaticMeta(sei, graphic);
    const auto &display = graphic.smpte2086;
    const float chromaticities[] = {display.displayPrimaryGreen.x, display.displayPrimaryGreen.y,
                                    display.displayPrimaryBlue.x,  display.displayPrimaryBlue.y,
                                    display.displayPrimaryRed.x,   display.displayPrimaryRed.y};
    for (int i = 0; i < 3; ++i) {
        Check(chromaticities[2 * i] == StepsToFloat(sei.displayPrimariesX[i], CHROMATICITY_STEP));
        Check(chromaticities[2 * i + 1] == StepsToFloat(sei.displayPrimariesY[i], CHROMATICITY_STEP));
    }
    Check(display.whitePoint.x == StepsToFloat(sei.whitePointX, CHROMATICITY_STEP));
    Check(display.whitePoint.y == StepsToFloat(sei.whitePointY, CHROMATICITY_STEP));
    Check(display.maxLuminance == StepsToFloat(sei.maxDisplayMasteringLuminance, LUMINANCE_STEP));
    Check(display.minLuminance == StepsToFloat(sei.minDisplayMasteringLuminance, LUMINANCE_STEP));
    Check(graphic.cta861.maxContentLightLevel == static_cast<float>(sei.maxContentLightLevel));
    Check(graphic.cta861.maxFrameAverageLightLevel == static_cast<float>(sei.maxPicAverageLightLevel));

    const HdrStaticMetaData inner = ToInner(graphic);
    for (int i = 0; i < 3; ++i) {
        Check(inner.displayPrimariesX[i] == sei.displayPrimariesX[i]);
        Check(inner.displayPrimariesY[i] == sei.displayPrimariesY[i]);
    }
    Check(inner.whitePointX == sei.whitePointX && inner.whitePointY == sei.whitePointY);
    CheckLuminanceTrip(sei.maxDisplayMasteringLuminance, inner.maxDisplayMasteringLuminance);
    CheckLuminanceTrip(sei.minDisplayMasteringLuminance, inner.minDisplayMasteringLuminance);
    Check(inner.maxContentLightLevel == sei.maxContentLightLevel);
    Check(inner.maxPicAverageLightLevel == sei.maxPicAverageLightLevel);
}

// Graphic values that the forward conversion may produce, and those that the
// reverse conversion knows.
bool KnownGraphicPrimaries(int32_t value) {
    return OneOf(
        value, {COLORPRIMARIES_BT709, COLORPRIMARIES_BT601_P, COLORPRIMARIES_BT601_N, COLORPRIMARIES_BT2020});
}
bool KnownGraphicTransfer(int32_t value) {
    return OneOf(value, {TRANSFUNC_BT709, TRANSFUNC_SRGB, TRANSFUNC_LINEAR, TRANSFUNC_PQ, TRANSFUNC_HLG,
                         TRANSFUNC_GAMMA2_2});
}
bool KnownGraphicMatrix(int32_t value) {
    return OneOf(value, {MATRIX_BT709, MATRIX_BT601_P, MATRIX_BT601_N, MATRIX_BT2020});
}

CM_ColorSpaceInfo Forward(const ColorDescriptionInfo &description) {
    CM_ColorSpaceInfo graphic;
    std::memset(&graphic, 0xA5, sizeof graphic);  // every field must be written
    StandardColorAspectsToGraphicColorInfo(description, graphic);
    Check(graphic.range == (description.fullRangeFlag != 0 ? RANGE_FULL : RANGE_LIMITED));
    Check(KnownGraphicPrimaries(graphic.primaries) ||
          OneOf(graphic.primaries, {COLORPRIMARIES_P3_DCI, COLORPRIMARIES_P3_D65}));
    Check(KnownGraphicTransfer(graphic.transfunc));
    Check(KnownGraphicMatrix(graphic.matrix) || graphic.matrix == MATRIX_BT2100_ICTCP);
    return graphic;
}

ColorAspects Reverse(const CM_ColorSpaceInfo &graphic) {
    const ColorAspects aspects = GraphicColorInfoToInnerColorAspects(graphic);
    const RangeType range = graphic.range == RANGE_FULL      ? RANGE_TYPE_FULL
                            : graphic.range == RANGE_LIMITED ? RANGE_TYPE_LIMITED
                                                             : RANGE_TYPE_UNSPECIFIED;
    Check(aspects.range == range);
    // Unspecified exactly where the table has no entry.
    Check((aspects.primaries != PRIMARIES_UNSPECIFIED) == KnownGraphicPrimaries(graphic.primaries));
    Check((aspects.transfer != TRANSFER_UNSPECIFIED) == KnownGraphicTransfer(graphic.transfunc));
    Check((aspects.matrixCoeffs != MATRIX_COEFFS_UNSPECIFIED) == KnownGraphicMatrix(graphic.matrix));
    Check(OneOf(aspects.primaries, {PRIMARIES_UNSPECIFIED, PRIMARIES_BT709, PRIMARIES_BT601_625,
                                    PRIMARIES_BT601_525, PRIMARIES_BT2020}));
    Check(OneOf(aspects.transfer, {TRANSFER_UNSPECIFIED, TRANSFER_LINEAR, TRANSFER_SRGB, TRANSFER_BT709,
                                   TRANSFER_GAMMA22, TRANSFER_ST2084, TRANSFER_HLG}));
    Check(OneOf(aspects.matrixCoeffs,
                {MATRIX_COEFFS_UNSPECIFIED, MATRIX_COEFFS_BT709, MATRIX_COEFFS_BT601, MATRIX_COEFFS_BT2020}));
    return aspects;
}

// An aspect the library knows on both sides survives the trip to its H.273
// code, the platform record and back.
void CheckCodeTrip(const ColorAspects &aspects) {
    const ColorDescriptionInfo codes{1, GetPrimariesNum(aspects.primaries), GetTransferNum(aspects.transfer),
                                     GetMatrixNum(aspects.matrixCoeffs)};
    const ColorAspects back = Reverse(Forward(codes));
    Check(aspects.primaries == PRIMARIES_UNSPECIFIED || back.primaries == aspects.primaries);
    Check(aspects.transfer == TRANSFER_UNSPECIFIED || back.transfer == aspects.transfer);
    Check(aspects.matrixCoeffs == MATRIX_COEFFS_UNSPECIFIED || back.matrixCoeffs == aspects.matrixCoeffs);
}

void CheckDescriptionConversion(FuzzInput &input) {
    const ColorAspects aspects = Reverse(Forward(input.Take<ColorDescriptionInfo>()));
    Check(aspects.range == RANGE_TYPE_FULL || aspects.range == RANGE_TYPE_LIMITED);
    CheckCodeTrip(aspects);
}

void CheckGraphicConversion(FuzzInput &input) {
    CheckCodeTrip(Reverse(input.Take<CM_ColorSpaceInfo>()));
}

// Reverse lookups: 2 for any number that is no enumerator, another code for
// each enumerator (unspecified excepted), distinct enumerators distinct codes.
template <typename Enum>
void CheckCodeOf(uint8_t (*codeOf)(Enum), Enum unspecified, std::initializer_list<int32_t> enumerators,
                 std::initializer_list<int32_t> codes, int32_t a, int32_t b) {
    const uint8_t codeA = codeOf(static_cast<Enum>(a));
    const uint8_t codeB = codeOf(static_cast<Enum>(b));
    const bool enumA = OneOf(a, enumerators);
    const bool enumB = OneOf(b, enumerators);
    Check(OneOf(codeA, codes));
    Check((codeA == 2) == (!enumA || a == unspecified));
    Check(!enumA || !enumB || (a == b) == (codeA == codeB));
}

void CheckReverseLookups(FuzzInput &input) {
    const auto a = input.Take<ColorAspects>();
    const auto b = input.Take<ColorAspects>();
    CheckCodeOf(GetPrimariesNum, PRIMARIES_UNSPECIFIED, {0, 1, 2, 3, 4, 5, 6, 255},
                {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 22}, a.primaries, b.primaries);
    CheckCodeOf(GetTransferNum, TRANSFER_UNSPECIFIED, {0, 1, 2, 3, 4, 5, 6, 7, 64, 65, 66, 67, 255},
                {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}, a.transfer, b.transfer);
    CheckCodeOf(GetMatrixNum, MATRIX_COEFFS_UNSPECIFIED, {0, 1, 2, 3, 4, 5, 6, 255},
                {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, a.matrixCoeffs, b.matrixCoeffs);
}

// Two records that differ in the fields a mask picks.
void CheckSameColor(FuzzInput &input) {
    const auto a = input.Take<ColorAspects>();
    const auto mask = input.Take<uint8_t>();
    const auto other = input.Take<ColorAspects>();
    const ColorAspects b{
        (mask & 1) != 0 ? other.range : a.range, (mask & 2) != 0 ? other.primaries : a.primaries,
        (mask & 4) != 0 ? other.transfer : a.transfer, (mask & 8) != 0 ? other.matrixCoeffs : a.matrixCoeffs};
    const bool same = a.range == b.range && a.primaries == b.primaries && a.transfer == b.transfer &&
                      a.matrixCoeffs == b.matrixCoeffs;
    Check(IsSameColor(a, b) == same && IsSameColor(b, a) == same);
    Check(IsSameColor(a, a) && IsSameColor(b, b));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using Operation = void (*)(FuzzInput &);
    constexpr Operation operations[] = {CheckGraphicToInner,        CheckInnerToGraphicAndBack,
                                        CheckDescriptionConversion, CheckGraphicConversion,
                                        CheckReverseLookups,        CheckSameColor};
    constexpr size_t count = sizeof operations / sizeof operations[0];
    FuzzInput input(data, size);
    while (!input.Empty()) {
        operations[input.Take<uint8_t>() % count](input);
    }
    return 0;
}
