// Conversions between the bitstream colour description, the platform's
// colour-space record and ColorAspects. Each conversion table is built the
// first time its field is converted (thread-safe function-local statics).
#include "ColorTableLists.h"
#include "ColorUtils.h"

namespace Vendor {
namespace Taluvo {

using namespace OHOS::HDI::Display::Graphic::Common::V1_0;

namespace {

// The table of a constant list, built once on first use.
template <const auto &List>
const auto &LazyColorTable() {
    static const auto table = BuildColorTable(List);
    return table;
}

}  // namespace

void StandardColorAspectsToGraphicColorInfo(const ColorDescriptionInfo &colorInfo,
                                            CM_ColorSpaceInfo &graphicInfo) {
    graphicInfo.range = colorInfo.fullRangeFlag != 0 ? RANGE_FULL : RANGE_LIMITED;
    graphicInfo.primaries = LookupColor(LazyColorTable<ColorTableLists::CODE_TO_GRAPHIC_PRIMARIES_LIST>(),
                                        colorInfo.colourPrimaries, COLORPRIMARIES_BT709);
    graphicInfo.transfunc = LookupColor(LazyColorTable<ColorTableLists::CODE_TO_GRAPHIC_TRANSFER_LIST>(),
                                        colorInfo.transferCharacteristics, TRANSFUNC_BT709);
    graphicInfo.matrix = LookupColor(LazyColorTable<ColorTableLists::CODE_TO_GRAPHIC_MATRIX_LIST>(),
                                     colorInfo.matrixCoefficients, MATRIX_BT709);
}

ColorAspects GraphicColorInfoToInnerColorAspects(const CM_ColorSpaceInfo &graphicInfo) {
    ColorAspects aspects{};
    aspects.range = graphicInfo.range == RANGE_FULL      ? RANGE_TYPE_FULL
                    : graphicInfo.range == RANGE_LIMITED ? RANGE_TYPE_LIMITED
                                                         : RANGE_TYPE_UNSPECIFIED;
    aspects.primaries = LookupColor(LazyColorTable<ColorTableLists::GRAPHIC_TO_INNER_PRIMARIES_LIST>(),
                                    graphicInfo.primaries, PRIMARIES_UNSPECIFIED);
    aspects.transfer = LookupColor(LazyColorTable<ColorTableLists::GRAPHIC_TO_INNER_TRANSFER_LIST>(),
                                   graphicInfo.transfunc, TRANSFER_UNSPECIFIED);
    aspects.matrixCoeffs = LookupColor(LazyColorTable<ColorTableLists::GRAPHIC_TO_INNER_MATRIX_LIST>(),
                                       graphicInfo.matrix, MATRIX_COEFFS_UNSPECIFIED);
    return aspects;
}

}  // namespace Taluvo
}  // namespace Vendor
