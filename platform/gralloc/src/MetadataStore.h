// The metadata of buffers, a byte string per key, kept as the allocator keeps
// it: with the buffer, not with the record that describes it.
//
// A buffer is known by the memory object behind its handle's descriptor (the
// device and inode of the open file), so two handles of one buffer share its
// metadata, and a record later placed at a released record's address starts
// without any. A record whose descriptor is no open file is known by its
// address and its head instead: it keeps its metadata for as long as it is
// used, and loses it when a record with another head appears there.
//
// Nothing grows per call: a buffer's entry goes when its last key is erased,
// when it is forgotten, or once its descriptor no longer names it (checked
// whenever an entry is made). An entry of a record without a descriptor stays
// until its address is reused or it is forgotten: the allocator cannot see such
// a record released.
#ifndef GRALLOC_STANDIN_METADATA_STORE_H
#define GRALLOC_STANDIN_METADATA_STORE_H

#include <buffer_handle.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace gralloc_standin {

std::optional<std::vector<uint8_t>> FindMetadata(const BufferHandle *handle, unsigned int key);
void StoreMetadata(const BufferHandle *handle, unsigned int key, const std::vector<uint8_t> &value);
void EraseMetadata(const BufferHandle *handle, unsigned int key);
// Drops every key of the handle's buffer.
void ForgetMetadata(const BufferHandle *handle);

}  // namespace gralloc_standin

#endif
