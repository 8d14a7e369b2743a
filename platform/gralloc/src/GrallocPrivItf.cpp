/*
 * Answers the allocator's private calls off the device. Every entry point first notes its call, so
 * refused calls are noted as well. The metadata and attribute calls then turn away handles that
 * are not private, and reads and writes of metadata consult an injected answer before they reach
 * the store. An object copies its handle's options once, on construction, and getBufferOptions
 * hands out that copy.
 */
#include <gralloc_priv.h>

#include <cstdio>
#include <stdexcept>
#include <utility>

#include "MetadataStore.h"
#include "PrivateLayout.h"
#include "TestHooks.h"

namespace gralloc {

using gralloc_standin::Call;
using gralloc_standin::InjectedAnswer;
using gralloc_standin::IsPrivate;
using gralloc_standin::KitOptions;
using gralloc_standin::NoteCall;

GrallocPrivItf::GrallocPrivItf(BufferHandle *handle) : mHandle(handle), mOptions{} {
    NoteCall(Call::CONSTRUCT, handle);
    if (handle == nullptr) {
        return;
    }
    // Options given through the kit win over the handle's layout; a handle with neither keeps the
    // zeroed record.
    if (const auto kitOptions = KitOptions(handle)) {
        mOptions = *kitOptions;
    } else if (gralloc_standin::HasPrivateLayout(handle)) {
        mOptions = gralloc_standin::DerivedOptions(*handle);
    }
}

GrallocPrivItf::~GrallocPrivItf() {
    NoteCall(Call::DESTRUCT, mHandle);
}

const BufferOptions *GrallocPrivItf::getBufferOptions() const {
    NoteCall(Call::GET_BUFFER_OPTIONS, mHandle);
    // Only the presence of an answer counts here; its value is not used.
    if (InjectedAnswer(Call::GET_BUFFER_OPTIONS, mHandle)) {
        throw std::runtime_error("injected failure of getBufferOptions");
    }
    return &mOptions;
}

bool GrallocPrivItf::IsPrivHandle(BufferHandle *handle) {
    NoteCall(Call::IS_PRIV_HANDLE, handle);
    return IsPrivate(handle);
}

void GrallocPrivItf::DumpPrivHandle(BufferHandle *handle) {
    NoteCall(Call::DUMP_PRIV_HANDLE, handle);
    // IsPrivate is asked directly, as IsPrivHandle would note a second call.
    if (!IsPrivate(handle)) {
        std::fprintf(stderr, "gralloc: %p is not a private handle\n", static_cast<void *>(handle));
        return;
    }
    std::fprintf(stderr, "gralloc: private handle %p fd %d width %d stride %d height %d size %d format %d\n",
                 static_cast<void *>(handle), handle->fd, handle->width, handle->stride, handle->height,
                 handle->size, handle->format);
}

int32_t GrallocPrivItf::GetMetadata(const BufferHandle *handle, unsigned int key,
                                    std::vector<uint8_t> &value) {
    NoteCall(Call::GET_METADATA, handle, key);
    if (!IsPrivate(handle)) {
        return GRALLOC_ERR_NOT_PRIV_HANDLE;
    }
    // Returned before the store is searched, so value stays untouched even when bytes are stored
    // under the key.
    if (const auto answer = InjectedAnswer(Call::GET_METADATA, handle, key)) {
        return *answer;
    }
    auto bytes = gralloc_standin::FindMetadata(handle, key);
    if (!bytes) {
        return GRALLOC_ERR_NO_KEY;
    }
    // Replaces contents and length: a 16-byte vector ends up with 4 bytes when 4 are stored. An
    // empty stored string also succeeds, unlike a missing key.
    value = std::move(*bytes);
    return 0;
}

int32_t GrallocPrivItf::SetMetadata(const BufferHandle *handle, unsigned int key,
                                    const std::vector<uint8_t> &value) {
    NoteCall(Call::SET_METADATA, handle, key);
    if (!IsPrivate(handle)) {
        return GRALLOC_ERR_NOT_PRIV_HANDLE;
    }
    // A refused write leaves any earlier bytes under the key as they were.
    if (const auto answer = InjectedAnswer(Call::SET_METADATA, handle, key)) {
        return *answer;
    }
    gralloc_standin::StoreMetadata(handle, key, value);
    return 0;
}

int32_t GrallocPrivItf::EraseMetadataKey(const BufferHandle *handle, unsigned int key) {
    NoteCall(Call::ERASE_METADATA_KEY, handle, key);
    if (!IsPrivate(handle)) {
        return GRALLOC_ERR_NOT_PRIV_HANDLE;
    }
    gralloc_standin::EraseMetadata(handle, key);
    return 0;
}

int32_t GrallocPrivItf::AttrBufferRead(BufferHandle *handle, unsigned int attr, int *value) {
    NoteCall(Call::ATTR_BUFFER_READ, handle, attr);
    if (!IsPrivate(handle)) {
        return GRALLOC_ERR_NOT_PRIV_HANDLE;
    }
    const auto attribute = gralloc_standin::AttributeValue(handle, attr);
    // A null value gets the same code as a missing attribute.
    if (value == nullptr || !attribute) {
        return GRALLOC_ERR_NO_ATTR;
    }
    *value = *attribute;
    return 0;
}

}  // namespace gralloc
