// Where the test kit's controls meet the allocator. The installed library
// links NoTestHooks.cpp (the plain allocator: nothing logged, nothing
// injected); the test kit links its own definitions instead.
#ifndef GRALLOC_STANDIN_TEST_HOOKS_H
#define GRALLOC_STANDIN_TEST_HOOKS_H

#include <gralloc_priv.h>
#include <gralloc_standin/GrallocCall.h>

#include <optional>

namespace gralloc_standin {

// Every call of the interface, with the metadata key or attribute (0 for the others).
void NoteCall(Call call, const BufferHandle *handle, unsigned int key = 0);

// The options record of a handle made by the test kit; nullopt for any other.
std::optional<gralloc::BufferOptions> KitOptions(const BufferHandle *handle);

// An answer forced on SET_METADATA or GET_METADATA under key; on
// GET_BUFFER_OPTIONS any answer makes the call throw.
std::optional<int32_t> InjectedAnswer(Call call, const BufferHandle *handle, unsigned int key = 0);

// The value of an attribute, for AttrBufferRead.
std::optional<int> AttributeValue(const BufferHandle *handle, unsigned int attr);

}  // namespace gralloc_standin

#endif
