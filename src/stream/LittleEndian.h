// Little-endian fields of the IVF headers, read from and written to bytes,
// whatever the host's byte order.
#ifndef TALUVO_STREAM_LITTLE_ENDIAN_H
#define TALUVO_STREAM_LITTLE_ENDIAN_H

#include <cstddef>
#include <cstdint>

namespace Vendor {
namespace Taluvo {

template <typename T>
T LoadLittleEndian(const unsigned char *bytes) {
    T value = 0;
    for (size_t i = sizeof(T); i > 0; --i) {
        value = static_cast<T>((value << 8) | bytes[i - 1]);
    }
    return value;
}

template <typename T>
void StoreLittleEndian(unsigned char *bytes, T value) {
    for (size_t i = 0; i < sizeof(T); ++i) {
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

}  // namespace Taluvo
}  // namespace Vendor

#endif
