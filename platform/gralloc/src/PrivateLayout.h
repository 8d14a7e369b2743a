// How the allocator recognises a record laid out as its private handle, and
// the options record it derives from such a record's head.
#ifndef GRALLOC_STANDIN_PRIVATE_LAYOUT_H
#define GRALLOC_STANDIN_PRIVATE_LAYOUT_H

#include <gralloc_priv.h>

namespace gralloc_standin {

bool HasPrivateLayout(const BufferHandle *handle);

// Made by the test kit, or laid out as the allocator's private handle.
bool IsPrivate(const BufferHandle *handle);

// The options record of a handle recognised by its layout, from its head.
gralloc::BufferOptions DerivedOptions(const BufferHandle &handle);

}  // namespace gralloc_standin

#endif
