// HDR static metadata: the bitstream's integers to the platform's floats, the
// platform's floats to the library's integers, and the log dumps of both.
#include <cmath>
#include <cstddef>
#include <limits>

#include "ColorUtils.h"
#include "VideoLog.h"

namespace Vendor {
namespace Taluvo {

using namespace OHOS::HDI::Display::Graphic::Common::V1_0;

// The platform record is read from graphic buffers as 48 raw bytes.
static_assert(sizeof(HdrStaticMetadata) == 12 * sizeof(float), "twelve floats");
// The size alone would not catch two fields swapping places, so these offsets also pin positions:
// red x is float 0, white y float 7, minimum luminance float 9 and the frame average float 11.
static_assert(offsetof(HdrStaticMetadata, smpte2086.displayPrimaryRed.x) == 0, "red x first");
static_assert(offsetof(HdrStaticMetadata, smpte2086.whitePoint.y) == 7 * sizeof(float), "white y eighth");
static_assert(offsetof(HdrStaticMetadata, smpte2086.minLuminance) == 9 * sizeof(float),
              "min luminance tenth");
static_assert(offsetof(HdrStaticMetadata, cta861.maxFrameAverageLightLevel) == 11 * sizeof(float), "last");

namespace {

// 50000 chromaticity steps make 1.0, and 10000 luminance steps make 1.0; both directions must use
// the same constants for a value to survive the round trip.
constexpr float CHROMATICITY_STEP = 0.00002f;
constexpr float LUMINANCE_STEP = 0.0001f;

// FloatToSteps calls this again to test its candidate, so the multiplication must stay the same
// single-precision one that produced the float. A count of 15635 chromaticity steps gives about
// 0.3127.
float StepsToFloat(uint32_t steps, float step) {
    return static_cast<float>(steps) * step;
}

// Truncation toward zero that saturates: not-a-number and negative values give
// 0, values beyond the range of T give its largest value.
template <typename T>
T SaturatingTruncate(float value) {
    // The limit is held as a double because a float cannot represent 4294967295; the first value
    // out of range is 4294967296 for uint32_t and 65536 for uint16_t.
    constexpr double beyondMax = static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
    // The negated test also catches not-a-number, for which every ordered comparison is false; a
    // plain value <= 0 would let it through to the cast.
    if (!(value > 0.0f)) {
        return 0;
    }
    // Converting an out-of-range float to an integer is undefined in C++, so this must come before
    // the cast. For uint16_t, 65535.5 passes and truncates to 65535, while 70000 is capped at
    // 65535.
    if (static_cast<double>(value) >= beyondMax) {
        return std::numeric_limits<T>::max();
    }
    return static_cast<T>(value);
}

// Whole steps of a scaled value. A float that StepsToFloat made from some n
// gives back that n (the single-precision quotient alone can fall just short of
// it); any other value keeps its truncated single-precision quotient.
uint32_t FloatToSteps(float value, float step) {
    constexpr double beyondMax = static_cast<double>(std::numeric_limits<uint32_t>::max()) + 1.0;
    // Dividing in double and rounding finds the closest count even where the single-precision
    // quotient lands just under it.
    const double nearest = std::round(static_cast<double>(value) / static_cast<double>(step));
    // Not-a-number, infinities and out-of-range quotients fail this test, which keeps the cast
    // below defined; they end in the saturating path.
    if (nearest >= 0.0 && nearest < beyondMax) {
        const auto candidate = static_cast<uint32_t>(nearest);
        // Exact equality is intended: only a float that the forward conversion reproduces bit for
        // bit takes the rounded count. For a luminance of 0.00017, the nearest count is 2, but 2
        // steps give 0.0002, so the result is the truncated 1.7, which is 1.
        if (StepsToFloat(candidate, step) == value) {
            return candidate;
        }
    }
    return SaturatingTruncate<uint32_t>(value / step);
}

}  // namespace

// Every one of the twelve floats is assigned, so graphicMeta needs no prior initialisation.
void InnerStaticMetaToGraphicStaticMeta(const HdrSeiInfo &seiInfo, HdrStaticMetadata &graphicMeta) {
    // Integer forms order the primaries green, blue, red.
    constexpr int green = 0;
    constexpr int blue = 1;
    constexpr int red = 2;
    auto &display = graphicMeta.smpte2086;
    display.displayPrimaryRed = {StepsToFloat(seiInfo.displayPrimariesX[red], CHROMATICITY_STEP),
                                 StepsToFloat(seiInfo.displayPrimariesY[red], CHROMATICITY_STEP)};
    display.displayPrimaryGreen = {StepsToFloat(seiInfo.displayPrimariesX[green], CHROMATICITY_STEP),
                                   StepsToFloat(seiInfo.displayPrimariesY[green], CHROMATICITY_STEP)};
    display.displayPrimaryBlue = {StepsToFloat(seiInfo.displayPrimariesX[blue], CHROMATICITY_STEP),
                                  StepsToFloat(seiInfo.displayPrimariesY[blue], CHROMATICITY_STEP)};
    display.whitePoint = {StepsToFloat(seiInfo.whitePointX, CHROMATICITY_STEP),
                          StepsToFloat(seiInfo.whitePointY, CHROMATICITY_STEP)};
    display.maxLuminance = StepsToFloat(seiInfo.maxDisplayMasteringLuminance, LUMINANCE_STEP);
    display.minLuminance = StepsToFloat(seiInfo.minDisplayMasteringLuminance, LUMINANCE_STEP);
    // Light levels are whole units on both sides, so they are converted without a step.
    graphicMeta.cta861.maxContentLightLevel = static_cast<float>(seiInfo.maxContentLightLevel);
    graphicMeta.cta861.maxFrameAverageLightLevel = static_cast<float>(seiInfo.maxPicAverageLightLevel);
}

void GraphicStaticMetaToInnerStaticMeta(const HdrStaticMetadata &graphicMeta, HdrStaticMetaData &staticMeta) {
    const auto &display = graphicMeta.smpte2086;
    // Integer forms order the primaries green, blue, red.
    const decltype(display.whitePoint) *primaries[] = {
        &display.displayPrimaryGreen, &display.displayPrimaryBlue, &display.displayPrimaryRed};
    // Both flags are set without looking at the floats, so even a record of zeros comes out marked
    // valid.
    staticMeta.masteringDisplayValid = true;
    staticMeta.contentLightLevelValid = true;
    // The pointer array puts the named primaries into index order, so i = 0 reads green and i = 2
    // reads red, mirroring the forward conversion.
    for (size_t i = 0; i < 3; ++i) {
        staticMeta.displayPrimariesX[i] = FloatToSteps(primaries[i]->x, CHROMATICITY_STEP);
        staticMeta.displayPrimariesY[i] = FloatToSteps(primaries[i]->y, CHROMATICITY_STEP);
    }
    staticMeta.whitePointX = FloatToSteps(display.whitePoint.x, CHROMATICITY_STEP);
    staticMeta.whitePointY = FloatToSteps(display.whitePoint.y, CHROMATICITY_STEP);
    staticMeta.maxDisplayMasteringLuminance = FloatToSteps(display.maxLuminance, LUMINANCE_STEP);
    staticMeta.minDisplayMasteringLuminance = FloatToSteps(display.minLuminance, LUMINANCE_STEP);
    // No step applies here, so the fraction is simply dropped: 1000.7 becomes 1000.
    staticMeta.maxContentLightLevel = SaturatingTruncate<uint16_t>(graphicMeta.cta861.maxContentLightLevel);
    staticMeta.maxPicAverageLightLevel =
        SaturatingTruncate<uint16_t>(graphicMeta.cta861.maxFrameAverageLightLevel);
}

// Logs the raw step counts, so a white x of 0.3127 appears as 15635. The luminance pair is minimum
// first, then maximum. The braces make any narrowing to unsigned a compile error, keeping the
// arguments matched to the format.
void PrintStaticMeta(const HdrSeiInfo &seiInfo) {
    VIDEO_LOGI(
        "green(%{public}u, %{public}u), blue(%{public}u, %{public}u), "
        "red(%{public}u, %{public}u), white(%{public}u, %{public}u), "
        "luminance(%{public}u, %{public}u)",
        unsigned{seiInfo.displayPrimariesX[0]}, unsigned{seiInfo.displayPrimariesY[0]},
        unsigned{seiInfo.displayPrimariesX[1]}, unsigned{seiInfo.displayPrimariesY[1]},
        unsigned{seiInfo.displayPrimariesX[2]}, unsigned{seiInfo.displayPrimariesY[2]},
        unsigned{seiInfo.whitePointX}, unsigned{seiInfo.whitePointY},
        unsigned{seiInfo.minDisplayMasteringLuminance}, unsigned{seiInfo.maxDisplayMasteringLuminance});
    VIDEO_LOGI("maxContentLightLevel %{public}u, maxPicAverageLightLevel %{public}u",
               unsigned{seiInfo.maxContentLightLevel}, unsigned{seiInfo.maxPicAverageLightLevel});
}

void PrintGraphicStaticMeta(const HdrStaticMetadata &graphicMeta) {
    const auto &display = graphicMeta.smpte2086;
    // Chromaticities are cut to three decimals, but luminance keeps the default six, since a
    // minimum of 0.0001 would otherwise print as 0.000.
    VIDEO_LOGI(
        "green(%{public}.3f, %{public}.3f), blue(%{public}.3f, %{public}.3f), "
        "red(%{public}.3f, %{public}.3f), white(%{public}.3f, %{public}.3f), "
        "luminance(%{public}f, %{public}f)",
        double{display.displayPrimaryGreen.x}, double{display.displayPrimaryGreen.y},
        double{display.displayPrimaryBlue.x}, double{display.displayPrimaryBlue.y},
        double{display.displayPrimaryRed.x}, double{display.displayPrimaryRed.y},
        double{display.whitePoint.x}, double{display.whitePoint.y}, double{display.minLuminance},
        double{display.maxLuminance});
    VIDEO_LOGI("maxContentLightLevel %{public}f, maxFrameAverageLightLevel %{public}f",
               double{graphicMeta.cta861.maxContentLightLevel},
               double{graphicMeta.cta861.maxFrameAverageLightLevel});
}

}  // namespace Taluvo
}  // namespace Vendor
