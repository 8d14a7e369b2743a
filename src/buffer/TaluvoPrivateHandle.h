// The record behind a codec buffer's BufferHandle: the platform BufferHandle
// followed by one reserved descriptor and 57 reserved integers, laid out as the
// platform allocator's private handle. This library fills the private words
// with fixed values and copies of the geometry; the allocator and the common
// library interpret them. Words this library has no value for are zero.
#ifndef TALUVO_PRIVATE_HANDLE_H
#define TALUVO_PRIVATE_HANDLE_H

#include <buffer_handle.h>

#include <cstddef>
#include <cstdint>

namespace Vendor {
namespace Taluvo {

inline constexpr uint32_t TALUVO_PRIVATE_HANDLE_MAGIC = 0x03141592u;
inline constexpr uint32_t TALUVO_PRIVATE_HANDLE_FDS = 1;
inline constexpr uint32_t TALUVO_PRIVATE_HANDLE_INTS = 57;

struct TaluvoPrivateHandle {
    // The BufferHandle head.
    int32_t fd;
    int32_t width;
    int32_t stride;
    int32_t height;
    int32_t size;
    int32_t format;
    uint64_t usage;
    uint64_t virAddr;
    uint64_t phyAddr;
    uint32_t reserveFds;
    uint32_t reserveInts;
    // The reserved descriptor and integers.
    int32_t reservedFd;
    int32_t stride3C;
    uint32_t spare40[2];  // no value of this library's: zero
    uint64_t zero48;
    uint32_t zero50;
    int32_t stride54;
    int32_t stride58;
    uint32_t lumaSize5C;  // height x stride
    uint32_t lumaSize60;
    uint32_t one64;
    uint64_t privateWord64;  // from the common library's buffer object
    uint32_t magic;
    uint32_t zero74;
    uint32_t zero78;
    uint32_t privateWord32;  // from the common library's buffer object
    uint32_t size80;
    int32_t minusOne84;
    uint32_t zeroTail[37];  // 0x88 to 0x11B
    uint32_t spare11C;      // no value of this library's: zero
};

static_assert(sizeof(TaluvoPrivateHandle) == 288, "private handle is 288 bytes");
static_assert(sizeof(BufferHandle) == offsetof(TaluvoPrivateHandle, reservedFd), "head is a BufferHandle");
static_assert(offsetof(TaluvoPrivateHandle, fd) == offsetof(BufferHandle, fd));
static_assert(offsetof(TaluvoPrivateHandle, width) == offsetof(BufferHandle, width));
static_assert(offsetof(TaluvoPrivateHandle, stride) == offsetof(BufferHandle, stride));
static_assert(offsetof(TaluvoPrivateHandle, height) == offsetof(BufferHandle, height));
static_assert(offsetof(TaluvoPrivateHandle, size) == offsetof(BufferHandle, size));
static_assert(offsetof(TaluvoPrivateHandle, format) == offsetof(BufferHandle, format));
static_assert(offsetof(TaluvoPrivateHandle, usage) == offsetof(BufferHandle, usage));
static_assert(offsetof(TaluvoPrivateHandle, virAddr) == offsetof(BufferHandle, virAddr));
static_assert(offsetof(TaluvoPrivateHandle, phyAddr) == offsetof(BufferHandle, phyAddr));
static_assert(offsetof(TaluvoPrivateHandle, reserveFds) == offsetof(BufferHandle, reserveFds));
static_assert(offsetof(TaluvoPrivateHandle, reserveInts) == offsetof(BufferHandle, reserveInts));
// Every row of the allocator's table.
static_assert(offsetof(TaluvoPrivateHandle, fd) == 0x00);
static_assert(offsetof(TaluvoPrivateHandle, width) == 0x04);
static_assert(offsetof(TaluvoPrivateHandle, stride) == 0x08);
static_assert(offsetof(TaluvoPrivateHandle, height) == 0x0C);
static_assert(offsetof(TaluvoPrivateHandle, size) == 0x10);
static_assert(offsetof(TaluvoPrivateHandle, format) == 0x14);
static_assert(offsetof(TaluvoPrivateHandle, usage) == 0x18);
static_assert(offsetof(TaluvoPrivateHandle, virAddr) == 0x20);
static_assert(offsetof(TaluvoPrivateHandle, phyAddr) == 0x28);
static_assert(offsetof(TaluvoPrivateHandle, reserveFds) == 0x30);
static_assert(offsetof(TaluvoPrivateHandle, reserveInts) == 0x34);
static_assert(offsetof(TaluvoPrivateHandle, reservedFd) == 0x38);
static_assert(offsetof(TaluvoPrivateHandle, stride3C) == 0x3C);
static_assert(offsetof(TaluvoPrivateHandle, spare40) == 0x40);
static_assert(offsetof(TaluvoPrivateHandle, zero48) == 0x48);
static_assert(offsetof(TaluvoPrivateHandle, zero50) == 0x50);
static_assert(offsetof(TaluvoPrivateHandle, stride54) == 0x54);
static_assert(offsetof(TaluvoPrivateHandle, stride58) == 0x58);
static_assert(offsetof(TaluvoPrivateHandle, lumaSize5C) == 0x5C);
static_assert(offsetof(TaluvoPrivateHandle, lumaSize60) == 0x60);
static_assert(offsetof(TaluvoPrivateHandle, one64) == 0x64);
static_assert(offsetof(TaluvoPrivateHandle, privateWord64) == 0x68);
static_assert(offsetof(TaluvoPrivateHandle, magic) == 0x70);
static_assert(offsetof(TaluvoPrivateHandle, zero74) == 0x74);
static_assert(offsetof(TaluvoPrivateHandle, zero78) == 0x78);
static_assert(offsetof(TaluvoPrivateHandle, privateWord32) == 0x7C);
static_assert(offsetof(TaluvoPrivateHandle, size80) == 0x80);
static_assert(offsetof(TaluvoPrivateHandle, minusOne84) == 0x84);
static_assert(offsetof(TaluvoPrivateHandle, zeroTail) == 0x88);
static_assert(offsetof(TaluvoPrivateHandle, spare11C) == 0x11C);

}  // namespace Taluvo
}  // namespace Vendor

#endif
