// Reading codec headers: bits most significant first, as the VP9 and AV1
// headers store them, and AV1's LEB128 sizes. Every read is bounds-checked.
#ifndef TALUVO_IVF_INFO_BIT_READER_H
#define TALUVO_IVF_INFO_BIT_READER_H

#include <cstddef>
#include <cstdint>

namespace IvfInfo {

// Bits of a byte range, most significant first; reads past the end give 0
// and mark the reader as overrun.
class BitReader {
public:
    BitReader(const unsigned char *bytes, size_t size) : mBytes(bytes), mSize(size) {}
    unsigned Bit() {
        if (mAt >= mSize * 8) {
            mOverrun = true;
            return 0;
        }
        const unsigned bit = (static_cast<unsigned>(mBytes[mAt / 8]) >> (7 - mAt % 8)) & 1u;
        ++mAt;
        return bit;
    }
    // An unsigned value of count bits (at most 32).
    uint32_t Bits(unsigned count) {
        uint32_t value = 0;
        for (unsigned i = 0; i < count; ++i) {
            value = (value << 1) | Bit();
        }
        return value;
    }
    bool Overrun() const { return mOverrun; }

private:
    const unsigned char *mBytes;
    size_t mSize;
    size_t mAt = 0;
    bool mOverrun = false;
};

// An unsigned LEB128 value of up to 8 bytes and at most 2^32 - 1, at at;
// false when it runs past the end or is larger.
inline bool ReadLeb128(const unsigned char *bytes, size_t size, size_t &at, uint64_t &value) {
    value = 0;
    for (unsigned i = 0; i < 8; ++i) {
        if (at >= size) {
            return false;
        }
        const unsigned char byte = bytes[at++];
        value |= uint64_t{byte & 0x7Fu} << (7 * i);
        if ((byte & 0x80u) == 0) {
            return value <= UINT32_MAX;
        }
    }
    return false;
}

}  // namespace IvfInfo

#endif
