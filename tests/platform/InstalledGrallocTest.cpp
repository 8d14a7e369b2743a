// The installed allocator stand-in, as the library meets it without the test
// kit: metadata stays with the buffer it was set on, and nothing it keeps
// grows with the number of calls.
#include <gralloc_priv.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "AllocHooks.h"
#include "GraBufferProcessor.h"
#include "PrivateHandleRecord.h"

using namespace Vendor::Taluvo;
using TaluvoTest::PrivateHandleRecord;

namespace {

// A memory object of its own, as the allocator gives every buffer.
class MemoryObject {
public:
    MemoryObject() : mFd(memfd_create("taluvo-test-buffer", MFD_CLOEXEC)) {}
    ~MemoryObject() { Close(); }
    MemoryObject(const MemoryObject &) = delete;
    MemoryObject &operator=(const MemoryObject &) = delete;

    int Fd() const { return mFd; }
    void Close() {
        if (mFd >= 0) {
            close(mFd);
            mFd = -1;
        }
    }

private:
    int mFd;
};

HdrDynMetaData VividBlock() {
    HdrDynMetaData block{};
    block.valid = 1;
    block.hdrType = HDR_TYPE_VIVID;
    block.metaDataSize = 8;
    block.metaData[5] = 0xAB;
    return block;
}

// Whether the handle carries the dynamic metadata of VividBlock.
bool CarriesVividBlock(BufferHandle *handle) {
    HdrStaticMetaData staticMeta{};
    HdrDynMetaData read{};
    GraBufferProcessor::GetHdrColorMetaData(handle, staticMeta, read);
    return read.valid == 1 && read.metaDataSize == 3 && read.metaData[0] == 0xAB;
}

bool AttachVividBlock(BufferHandle *handle) {
    return GraBufferProcessor::SetHdrInfoToHandle(handle, VividBlock()) == 0;
}

TEST(InstalledGrallocTest, MetadataStaysWithTheBufferNotWithTheRecordAddress) {
    PrivateHandleRecord record;
    auto first = std::make_unique<MemoryObject>();
    ASSERT_GE(first->Fd(), 0);
    record.Lay(first->Fd());
    ASSERT_TRUE(AttachVividBlock(record.Get()));
    EXPECT_TRUE(CarriesVividBlock(record.Get()));

    // Another handle of the same buffer sees the same metadata.
    const int otherFd = dup(first->Fd());
    ASSERT_GE(otherFd, 0);
    PrivateHandleRecord other(otherFd);
    EXPECT_TRUE(CarriesVividBlock(other.Get()));
    close(otherFd);

    // The buffer released, a new one laid out in the same record, most likely
    // under the same descriptor number: it starts without metadata.
    const int releasedFd = first->Fd();
    first.reset();
    MemoryObject second;
    ASSERT_GE(second.Fd(), 0);
    record.Lay(second.Fd());
    EXPECT_FALSE(CarriesVividBlock(record.Get())) << "descriptor " << releasedFd << " then " << second.Fd();
}

// Simple test libraries give records a descriptor that is no open file; such
// a record is known by its address and head.
TEST(InstalledGrallocTest, RecordWithoutOpenDescriptorKeepsItsMetadataWhileItLives) {
    const int notOpen[] = {-1, 0x7FFFFFF0};
    for (const int fd : notOpen) {
        SCOPED_TRACE(fd);
        PrivateHandleRecord record(fd);
        ASSERT_TRUE(AttachVividBlock(record.Get()));
        // Other buffers come and go meanwhile.
        for (int i = 0; i < 8; ++i) {
            MemoryObject buffer;
            PrivateHandleRecord passing(buffer.Fd());
            ASSERT_TRUE(AttachVividBlock(passing.Get()));
        }
        EXPECT_TRUE(CarriesVividBlock(record.Get()));

        // Another record at the same address, with a head of its own.
        record.Lay(fd, 1280);
        EXPECT_FALSE(CarriesVividBlock(record.Get()));
    }
}

// Every allocation the allocator keeps, counted in bytes: a million calls of
// the interface leave as much held as before.
TEST(InstalledGrallocTest, MemoryStaysFlatOverAMillionCalls) {
    constexpr int GET_WIDTH_CALLS = 250000;  // four interface calls each
    constexpr int BUFFERS = 1000;
    PrivateHandleRecord record;
    const auto calls = [&] {
        for (int i = 0; i < GET_WIDTH_CALLS; ++i) {
            ASSERT_EQ(GraBufferProcessor::GetWidth(record.Get()), 1920u);
        }
        for (int i = 0; i < BUFFERS; ++i) {
            MemoryObject buffer;
            PrivateHandleRecord laidOut(buffer.Fd());
            ASSERT_TRUE(AttachVividBlock(laidOut.Get()));
            ASSERT_TRUE(CarriesVividBlock(laidOut.Get()));
        }
    };
    calls();  // what is made once, on first use, is made now
    const size_t before = TaluvoTest::LiveAllocatedBytes();
    calls();
    const size_t after = TaluvoTest::LiveAllocatedBytes();
    EXPECT_LE(after, before + 4096) << "held before " << before << ", after " << after;
}

}  // namespace
