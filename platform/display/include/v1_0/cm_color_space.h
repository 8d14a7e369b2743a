// Display graphic colour-space types: the enumerations and the colour-space
// record that the platform's display layer uses to describe a picture.
#ifndef OHOS_HDI_DISPLAY_GRAPHIC_COMMON_V1_0_CM_COLOR_SPACE_H
#define OHOS_HDI_DISPLAY_GRAPHIC_COMMON_V1_0_CM_COLOR_SPACE_H

#include <cstdint>

namespace OHOS {
namespace HDI {
namespace Display {
namespace Graphic {
namespace Common {
namespace V1_0 {

enum CM_ColorPrimaries : int32_t {
    COLORPRIMARIES_BT709 = 1,
    COLORPRIMARIES_BT601_P = 2,
    COLORPRIMARIES_BT601_N = 3,
    COLORPRIMARIES_BT2020 = 4,
    COLORPRIMARIES_P3_DCI = 5,
    COLORPRIMARIES_P3_D65 = 6,
};

enum CM_TransFunc : int32_t {
    TRANSFUNC_BT709 = 1,
    TRANSFUNC_SRGB = 2,
    TRANSFUNC_LINEAR = 3,
    TRANSFUNC_PQ = 4,
    TRANSFUNC_HLG = 5,
    TRANSFUNC_ADOBERGB = 6,
    TRANSFUNC_GAMMA2_2 = 7,
    TRANSFUNC_GAMMA2_4 = 8,
};

enum CM_Matrix : int32_t {
    MATRIX_BT709 = 1,
    MATRIX_BT601_P = 2,
    MATRIX_BT601_N = 3,
    MATRIX_BT2020 = 4,
    MATRIX_BT2100_ICTCP = 5,
};

enum CM_Range : int32_t {
    RANGE_UNKNOW = 0,
    RANGE_FULL = 1,
    RANGE_LIMITED = 2,
    RANGE_EXTEND = 3,
};

struct CM_ColorSpaceInfo {
    CM_ColorPrimaries primaries;
    CM_TransFunc transfunc;
    CM_Matrix matrix;
    CM_Range range;
};

}  // namespace V1_0
}  // namespace Common
}  // namespace Graphic
}  // namespace Display
}  // namespace HDI
}  // namespace OHOS

#endif
