// H.273 code tables (built when the library is loaded), the reverse lookups
// from the library's enumerations to codes, and the colour comparison.
#include "ColorTableLists.h"
#include "ColorUtils.h"

namespace Vendor {
namespace Taluvo {

namespace {

// H.273 "unspecified" in all three code-point families.
constexpr uint8_t CODE_UNSPECIFIED = 2;

const ColorTable<uint8_t, Primaries> PRIMARIES_CODE_TABLE =
    BuildColorTable(ColorTableLists::PRIMARIES_CODE_LIST);
const ColorTable<uint8_t, Transfer> TRANSFER_CODE_TABLE =
    BuildColorTable(ColorTableLists::TRANSFER_CODE_LIST);
const ColorTable<uint8_t, MatrixCoeffs> MATRIX_CODE_TABLE =
    BuildColorTable(ColorTableLists::MATRIX_CODE_LIST);

}  // namespace

uint8_t GetPrimariesNum(Primaries primaries) {
    return SmallestKeyOf(PRIMARIES_CODE_TABLE, primaries, CODE_UNSPECIFIED);
}

uint8_t GetTransferNum(Transfer transfer) {
    return SmallestKeyOf(TRANSFER_CODE_TABLE, transfer, CODE_UNSPECIFIED);
}

uint8_t GetMatrixNum(MatrixCoeffs matrixCoeffs) {
    return SmallestKeyOf(MATRIX_CODE_TABLE, matrixCoeffs, CODE_UNSPECIFIED);
}

bool IsSameColor(const ColorAspects &a, const ColorAspects &b) {
    return a.range == b.range && a.primaries == b.primaries && a.transfer == b.transfer &&
           a.matrixCoeffs == b.matrixCoeffs;
}

}  // namespace Taluvo
}  // namespace Vendor
