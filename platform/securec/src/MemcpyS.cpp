/*
 * Copies memory only after capacity, pointers, length and overlap have been checked in that order,
 * and reports the first check that fails.
 */
#include "securec.h"

#include <cstdint>
#include <cstring>

namespace {

bool Overlap(const void *dest, const void *src, size_t count) {
    const auto d = reinterpret_cast<uintptr_t>(dest);
    const auto s = reinterpret_cast<uintptr_t>(src);
    const uintptr_t distance = d > s ? d - s : s - d;
    return distance < count;
}

}  // namespace

extern "C" errno_t memcpy_s(void *dest, size_t destMax, const void *src, size_t count) {
    if (destMax == 0 || destMax > SECUREC_MEM_MAX_LEN) {
        return SECUREC_ERANGE;
    }
    if (dest == nullptr) {
        return SECUREC_EINVAL;
    }
    errno_t result = EOK;
    if (src == nullptr) {
        result = EINVAL_AND_RESET;
    } else if (count > destMax) {
        result = ERANGE_AND_RESET;
    } else if (Overlap(dest, src, count)) {
        result = EOVERLAP_AND_RESET;
    }
    // These failures are found only after dest and destMax have passed their own checks. The wipe
    // covers destMax bytes, not count, so it stays within the stated capacity even when count is
    // larger.
    if (result != EOK) {
        std::memset(dest, 0, destMax);
        return result;
    }
    if (count != 0) {
        std::memcpy(dest, src, count);
    }
    return EOK;
}
