// Reading the allocator's buffer-options record: little-endian words at the
// byte offsets below (every target of this library is little-endian).
#ifndef TALUVO_BUFFER_OPTIONS_VIEW_H
#define TALUVO_BUFFER_OPTIONS_VIEW_H

#include <gralloc_priv.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Vendor {
namespace Taluvo {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "options words are read in native order");

// Byte offsets of the options words this library reads. OPT_NN words are
// relayed without interpretation.
enum OptionsOffset : size_t {
    OPT_00 = 0x00,
    OPT_08 = 0x08,  // 64-bit
    OPT_FORMAT = 0x10,
    OPT_WIDTH = 0x18,
    OPT_HEIGHT = 0x1C,
    OPT_28 = 0x28,
    OPT_2C = 0x2C,
    OPT_30 = 0x30,  // 64-bit, only its low half relayed
    OPT_USAGE = 0x38,
    OPT_40 = 0x40,
    OPT_44 = 0x44,
    OPT_48 = 0x48,
    OPT_4C = 0x4C,
    OPT_50 = 0x50,
    OPT_LAYOUT_SELECTOR = 0x58,
    OPT_BC = 0xBC,
    OPT_IOVA_SIZE = 0xC0,
};

// A view of the record that getBufferOptions returns; valid as long as the
// interface object that returned it.
class BufferOptionsView {
public:
    explicit BufferOptionsView(const void *record) : mBytes(static_cast<const unsigned char *>(record)) {}

    uint32_t Word32(size_t offset) const { return Read<uint32_t>(offset); }
    uint64_t Word64(size_t offset) const { return Read<uint64_t>(offset); }

private:
    template <typename T>
    T Read(size_t offset) const {
        T value;
        std::memcpy(&value, mBytes + offset, sizeof value);
        return value;
    }

    const unsigned char *mBytes;
};

// Makes the temporary interface object over a private handle, hands its options
// to fn and destroys the object on every way out of fn.
template <typename Fn>
auto WithBufferOptions(BufferHandle *handle, Fn fn) {
    gralloc::GrallocPrivItf itf(handle);
    return fn(BufferOptionsView(itf.getBufferOptions()));
}

}  // namespace Taluvo
}  // namespace Vendor

#endif
