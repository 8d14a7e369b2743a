// Stand-in of the platform's private graphic allocator interface, for builds
// off the device (libgralloc_priv.z.so).
//
// A handle counts as private when the stand-in made it (see the test kit) or
// when it is laid out as the allocator's private handle: a BufferHandle with
// one reserved descriptor and 57 reserved integers whose word at byte 0x70 is
// PRIV_HANDLE_MAGIC. The buffer-options record of such a handle is derived
// from its head; see GrallocPrivItf::getBufferOptions.
#ifndef GRALLOC_PRIV_H
#define GRALLOC_PRIV_H

#include <buffer_handle.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#define GRALLOC_STANDIN_EXPORT __attribute__((visibility("default")))

namespace gralloc {

constexpr uint32_t PRIV_HANDLE_MAGIC = 0x03141592u;
constexpr uint32_t PRIV_HANDLE_RESERVE_FDS = 1;
constexpr uint32_t PRIV_HANDLE_RESERVE_INTS = 57;
constexpr size_t PRIV_HANDLE_MAGIC_OFFSET = 0x70;
constexpr size_t PRIV_HANDLE_SIZE =
    sizeof(BufferHandle) + (PRIV_HANDLE_RESERVE_FDS + PRIV_HANDLE_RESERVE_INTS) * 4;

// The allocator's description of a buffer: little-endian words at fixed byte
// offsets, read by offset.
constexpr size_t BUFFER_OPTIONS_SIZE = 0xC8;
struct BufferOptions {
    alignas(8) unsigned char bytes[BUFFER_OPTIONS_SIZE];
};

// Answers of the stand-in when it has nothing to give.
constexpr int32_t GRALLOC_ERR_NOT_PRIV_HANDLE = -1;  // null or not a private handle
constexpr int32_t GRALLOC_ERR_NO_KEY = -2;           // no metadata under the key
constexpr int32_t GRALLOC_ERR_NO_ATTR = -3;          // the attribute has no value

class GRALLOC_STANDIN_EXPORT GrallocPrivItf {
public:
    // Takes a copy of the handle's options record (all zero for a handle that
    // is not private).
    explicit GrallocPrivItf(BufferHandle *handle);
    ~GrallocPrivItf();
    GrallocPrivItf(const GrallocPrivItf &) = delete;
    GrallocPrivItf &operator=(const GrallocPrivItf &) = delete;

    // Valid while this object lives. For a handle recognised by its layout:
    // 0x10 format, 0x18 width, 0x1C height, 0x28 stride, 0x30 (64-bit) and
    // 0xC0 size; every other word zero.
    const BufferOptions *getBufferOptions() const;

    // Null gives false. Otherwise reads the 0x38-byte head of the record and,
    // only when it declares 1 reserved descriptor and 57 reserved integers, the
    // word at 0x70; so any pointer to a readable BufferHandle head is safe.
    static bool IsPrivHandle(BufferHandle *handle);
    // One line describing the handle on stderr.
    static void DumpPrivHandle(BufferHandle *handle);

    // Metadata of a private handle, a byte string per key. value receives
    // exactly the stored bytes; returns 0 or a GRALLOC_ERR_* code.
    static int32_t GetMetadata(const BufferHandle *handle, unsigned int key, std::vector<uint8_t> &value);
    static int32_t SetMetadata(const BufferHandle *handle, unsigned int key,
                               const std::vector<uint8_t> &value);
    // 0 also when the key was absent.
    static int32_t EraseMetadataKey(const BufferHandle *handle, unsigned int key);

    // Writes the attribute's value into *value and returns 0; when the
    // attribute has no value, returns GRALLOC_ERR_NO_ATTR and leaves *value.
    static int32_t AttrBufferRead(BufferHandle *handle, unsigned int attr, int *value);

private:
    BufferHandle *mHandle;
    BufferOptions mOptions;
};

}  // namespace gralloc

#endif
