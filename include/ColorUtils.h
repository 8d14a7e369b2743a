// Colour description and HDR static metadata utilities: the library's colour
// enumerations, the mapping between ITU-T H.273 code points, the platform's
// display colour-space record and the library's ColorAspects, and HDR static
// metadata in the bitstream's, the platform's and the library's forms.
#ifndef TALUVO_COLOR_UTILS_H
#define TALUVO_COLOR_UTILS_H

#include <v1_0/cm_color_space.h>
#include <v1_0/hdr_static_metadata.h>

#include <cstdint>

#include "TaluvoExport.h"

namespace Vendor {
namespace Taluvo {

// The enumerations are plain 32-bit numbers: any value may be stored in them,
// and the lookups below treat values that are no enumerator by their rules.
// The sample range of a picture.
enum RangeType : int32_t {
    RANGE_TYPE_UNSPECIFIED = 0,
    RANGE_TYPE_FULL = 1,
    RANGE_TYPE_LIMITED = 2,
};

// The colour primaries of a picture, in the library's numbering.
enum Primaries : int32_t {
    PRIMARIES_UNSPECIFIED = 0,
    PRIMARIES_BT709 = 1,
    PRIMARIES_BT470_M = 2,
    PRIMARIES_BT601_625 = 3,
    PRIMARIES_BT601_525 = 4,
    PRIMARIES_GENERIC_FILM = 5,
    PRIMARIES_BT2020 = 6,
    PRIMARIES_OTHER = 255,
};

// The transfer characteristics of a picture, in the library's numbering: two
// groups, 0 to 7 and 64 to 67.
enum Transfer : int32_t {
    TRANSFER_UNSPECIFIED = 0,
    TRANSFER_LINEAR = 1,
    TRANSFER_SRGB = 2,
    TRANSFER_BT709 = 3,
    TRANSFER_GAMMA22 = 4,
    TRANSFER_GAMMA28 = 5,
    TRANSFER_ST2084 = 6,
    TRANSFER_HLG = 7,
    TRANSFER_SMPTE240M = 64,
    TRANSFER_XVYCC = 65,
    TRANSFER_BT1361 = 66,
    TRANSFER_ST428 = 67,
    TRANSFER_OTHER = 255,
};

// The matrix coefficients of a picture, in the library's numbering.
enum MatrixCoeffs : int32_t {
    MATRIX_COEFFS_UNSPECIFIED = 0,
    MATRIX_COEFFS_BT709 = 1,
    MATRIX_COEFFS_BT470_M = 2,
    MATRIX_COEFFS_BT601 = 3,
    MATRIX_COEFFS_SMPTE240M = 4,
    MATRIX_COEFFS_BT2020 = 5,
    MATRIX_COEFFS_BT2020_CONSTANT = 6,
    MATRIX_COEFFS_OTHER = 255,
};

// The library's colour description of a picture.
struct ColorAspects {
    RangeType range;            // sample range
    Primaries primaries;        // colour primaries
    Transfer transfer;          // transfer characteristics
    MatrixCoeffs matrixCoeffs;  // matrix coefficients
};

// The colour description as a bitstream carries it: the full-range flag
// (nonzero: full range) and three H.273 code points.
struct ColorDescriptionInfo {
    uint8_t fullRangeFlag;            // nonzero: full range
    uint8_t colourPrimaries;          // H.273 ColourPrimaries code
    uint8_t transferCharacteristics;  // H.273 TransferCharacteristics code
    uint8_t matrixCoefficients;       // H.273 MatrixCoefficients code
};

// HDR static metadata in the bitstream's integer units: chromaticities in steps
// of 0.00002, mastering luminances in steps of 0.0001 cd/m², light levels in
// cd/m². Primaries are ordered green, blue, red.
struct HdrSeiInfo {
    uint16_t displayPrimariesX[3];          // x of green, blue, red, in 0.00002 steps
    uint16_t displayPrimariesY[3];          // y of green, blue, red, in 0.00002 steps
    uint16_t whitePointX;                   // in 0.00002 steps
    uint16_t whitePointY;                   // in 0.00002 steps
    uint32_t maxDisplayMasteringLuminance;  // in 0.0001 cd/m² steps
    uint32_t minDisplayMasteringLuminance;  // in 0.0001 cd/m² steps
    uint16_t maxContentLightLevel;          // in cd/m²
    uint16_t maxPicAverageLightLevel;       // in cd/m²
};

// HDR static metadata in the library's form, in the units and primary order of
// HdrSeiInfo; each flag tells whether its group holds values.
struct HdrStaticMetaData {
    bool masteringDisplayValid;             // the primaries, white point and luminances hold values
    uint32_t displayPrimariesX[3];          // x of green, blue, red, in 0.00002 steps
    uint32_t displayPrimariesY[3];          // y of green, blue, red, in 0.00002 steps
    uint32_t whitePointX;                   // in 0.00002 steps
    uint32_t whitePointY;                   // in 0.00002 steps
    uint32_t maxDisplayMasteringLuminance;  // in 0.0001 cd/m² steps
    uint32_t minDisplayMasteringLuminance;  // in 0.0001 cd/m² steps
    bool contentLightLevelValid;            // the two light levels hold values
    uint16_t maxContentLightLevel;          // in cd/m²
    uint16_t maxPicAverageLightLevel;       // in cd/m²
};

// H.273 code of a library enumerator.
// \param primaries any value, also one outside the enumeration
// \return the smallest code that maps onto primaries, 2 (unspecified) for a
// number that no code maps onto
TALUVO_EXPORT uint8_t GetPrimariesNum(Primaries primaries);
// As GetPrimariesNum, for transfer characteristics.
// \param transfer any value, also one outside the enumeration
// \return the smallest code that maps onto transfer, 2 for none
TALUVO_EXPORT uint8_t GetTransferNum(Transfer transfer);
// As GetPrimariesNum, for matrix coefficients.
// \param matrixCoeffs any value, also one outside the enumeration
// \return the smallest code that maps onto matrixCoeffs, 2 for none
TALUVO_EXPORT uint8_t GetMatrixNum(MatrixCoeffs matrixCoeffs);

// Compares two colour descriptions field by field.
// \param a, b the descriptions
// \return true when all four fields are equal
TALUVO_EXPORT bool IsSameColor(const ColorAspects &a, const ColorAspects &b);

// Bitstream colour description to the platform record; codes without a
// platform equivalent become BT.709, the range is full or limited.
// \param colorInfo the H.273 codes as the bitstream carries them
// \param graphicInfo receives the platform's description; every field is set
TALUVO_EXPORT void StandardColorAspectsToGraphicColorInfo(
    const ColorDescriptionInfo &colorInfo,
    OHOS::HDI::Display::Graphic::Common::V1_0::CM_ColorSpaceInfo &graphicInfo);

// Platform record to the library's description.
// \param graphicInfo the platform's description
// \return its ColorAspects; values without a library equivalent become the
// unspecified enumerator of their field
TALUVO_EXPORT ColorAspects GraphicColorInfoToInnerColorAspects(
    const OHOS::HDI::Display::Graphic::Common::V1_0::CM_ColorSpaceInfo &graphicInfo);

// Bitstream integers to the platform's floats (integer times its step).
// \param seiInfo the metadata as the bitstream carries it
// \param graphicMeta receives the platform's form; every field is set
TALUVO_EXPORT void InnerStaticMetaToGraphicStaticMeta(
    const HdrSeiInfo &seiInfo, OHOS::HDI::Display::Graphic::Common::V1_0::HdrStaticMetadata &graphicMeta);

// Platform floats to the library's integers, both flags set. Values that came
// from integers come back as those integers; other fractions are dropped; values
// a field cannot hold saturate (not-a-number and negative give 0).
// \param graphicMeta the platform's form
// \param staticMeta receives the library's form; every field is set
TALUVO_EXPORT void GraphicStaticMetaToInnerStaticMeta(
    const OHOS::HDI::Display::Graphic::Common::V1_0::HdrStaticMetadata &graphicMeta,
    HdrStaticMetaData &staticMeta);

// Two info lines each: primaries green, blue, red, the white point, the
// luminances (minimum first), then the light levels.
// \param seiInfo the metadata to log
TALUVO_EXPORT void PrintStaticMeta(const HdrSeiInfo &seiInfo);
// As PrintStaticMeta, for the platform's floats.
// \param graphicMeta the metadata to log
TALUVO_EXPORT void PrintGraphicStaticMeta(
    const OHOS::HDI::Display::Graphic::Common::V1_0::HdrStaticMetadata &graphicMeta);

}  // namespace Taluvo
}  // namespace Vendor

#endif
