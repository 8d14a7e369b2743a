// Display graphic HDR static metadata: the mastering display colour volume and
// the content light levels, in physical units, as graphic buffers carry them.
#ifndef OHOS_HDI_DISPLAY_GRAPHIC_COMMON_V1_0_HDR_STATIC_METADATA_H
#define OHOS_HDI_DISPLAY_GRAPHIC_COMMON_V1_0_HDR_STATIC_METADATA_H

namespace OHOS {
namespace HDI {
namespace Display {
namespace Graphic {
namespace Common {
namespace V1_0 {

// CIE 1931 xy chromaticity.
struct ColorXY {
    float x;
    float y;
};

// Mastering display colour volume; luminances in cd/m².
struct Smpte2086_Metadata {
    ColorXY displayPrimaryRed;
    ColorXY displayPrimaryGreen;
    ColorXY displayPrimaryBlue;
    ColorXY whitePoint;
    float maxLuminance;
    float minLuminance;
};

// Content light levels in cd/m².
struct Cta861_3_Metadata {
    float maxContentLightLevel;
    float maxFrameAverageLightLevel;
};

struct HdrStaticMetadata {
    Smpte2086_Metadata smpte2086;
    Cta861_3_Metadata cta861;
};

}  // namespace V1_0
}  // namespace Common
}  // namespace Graphic
}  // namespace Display
}  // namespace HDI
}  // namespace OHOS

#endif
