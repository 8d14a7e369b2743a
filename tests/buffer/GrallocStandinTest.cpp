// The allocator stand-in's recognition of records laid out as private handles,
// which codec buffer handles rely on, and its metadata store.
#include <gralloc_priv.h>
#include <gralloc_standin/GrallocTestKit.h>
#include <gtest/gtest.h>

#include "GraBufferProcessor.h"
#include "PrivateHandleRecord.h"

using namespace Vendor::Taluvo;
using gralloc::GrallocPrivItf;
using gralloc_standin::OptionsRecord;

namespace {

// A laid-out record whose controls and metadata go with it.
struct LaidOutHandle : TaluvoTest::PrivateHandleRecord {
    // A derived destructor body runs before its base is destroyed, so Get() still returns the live
    // record here.
    ~LaidOutHandle() { gralloc_standin::ForgetHandle(Get()); }
};

TEST(GrallocStandinTest, RecognisesPrivateLayoutByCountsAndMagic) {
    LaidOutHandle handle;
    EXPECT_TRUE(GrallocPrivItf::IsPrivHandle(handle.Get()));
    EXPECT_FALSE(GrallocPrivItf::IsPrivHandle(nullptr));

    struct Change {
        size_t offset;
        uint32_t value;
    };
    // The values 0 and 2, and 56 and 58, each leave a single value between them, 1 and 57, so a
    // check that only compared in one direction would let one of the pair through and fail here.
    const Change changes[] = {{0x30, 0}, {0x30, 2}, {0x34, 56}, {0x34, 58}, {0x70, 0x03141593}};
    for (const Change &change : changes) {
        // A fresh record for each entry keeps the changes from adding up, so every rejection comes
        // from one altered word alone.
        LaidOutHandle changed;
        changed.Put32(change.offset, change.value);
        EXPECT_FALSE(GrallocPrivItf::IsPrivHandle(changed.Get())) << std::hex << change.offset;
    }
}

TEST(GrallocStandinTest, DerivesOptionsFromTheHandleWords) {
    LaidOutHandle handle;
    GrallocPrivItf itf(handle.Get());
    const gralloc::BufferOptions &options = *itf.getBufferOptions();
    EXPECT_EQ(OptionsRecord::Read32(options, 0x10), 24u);
    EXPECT_EQ(OptionsRecord::Read32(options, 0x18), 1920u);
    EXPECT_EQ(OptionsRecord::Read32(options, 0x1C), 1080u);
    EXPECT_EQ(OptionsRecord::Read32(options, 0x28), 2048u);
    // The size agrees with the words above: 2048 * 1080 * 3 / 2 = 3317760, counted with the 2048
    // at 0x28 and not the width of 1920. It is expected twice, as 64 bits here and as 32 bits at
    // 0xC0.
    EXPECT_EQ(OptionsRecord::Read64(options, 0x30), 3317760u);
    EXPECT_EQ(OptionsRecord::Read32(options, 0xC0), 3317760u);
    EXPECT_EQ(OptionsRecord::Read32(options, 0x58), 0u);
}

TEST(GrallocStandinTest, LaidOutHandleWorksThroughTheLibrary) {
    LaidOutHandle handle;
    EXPECT_EQ(GraBufferProcessor::GetWidth(handle.Get()), 1920u);
    EXPECT_EQ(GraBufferProcessor::GetHeight(handle.Get()), 1080u);
    EXPECT_EQ(GraBufferProcessor::GetFormat(handle.Get()), 24u);
    MemMeta meta{};
    ASSERT_EQ(GraBufferProcessor::ExtractBufferInfo(handle.Get(), meta), 0);
    EXPECT_EQ(meta.size, 3317760u);

    HdrDynMetaData block{};
    block.valid = 1;
    block.hdrType = HDR_TYPE_VIVID;
    block.metaDataSize = 8;
    // The marker sits at index 5 of 8 bytes and is expected back at index 0 with a size of 3,
    // since 8 - 5 = 3: the round trip drops the first five payload bytes.
    block.metaData[5] = 0xAB;
    ASSERT_EQ(GraBufferProcessor::SetHdrInfoToHandle(handle.Get(), block), 0);
    HdrStaticMetaData staticMeta{};
    HdrDynMetaData read{};
    GraBufferProcessor::GetHdrColorMetaData(handle.Get(), staticMeta, read);
    EXPECT_EQ(read.valid, 1u);
    EXPECT_EQ(read.metaDataSize, 3u);
    EXPECT_EQ(read.metaData[0], 0xAB);
}

TEST(GrallocStandinTest, MetadataStoreAnswers) {
    gralloc_standin::PrivHandle handle;
    std::vector<uint8_t> value;
    EXPECT_EQ(GrallocPrivItf::GetMetadata(handle.Get(), 5, value), gralloc::GRALLOC_ERR_NO_KEY);
    EXPECT_EQ(GrallocPrivItf::SetMetadata(handle.Get(), 5, {1, 2}), 0);
    EXPECT_EQ(GrallocPrivItf::GetMetadata(handle.Get(), 5, value), 0);
    EXPECT_EQ(value, (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(GrallocPrivItf::EraseMetadataKey(handle.Get(), 5), 0);
    // Erasing a key that is already gone still returns 0; only reading it reports
    // GRALLOC_ERR_NO_KEY.
    EXPECT_EQ(GrallocPrivItf::EraseMetadataKey(handle.Get(), 5), 0);
    EXPECT_EQ(GrallocPrivItf::GetMetadata(handle.Get(), 5, value), gralloc::GRALLOC_ERR_NO_KEY);
    EXPECT_EQ(GrallocPrivItf::SetMetadata(nullptr, 5, {1}), gralloc::GRALLOC_ERR_NOT_PRIV_HANDLE);

    // The starting value 17 differs from the 6 stored later, so it shows that a failed read leaves
    // the output untouched.
    int attr = 17;
    EXPECT_EQ(GrallocPrivItf::AttrBufferRead(handle.Get(), 2049, &attr), gralloc::GRALLOC_ERR_NO_ATTR);
    EXPECT_EQ(attr, 17);
    gralloc_standin::SetAttribute(handle.Get(), 2049, 6);
    EXPECT_EQ(GrallocPrivItf::AttrBufferRead(handle.Get(), 2049, &attr), 0);
    EXPECT_EQ(attr, 6);
}

TEST(GrallocStandinTest, CallsAreLoggedOnlyWhileRecording) {
    gralloc_standin::PrivHandle handle;
    EXPECT_TRUE(GraBufferProcessor::CheckHandle(handle.Get()));
    EXPECT_TRUE(gralloc_standin::Calls().empty());
    {
        // Recording lasts as long as this object, so the inner braces decide which calls are
        // logged.
        const gralloc_standin::CallRecording recording;
        EXPECT_TRUE(GraBufferProcessor::CheckHandle(handle.Get()));
        // The comparison covers the whole log, so CheckHandle must make exactly one recorded
        // allocator call.
        EXPECT_EQ(gralloc_standin::Calls(), (std::vector<gralloc_standin::CallRecord>{
                                                {gralloc_standin::Call::IS_PRIV_HANDLE, handle.Get(), 0}}));
    }
    // The entry seen inside the block is gone once recording ends, so Calls() has to be read while
    // the recorder is alive.
    EXPECT_TRUE(gralloc_standin::Calls().empty());
    // Calling again after the block shows that logging has stopped, and not merely that the log
    // was emptied.
    EXPECT_TRUE(GraBufferProcessor::CheckHandle(handle.Get()));
    EXPECT_TRUE(gralloc_standin::Calls().empty());
}

}  // namespace
