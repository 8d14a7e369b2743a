// Colour descriptions and HDR static metadata between the bitstream's codes,
// the platform's records and the library's form.
#include <cstdint>

#include "ColorUtils.h"

int main() {
    using namespace Vendor::Taluvo;
    namespace Gfx = OHOS::HDI::Display::Graphic::Common::V1_0;

    // Bitstream colour description {full-range flag, H.273 primaries, transfer, matrix}
    Gfx::CM_ColorSpaceInfo graphic{};
    StandardColorAspectsToGraphicColorInfo({0, 9, 16, 9}, graphic);       // BT.2020, PQ, BT.2020, limited
    ColorAspects aspects = GraphicColorInfoToInnerColorAspects(graphic);  // RANGE_TYPE_LIMITED, ...
    uint8_t transferCode = GetTransferNum(aspects.transfer);              // 16

    // HDR static metadata: SEI integers -> platform floats -> library form
    HdrSeiInfo sei{{8500, 6550, 35400}, {39850, 2300, 14600}, 15635, 16450, 10000000, 50, 1000, 400};
    Gfx::HdrStaticMetadata meta{};
    InnerStaticMetaToGraphicStaticMeta(sei, meta);  // red (0.708, 0.292) ... 1000 and 0.005 cd/m²
    HdrStaticMetaData inner{};
    GraphicStaticMetaToInnerStaticMeta(meta, inner);  // the same integers again, both flags true
    PrintGraphicStaticMeta(meta);                     // two info lines under "TALUVO"
    return transferCode == 16 && inner.masteringDisplayValid && inner.whitePointX == 15635 ? 0 : 1;
}
