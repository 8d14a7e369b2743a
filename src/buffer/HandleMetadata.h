// Metadata of graphic buffer handles: the platform's keys and the allocator's
// metadata calls, with running out of memory reported as a failure.
#ifndef TALUVO_HANDLE_METADATA_H
#define TALUVO_HANDLE_METADATA_H

#include <buffer_handle.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vendor {
namespace Taluvo {

constexpr unsigned int META_KEY_HDR_TYPE = 3;     // 32-bit little-endian HDR type
constexpr unsigned int META_KEY_HDR_STATIC = 4;   // one platform HdrStaticMetadata
constexpr unsigned int META_KEY_HDR_DYNAMIC = 5;  // dynamic metadata payload, any length

// The handle's number for HDR Vivid under META_KEY_HDR_TYPE.
constexpr int32_t HDR_META_TYPE_VIVID = 3;

// Answer of these helpers when the bytes could not be allocated.
constexpr int32_t HANDLE_METADATA_NO_MEMORY = -1;

// The handle is passed on unchecked, null included.
int32_t ReadHandleMetadata(const BufferHandle *handle, unsigned int key, std::vector<uint8_t> &bytes);
int32_t StoreHandleMetadata(const BufferHandle *handle, unsigned int key, const uint8_t *bytes, size_t size);
void EraseHandleMetadata(const BufferHandle *handle, unsigned int key);

}  // namespace Taluvo
}  // namespace Vendor

#endif
