/*
 * Recognises private handles and builds an options record from a handle's head fields. A handle
 * counts as private either because the KitOptions hook knows it or because its reserve counts and
 * magic word match. The compile-time checks tie both jobs to fixed byte offsets, so a changed
 * struct stops the build instead of being misread.
 */
#include "PrivateLayout.h"

#include "TestHooks.h"

#include <cstddef>
#include <cstring>

namespace gralloc_standin {

namespace {

// Reserved word that holds the magic number of a private handle.
constexpr size_t MAGIC_RESERVE_INDEX =
    (gralloc::PRIV_HANDLE_MAGIC_OFFSET - sizeof(BufferHandle)) / sizeof(int32_t);

static_assert(offsetof(BufferHandle, fd) == 0x00);
static_assert(offsetof(BufferHandle, width) == 0x04);
static_assert(offsetof(BufferHandle, stride) == 0x08);
static_assert(offsetof(BufferHandle, height) == 0x0C);
static_assert(offsetof(BufferHandle, size) == 0x10);
static_assert(offsetof(BufferHandle, format) == 0x14);
static_assert(offsetof(BufferHandle, reserveFds) == 0x30);
static_assert(offsetof(BufferHandle, reserveInts) == 0x34);
static_assert(offsetof(BufferHandle, reserve) == 0x38);
static_assert(sizeof(BufferHandle) == 0x38);
// The head takes 56 bytes and 14 words of 4 bytes follow, which puts the magic number at byte 112
// of the record.
static_assert(MAGIC_RESERVE_INDEX == 14);
static_assert(gralloc::PRIV_HANDLE_SIZE == 288);

// Where a derived options record carries each fact of the handle.
constexpr size_t OPT_FORMAT = 0x10;
constexpr size_t OPT_WIDTH = 0x18;
constexpr size_t OPT_HEIGHT = 0x1C;
constexpr size_t OPT_STRIDE = 0x28;
constexpr size_t OPT_SIZE = 0x30;
constexpr size_t OPT_IOVA_SIZE = 0xC0;

// The type of value decides how many bytes are written, so callers cast to the exact field width.
// The offset isn't range-checked.
template <typename Word>
void Put(gralloc::BufferOptions &options, size_t offset, Word value) {
    std::memcpy(options.bytes + offset, &value, sizeof value);
}

}  // namespace

bool HasPrivateLayout(const BufferHandle *handle) {
    // The counts are compared first, so the magic word is read only from a record that claims the
    // expected reserve area. The handle must not be null.
    return handle->reserveFds == gralloc::PRIV_HANDLE_RESERVE_FDS &&
           handle->reserveInts == gralloc::PRIV_HANDLE_RESERVE_INTS &&
           static_cast<uint32_t>(handle->reserve[MAGIC_RESERVE_INDEX]) == gralloc::PRIV_HANDLE_MAGIC;
}

bool IsPrivate(const BufferHandle *handle) {
    // The hook comes before the layout test because a kit handle is a bare head without reserve
    // words.
    return handle != nullptr && (KitOptions(handle) || HasPrivateLayout(handle));
}

gralloc::BufferOptions DerivedOptions(const BufferHandle &handle) {
    // Going through 32 bits makes the 64-bit field zero-extended: 0x80000000 is stored as
    // 0x0000000080000000, not sign-extended.
    const auto size = static_cast<uint32_t>(handle.size);
    gralloc::BufferOptions options{};
    Put(options, OPT_FORMAT, static_cast<uint32_t>(handle.format));
    Put(options, OPT_WIDTH, static_cast<uint32_t>(handle.width));
    Put(options, OPT_HEIGHT, static_cast<uint32_t>(handle.height));
    Put(options, OPT_STRIDE, static_cast<uint32_t>(handle.stride));
    Put(options, OPT_SIZE, uint64_t{size});
    Put(options, OPT_IOVA_SIZE, size);
    return options;
}

}  // namespace gralloc_standin
