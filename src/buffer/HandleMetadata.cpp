/*
 * Forwards metadata calls to the allocator and turns std::bad_alloc into a return code, or
 * swallows it for the erase; other exceptions pass through.
 */
#include "HandleMetadata.h"

#include <gralloc_priv.h>

#include <new>

namespace Vendor {
namespace Taluvo {

int32_t ReadHandleMetadata(const BufferHandle *handle, unsigned int key, std::vector<uint8_t> &bytes) {
    try {
        return gralloc::GrallocPrivItf::GetMetadata(handle, key, bytes);
    } catch (const std::bad_alloc &) {
        return HANDLE_METADATA_NO_MEMORY;
    }
}

int32_t StoreHandleMetadata(const BufferHandle *handle, unsigned int key, const uint8_t *bytes, size_t size) {
    try {
        // The copy is made inside the try block because it can itself run out of memory. Size 0
        // yields an empty value, which is still stored.
        const std::vector<uint8_t> value(bytes, bytes + size);
        return gralloc::GrallocPrivItf::SetMetadata(handle, key, value);
    } catch (const std::bad_alloc &) {
        return HANDLE_METADATA_NO_MEMORY;
    }
}

void EraseHandleMetadata(const BufferHandle *handle, unsigned int key) {
    try {
        (void)gralloc::GrallocPrivItf::EraseMetadataKey(handle, key);
    } catch (const std::bad_alloc &) {
        // Like any other failure of the erase, not examined.
    }
}

}  // namespace Taluvo
}  // namespace Vendor
