// The calls of the allocator's interface, as the test kit's call log names them.
#ifndef GRALLOC_STANDIN_GRALLOC_CALL_H
#define GRALLOC_STANDIN_GRALLOC_CALL_H

namespace gralloc_standin {

enum class Call {
    IS_PRIV_HANDLE,
    CONSTRUCT,
    DESTRUCT,
    GET_BUFFER_OPTIONS,
    DUMP_PRIV_HANDLE,
    GET_METADATA,
    SET_METADATA,
    ERASE_METADATA_KEY,
    ATTR_BUFFER_READ,
};

}  // namespace gralloc_standin

#endif
