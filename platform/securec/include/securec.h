// Stand-in of the bounds-checked memory functions, for builds where the real
// bounds-check library is not found. Only memcpy_s is provided.
#ifndef SECUREC_H
#define SECUREC_H

#include "securectype.h"

#ifdef __cplusplus
extern "C" {
#endif

#define EOK 0
#define SECUREC_EINVAL 22
#define SECUREC_ERANGE 34
#define SECUREC_EOVERLAP 54
#define SECUREC_RESET_FLAG 128
#define EINVAL_AND_RESET (SECUREC_EINVAL | SECUREC_RESET_FLAG)
#define ERANGE_AND_RESET (SECUREC_ERANGE | SECUREC_RESET_FLAG)
#define EOVERLAP_AND_RESET (SECUREC_EOVERLAP | SECUREC_RESET_FLAG)

// Copies count bytes from src to dest, whose capacity is destMax. Checked in
// this order:
//   destMax 0 or above SECUREC_MEM_MAX_LEN -> ERANGE, dest untouched;
//   dest null                              -> EINVAL;
//   src null (count 0 included)            -> dest cleared, EINVAL_AND_RESET;
//   count above destMax                    -> dest cleared, ERANGE_AND_RESET;
//   overlapping regions                    -> dest cleared, EOVERLAP_AND_RESET.
// Otherwise copies and returns EOK; count 0 copies nothing. "Cleared" means
// destMax bytes of dest set to zero.
SECUREC_API errno_t memcpy_s(void *dest, size_t destMax, const void *src, size_t count);

#ifdef __cplusplus
}
#endif

#endif
