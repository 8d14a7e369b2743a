// A record of the test's own, laid out as the allocator's private handle: the
// 288 bytes the allocator recognises by their counts and magic number.
#ifndef TALUVO_TEST_PRIVATE_HANDLE_RECORD_H
#define TALUVO_TEST_PRIVATE_HANDLE_RECORD_H

#include <gralloc_priv.h>

#include <cstring>

namespace TaluvoTest {

struct PrivateHandleRecord {
    alignas(8) unsigned char bytes[gralloc::PRIV_HANDLE_SIZE] = {};

    explicit PrivateHandleRecord(int fd = -1, int width = 1920) { Lay(fd, width); }

    // Lays the record out anew, as a new buffer placed at the same address.
    void Lay(int fd, int width = 1920) {
        std::memset(bytes, 0, sizeof bytes);
        Head().fd = fd;
        Head().width = width;
        Head().stride = 2048;
        Head().height = 1080;
        Head().size = 3317760;
        Head().format = 24;
        Head().reserveFds = gralloc::PRIV_HANDLE_RESERVE_FDS;
        Head().reserveInts = gralloc::PRIV_HANDLE_RESERVE_INTS;
        Put32(gralloc::PRIV_HANDLE_MAGIC_OFFSET, gralloc::PRIV_HANDLE_MAGIC);
    }

    BufferHandle &Head() { return *Get(); }
    BufferHandle *Get() { return reinterpret_cast<BufferHandle *>(bytes); }
    void Put32(size_t offset, uint32_t value) { std::memcpy(bytes + offset, &value, sizeof value); }
};

}  // namespace TaluvoTest

#endif
