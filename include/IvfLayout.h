// The byte layout of an IVF stream file, as StreamFileHeaderParser reads it and
// StreamFileWriter writes it: a 32-byte file header, then per frame a 12-byte
// frame header followed by the payload. Every field is little-endian. Tools
// that read the fields the reader skips take the offsets from here.
#ifndef TALUVO_IVF_LAYOUT_H
#define TALUVO_IVF_LAYOUT_H

#include <cstddef>
#include <cstdint>

namespace Vendor {
namespace Taluvo {

// The four characters at the start of an IVF file.
inline constexpr char IVF_SIGNATURE[4] = {'D', 'K', 'I', 'F'};
// The only version the reader accepts without an error line.
inline constexpr uint16_t IVF_VERSION = 0;
// Size of the file header; the reader always takes the header as this long.
inline constexpr size_t IVF_FILE_HEADER_SIZE = 32;
// Size of each frame header.
inline constexpr size_t IVF_FRAME_HEADER_SIZE = 12;
// The largest payload size the reader passes on (it reads the size as signed).
inline constexpr uint32_t IVF_MAX_FRAME_SIZE = 0x7FFFFFFFu;

// File header fields: signature (4 bytes), version (2), header size (2), codec
// FourCC (4), width and height in pixels (2 each), time base denominator (4)
// and numerator (4), frame count (4); bytes 28 to 31 are reserved (zero).
inline constexpr size_t IVF_SIGNATURE_OFFSET = 0;
// Offset of the 16-bit version.
inline constexpr size_t IVF_VERSION_OFFSET = 4;
// Offset of the 16-bit header size.
inline constexpr size_t IVF_HEADER_SIZE_OFFSET = 6;
// Offset of the four FourCC bytes.
inline constexpr size_t IVF_FOURCC_OFFSET = 8;
// Offset of the 16-bit width.
inline constexpr size_t IVF_WIDTH_OFFSET = 12;
// Offset of the 16-bit height.
inline constexpr size_t IVF_HEIGHT_OFFSET = 14;
// Offset of the 32-bit time base denominator (the rate: ticks per second).
inline constexpr size_t IVF_TIMEBASE_DEN_OFFSET = 16;
// Offset of the 32-bit time base numerator (the scale).
inline constexpr size_t IVF_TIMEBASE_NUM_OFFSET = 20;
// Offset of the 32-bit frame count.
inline constexpr size_t IVF_FRAME_COUNT_OFFSET = 24;

// Frame header fields: payload size (4 bytes), presentation timestamp (8), in
// time base units.
inline constexpr size_t IVF_FRAME_SIZE_OFFSET = 0;
// Offset of the 64-bit timestamp in a frame header.
inline constexpr size_t IVF_FRAME_TIMESTAMP_OFFSET = 4;

}  // namespace Taluvo
}  // namespace Vendor

#endif
