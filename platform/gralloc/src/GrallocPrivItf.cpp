#include <gralloc_priv.h>

#include <cstdio>
#include <stdexcept>

#include "StandinState.h"

namespace gralloc {

using gralloc_standin::Call;
using gralloc_standin::HandleState;
using gralloc_standin::IsPrivate;
using gralloc_standin::RecordCall;
using gralloc_standin::StandinState;
using gralloc_standin::WithState;

GrallocPrivItf::GrallocPrivItf(BufferHandle *handle) : mHandle(handle), mOptions{} {
    RecordCall(Call::CONSTRUCT, handle);
    if (!IsPrivate(handle)) {
        return;
    }
    const bool fromKit = WithState([&](StandinState &state) {
        const auto found = state.handles.find(handle);
        if (found == state.handles.end() || !found->second.madeByKit) {
            return false;
        }
        mOptions = found->second.options;
        return true;
    });
    if (!fromKit) {
        mOptions = gralloc_standin::DerivedOptions(*handle);
    }
}

GrallocPrivItf::~GrallocPrivItf() {
    RecordCall(Call::DESTRUCT, mHandle);
}

const BufferOptions *GrallocPrivItf::getBufferOptions() const {
    RecordCall(Call::GET_BUFFER_OPTIONS, mHandle);
    const bool fail = WithState([&](StandinState &state) {
        const auto found = state.handles.find(mHandle);
        return found != state.handles.end() && found->second.throwFromOptions;
    });
    if (fail) {
        throw std::runtime_error("injected failure of getBufferOptions");
    }
    return &mOptions;
}

bool GrallocPrivItf::IsPrivHandle(BufferHandle *handle) {
    RecordCall(Call::IS_PRIV_HANDLE, handle);
    return IsPrivate(handle);
}

void GrallocPrivItf::DumpPrivHandle(BufferHandle *handle) {
    RecordCall(Call::DUMP_PRIV_HANDLE, handle);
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
    RecordCall(Call::GET_METADATA, handle, key);
    if (!IsPrivate(handle)) {
        return GRALLOC_ERR_NOT_PRIV_HANDLE;
    }
    return WithState([&](StandinState &state) {
        const auto found = state.handles.find(handle);
        if (found == state.handles.end()) {
            return GRALLOC_ERR_NO_KEY;
        }
        const HandleState &entry = found->second;
        const auto answer = entry.getAnswers.find(key);
        if (answer != entry.getAnswers.end()) {
            return answer->second;
        }
        const auto bytes = entry.metadata.find(key);
        if (bytes == entry.metadata.end()) {
            return GRALLOC_ERR_NO_KEY;
        }
        value = bytes->second;
        return 0;
    });
}

int32_t GrallocPrivItf::SetMetadata(const BufferHandle *handle, unsigned int key,
                                    const std::vector<uint8_t> &value) {
    RecordCall(Call::SET_METADATA, handle, key);
    if (!IsPrivate(handle)) {
        return GRALLOC_ERR_NOT_PRIV_HANDLE;
    }
    return WithState([&](StandinState &state) {
        HandleState &entry = state.handles[handle];
        const auto answer = entry.setAnswers.find(key);
        if (answer != entry.setAnswers.end()) {
            return answer->second;
        }
        entry.metadata[key] = value;
        return 0;
    });
}

int32_t GrallocPrivItf::EraseMetadataKey(const BufferHandle *handle, unsigned int key) {
    RecordCall(Call::ERASE_METADATA_KEY, handle, key);
    if (!IsPrivate(handle)) {
        return GRALLOC_ERR_NOT_PRIV_HANDLE;
    }
    WithState([&](StandinState &state) {
        const auto found = state.handles.find(handle);
        if (found != state.handles.end()) {
            found->second.metadata.erase(key);
        }
    });
    return 0;
}

int32_t GrallocPrivItf::AttrBufferRead(BufferHandle *handle, unsigned int attr, int *value) {
    RecordCall(Call::ATTR_BUFFER_READ, handle, attr);
    if (!IsPrivate(handle)) {
        return GRALLOC_ERR_NOT_PRIV_HANDLE;
    }
    return WithState([&](StandinState &state) {
        const auto found = state.handles.find(handle);
        if (value == nullptr || found == state.handles.end()) {
            return GRALLOC_ERR_NO_ATTR;
        }
        const auto attribute = found->second.attributes.find(attr);
        if (attribute == found->second.attributes.end()) {
            return GRALLOC_ERR_NO_ATTR;
        }
        *value = attribute->second;
        return 0;
    });
}

}  // namespace gralloc
