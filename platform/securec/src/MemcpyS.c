// memcpy_s of the bounds-checking stand-in, in C as the real library is.
#include <stdint.h>
#include <string.h>

#include "securec.h"

// Two regions of count bytes share a byte when their starts lie less than count apart: starts
// 0x100 and 0x108 overlap for count 9 but not for count 8. With count 0 the answer is false even
// for equal pointers.
static int Overlap(const void *dest, const void *src, size_t count) {
    const uintptr_t d = (uintptr_t)dest;
    const uintptr_t s = (uintptr_t)src;
    const uintptr_t distance = d > s ? d - s : s - d;
    return distance < count;
}

errno_t memcpy_s(void *dest, size_t destMax, const void *src, size_t count) {
    if (destMax == 0 || destMax > SECUREC_MEM_MAX_LEN) {
        return SECUREC_ERANGE;
    }
    if (dest == NULL) {
        return SECUREC_EINVAL;
    }
    errno_t result = EOK;
    if (src == NULL) {
        result = EINVAL_AND_RESET;
    } else if (count > destMax) {
        result = ERANGE_AND_RESET;
    } else if (Overlap(dest, src, count)) {
        result = EOVERLAP_AND_RESET;
    }
    if (result != EOK) {
        memset(dest, 0, destMax);
        return result;
    }
    // Count 0 gets this far with a non-null src and still returns EOK.
    if (count != 0) {
        memcpy(dest, src, count);
    }
    return EOK;
}
