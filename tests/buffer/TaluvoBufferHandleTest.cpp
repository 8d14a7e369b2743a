// Codec buffer handles over the full test common library (chosen through the
// library search path of this test program).
#include "TaluvoBufferHandle.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <new>
#include <optional>
#include <set>
#include <vector>

#include "AllocHooks.h"
#include "GraBufferProcessor.h"
#include "LoaderCalls.h"
#include "TaluvoCommonLibProbe.h"

using namespace Vendor::Taluvo;
using namespace TaluvoTest;

namespace {

constexpr uint32_t MINUS_ONE = 0xFFFFFFFFu;

TaluvoBufferHandleInfo Info(int32_t width, int32_t stride, int32_t height, int32_t format = 24) {
    return TaluvoBufferHandleInfo{width, stride, height, format, 0xAA, 0x5C};
}

// Little-endian word of bytes bytes at offset of a record.
uint64_t WordAt(const void *record, size_t offset, size_t bytes) {
    uint64_t value = 0;
    std::memcpy(&value, static_cast<const unsigned char *>(record) + offset, bytes);
    return value;
}

struct Geometry {
    int32_t width;
    int32_t stride;
    int32_t height;
    int32_t format;
    uint32_t size;
    uint32_t lumaSize;
};

struct Word {
    size_t offset;
    size_t bytes;
    uint64_t value;
};

// Every word of the private handle, for one geometry and buffer descriptor.
std::vector<Word> ExpectedWords(const Geometry &g, int32_t fd) {
    std::vector<Word> words = {
        {0x00, 4, static_cast<uint32_t>(fd)},
        {0x04, 4, static_cast<uint32_t>(g.width)},
        {0x08, 4, static_cast<uint32_t>(g.stride)},
        {0x0C, 4, static_cast<uint32_t>(g.height)},
        {0x10, 4, g.size},
        {0x14, 4, static_cast<uint32_t>(g.format)},
        {0x18, 8, 0},
        {0x20, 8, 0},
        {0x28, 8, 0},
        {0x30, 4, 1},
        {0x34, 4, 57},
        {0x38, 4, MINUS_ONE},
        {0x3C, 4, static_cast<uint32_t>(g.stride)},
        {0x40, 8, 0},
        {0x48, 8, 0},
        {0x50, 4, 0},
        {0x54, 4, static_cast<uint32_t>(g.stride)},
        {0x58, 4, static_cast<uint32_t>(g.stride)},
        {0x5C, 4, g.lumaSize},
        {0x60, 4, g.lumaSize},
        {0x64, 4, 1},
        {0x68, 8, TEST_COMMON_WORD64},
        {0x70, 4, 0x03141592u},
        {0x74, 4, 0},
        {0x78, 4, 0},
        {0x7C, 4, TEST_COMMON_WORD32},
        {0x80, 4, g.size},
        {0x84, 4, MINUS_ONE},
    };
    for (size_t offset = 0x88; offset < 0x120; offset += 4) {
        words.push_back({offset, 4, 0});
    }
    return words;
}

// Buffers the common library made and released.
void ExpectBufferCounts(const TestCommonState *state, uint32_t creates, uint32_t destroys) {
    EXPECT_EQ(state->creates, creates);
    EXPECT_EQ(state->destroys, destroys);
}

class TaluvoBufferHandleTest : public RecordingLogTest {
protected:
    void SetUp() override {
        RecordingLogTest::SetUp();
        if (DlcloseUnloads()) {
            ASSERT_FALSE(CommonLibraryLoaded());
        } else if (TestCommonState *kept = CommonState()) {
            *kept = TestCommonState{};  // a library kept from an earlier test starts with a clean record
        }
        ForgetLoaderCalls();
    }
};

// The common library stays loaded for the whole test, so that its record
// outlives the handles.
class PinnedCommonLibTest : public TaluvoBufferHandleTest {
protected:
    void SetUp() override {
        TaluvoBufferHandleTest::SetUp();
        mPin.emplace();
        ASSERT_TRUE(mPin->Pinned());
        mState = CommonState();
        ASSERT_NE(mState, nullptr);
    }
    void TearDown() override { mPin.reset(); }

    std::optional<CommonLibraryPin> mPin;
    const TestCommonState *mState = nullptr;
};

TEST_F(TaluvoBufferHandleTest, PrivateHandleHoldsEveryWord) {
    const Geometry geometries[] = {
        {1920, 1920, 1080, 24, 3110400, 2073600},
        {1918, 2048, 1088, 12, 3342336, 2228224},
        {3, 3, 1, 7, 4, 3},                             // odd product: the size is truncated
        {1, 1431655765, 1, 9, 2147483647, 1431655765},  // the largest size that fits
    };
    for (const Geometry &g : geometries) {
        SCOPED_TRACE(testing::Message() << g.width << "x" << g.height << " stride " << g.stride);
        auto handle = TaluvoBufferHandle::Create(Info(g.width, g.stride, g.height, g.format), 1);
        ASSERT_NE(handle, nullptr);
        const BufferHandle *record = handle->GetHandle();
        ASSERT_NE(record, nullptr);
        const int32_t fd = handle->GetTaluvoBuffer()->GetFd();
        EXPECT_GE(fd, 0);
        for (const Word &word : ExpectedWords(g, fd)) {
            EXPECT_EQ(WordAt(record, word.offset, word.bytes), word.value)
                << "at 0x" << std::hex << word.offset;
        }
    }
    EXPECT_TRUE(Logs().empty());
}

TEST_F(PinnedCommonLibTest, AsksTheBufferObjectOnceForEachValueInOrder) {
    auto handle = TaluvoBufferHandle::Create(Info(1920, 1920, 1080), 1);
    ASSERT_NE(handle, nullptr);
    const char expected[] = {TEST_CALL_FD, TEST_CALL_WORD32, TEST_CALL_WORD64};
    ASSERT_EQ(mState->callCount, sizeof(expected));
    EXPECT_EQ(std::memcmp(mState->calls, expected, sizeof(expected)), 0);
    EXPECT_EQ(mState->otherEntryCalls, 0u);
}

TEST_F(PinnedCommonLibTest, MemMetaCarriesArgumentSizeFlagAndName) {
    auto handle = TaluvoBufferHandle::Create(Info(1920, 1920, 1080), -1234567);
    ASSERT_NE(handle, nullptr);
    const unsigned char *meta = mState->lastMeta;
    EXPECT_EQ(WordAt(meta, 0x00, 4), static_cast<uint32_t>(-1234567));
    EXPECT_EQ(WordAt(meta, 0x04, 4), 3110400u);
    for (size_t offset = 0x08; offset < 0x20; ++offset) {
        EXPECT_EQ(meta[offset], offset == 0x0F ? 0x5C : 0) << "at 0x" << std::hex << offset;
    }
    EXPECT_STREQ(mState->lastName, "not-used");
    // The name's bytes as the common library, built on the same runtime, reads
    // them: the text is short enough to sit inside the string object.
#if defined(_LIBCPP_VERSION)
    // The device's runtime: 24 bytes, the length doubled and then the text;
    // 0x38 is the record's own zero byte after the string.
    static_assert(sizeof(std::string) == 24);
    const char nameBytes[] = "\x10not-used";
    EXPECT_EQ(std::memcmp(meta + 0x20, nameBytes, sizeof(nameBytes)), 0);
    EXPECT_EQ(meta[0x38], 0);
#else
    // 32 bytes up to 0x40: the text's address, its length at 0x28, the text
    // at 0x30 with its zero at 0x38.
    static_assert(sizeof(std::string) == 32);
    EXPECT_EQ(WordAt(meta, 0x28, 8), 8u);
    EXPECT_EQ(std::memcmp(meta + 0x30, "not-used", sizeof("not-used")), 0);
#endif
    EXPECT_EQ(WordAt(meta, 0x40, 8), 0u);
    EXPECT_EQ(WordAt(meta, 0x48, 4), 0u);
    EXPECT_EQ(WordAt(meta, 0x4C, 4), MINUS_ONE);
}

TEST_F(TaluvoBufferHandleTest, AdapterLooksUpItsFourNamesInTheTableOrder) {
    auto handle = TaluvoBufferHandle::Create(Info(1920, 1920, 1080), 1);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(NamesLookedUp(), FirstEntryNames(4));
}

// Each handle opens the library once with immediate binding and closes it
// once when released; no adapter is shared.
TEST_F(TaluvoBufferHandleTest, EachHandleHoldsItsOwnReferenceOnTheLibrary) {
    auto first = TaluvoBufferHandle::Create(Info(1920, 1920, 1080), 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(LoaderCallsSoFar(), (LoaderCalls{1, 1, 0}));
    auto second = TaluvoBufferHandle::Create(Info(1280, 1280, 720), 2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(LoaderCallsSoFar(), (LoaderCalls{2, 2, 0}));
    const TestCommonState *state = CommonState();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->creates, 2u);

    first.reset();
    EXPECT_EQ(LoaderCallsSoFar(), (LoaderCalls{2, 2, 1}));
    ASSERT_TRUE(CommonLibraryLoaded());
    EXPECT_EQ(state->destroys, 1u);
    EXPECT_EQ(second->GetHandle()->width, 1280);

    second.reset();
    EXPECT_EQ(LoaderCallsSoFar(), (LoaderCalls{2, 2, 2}));
    ExpectCommonLibraryReleased();
}

// Refused before the common library is opened, although it could be: the only
// line is the refusal's.
TEST_F(TaluvoBufferHandleTest, GeometryThatDoesNotFitIsRefusedFirst) {
    struct Case {
        int32_t stride;
        int32_t height;
    };
    const Case cases[] = {
        {-1, 1080},         {1920, -1}, {INT_MIN, INT_MIN},  // the product is positive
        {65536, 65536},                                      // the product wraps to 0 in 32 bits
        {46341, 46341},                                      // the product fits, the size does not
        {1431655766, 1},                                     // one past the largest size that fits
        {INT_MAX, INT_MAX},
    };
    for (const Case &c : cases) {
        ClearRecordedLogs();
        const std::string text = "invalid buffer geometry: stride " + std::to_string(c.stride) + ", height " +
                                 std::to_string(c.height);
        SCOPED_TRACE(text);
        EXPECT_EQ(TaluvoBufferHandle::Create(Info(1920, c.stride, c.height), 1), nullptr);
        ExpectOnlyError("invalid buffer geometry: stride %{public}d, height %{public}d", text, "Init");
        EXPECT_EQ(LoaderCallsSoFar(), (LoaderCalls{0, 0, 0}));
    }
}

TEST_F(TaluvoBufferHandleTest, DeinitReleasesOnceAndKeepsTheLibraryOpen) {
    auto handle = TaluvoBufferHandle::Create(Info(1920, 1920, 1080), 1);
    ASSERT_NE(handle, nullptr);
    handle->Deinit();
    EXPECT_EQ(handle->GetHandle(), nullptr);
    EXPECT_EQ(handle->GetTaluvoBuffer(), nullptr);
    ASSERT_TRUE(CommonLibraryLoaded());
    handle->Deinit();
    EXPECT_EQ(LoaderCallsSoFar(), (LoaderCalls{1, 1, 0}));

    CommonLibraryPin pin;
    const TestCommonState *state = CommonState();
    ASSERT_NE(state, nullptr);
    handle.reset();
    ExpectBufferCounts(state, 1, 1);
    EXPECT_EQ(LoaderCallsSoFar(), (LoaderCalls{1, 1, 1}));
    EXPECT_TRUE(Logs().empty());
}

TEST_F(PinnedCommonLibTest, InitAgainReplacesTheBuffer) {
    auto handle = TaluvoBufferHandle::Create(Info(1920, 1920, 1080), 1);
    ASSERT_NE(handle, nullptr);

    ASSERT_EQ(handle->Init(Info(640, 640, 480), 2), 0);
    ExpectBufferCounts(mState, 2, 1);
    ASSERT_NE(handle->GetHandle(), nullptr);
    EXPECT_EQ(handle->GetHandle()->width, 640);
    EXPECT_EQ(handle->GetHandle()->size, 460800);

    handle->Deinit();
    ASSERT_EQ(handle->Init(Info(320, 320, 240), 3), 0);
    ExpectBufferCounts(mState, 3, 2);
    EXPECT_EQ(LoaderCallsSoFar(), (LoaderCalls{1, 1, 0}));  // the adapter is kept
    EXPECT_TRUE(Logs().empty());
}

TEST_F(PinnedCommonLibTest, RefusedGeometryLeavesAReadyHandleAsItWas) {
    auto handle = TaluvoBufferHandle::Create(Info(1920, 1920, 1080), 1);
    ASSERT_NE(handle, nullptr);
    TaluvoBufferBase *buffer = handle->GetTaluvoBuffer();

    EXPECT_EQ(handle->Init(Info(65536, 65536, 65536), 2), -1);
    ExpectOnlyError("invalid buffer geometry: stride %{public}d, height %{public}d",
                    "invalid buffer geometry: stride 65536, height 65536", "Init");
    EXPECT_EQ(handle->GetTaluvoBuffer(), buffer);
    ASSERT_NE(handle->GetHandle(), nullptr);
    EXPECT_EQ(handle->GetHandle()->size, 3110400);
    ExpectBufferCounts(mState, 1, 0);
}

// A handle opened after another one closed finds the common library's entry
// points anew, also where the library stayed loaded in between.
TEST_F(TaluvoBufferHandleTest, EachOpenResolvesTheEntryPointsAnew) {
    for (int32_t height : {1080, 720}) {
        auto handle = TaluvoBufferHandle::Create(Info(1920, 1920, height), 1);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle->GetHandle()->height, height);
    }
    const std::vector<std::string> once = FirstEntryNames(4);
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(NamesLookedUp(), twice);
    EXPECT_EQ(LoaderCallsSoFar(), (LoaderCalls{2, 2, 2}));
    ExpectCommonLibraryReleased();
}

TEST_F(TaluvoBufferHandleTest, LibraryUnloadsAfterManyCycles) {
    for (int cycle = 0; cycle < 1000; ++cycle) {
        auto handle = TaluvoBufferHandle::Create(Info(1920, 1920, 1080), cycle);
        ASSERT_NE(handle, nullptr) << "cycle " << cycle;
    }
    EXPECT_EQ(LoaderCallsSoFar(), (LoaderCalls{1000, 1000, 1000}));
    ExpectCommonLibraryReleased();
    EXPECT_TRUE(Logs().empty());
}

// Every allocation of Create failing in turn: each failure ends in one of the
// outcomes the handle reports, and nothing is left loaded or leaked.
TEST_F(TaluvoBufferHandleTest, AllocationFailuresReleaseEverything) {
    const std::string adapterLine = LogFormat("failed to get buffer adapter");
    const std::string bufferLine = LogFormat("allocate taluvo buffer failed");
    const std::string recordLine = LogFormat("failed to create private_handle_t");
    std::set<std::string> linesSeen;
    std::shared_ptr<TaluvoBufferHandle> handle;
    size_t run = 0;
    std::vector<size_t> thrownIn;
    SweepAllocationFailures(
        [&] {
            ClearRecordedLogs();
            ++run;
            try {
                handle = TaluvoBufferHandle::Create(Info(1920, 1920, 1080), 1);
            } catch (const std::bad_alloc &) {
                thrownIn.push_back(run);  // the shared pointer's own record: passed on, the object released
            }
        },
        [&](bool failed) {
            const std::vector<LogRecord> logs = RecordedLogs();
            ASSERT_LE(logs.size(), 1u);
            const std::string line = logs.empty() ? std::string() : logs.front().format;
            if (!line.empty()) {
                linesSeen.insert(line);
            }
            if (!failed) {
                ASSERT_NE(handle, nullptr);
                EXPECT_NE(handle->GetHandle(), nullptr);
                EXPECT_TRUE(line.empty());
            } else if (handle != nullptr) {
                // Only the private handle record may be missing from a handle given back.
                EXPECT_EQ(handle->GetHandle(), nullptr);
                EXPECT_NE(handle->GetTaluvoBuffer(), nullptr);
                EXPECT_EQ(line, recordLine);
            } else if (!line.empty()) {
                EXPECT_TRUE(line == adapterLine || line == bufferLine) << line;
            }
            handle.reset();
            EXPECT_EQ(LoaderCallsSoFar().nowOpens, LoaderCallsSoFar().opens);
            ExpectCommonLibraryReleased();
        });
    EXPECT_EQ(linesSeen, (std::set<std::string>{adapterLine, bufferLine, recordLine}));
    EXPECT_EQ(thrownIn, std::vector<size_t>{2});  // the record, made right after the object
}

// HDR metadata set on a codec buffer goes with it: the buffer that replaces it
// (its record most likely at the same address, its memory object under the
// same descriptor number) carries none.
TEST_F(TaluvoBufferHandleTest, BufferReplacedAtTheSameAddressCarriesNoMetadata) {
    auto handle = TaluvoBufferHandle::Create(Info(1920, 1920, 1080), 1);
    ASSERT_NE(handle, nullptr);
    HdrDynMetaData block{};
    block.valid = 1;
    block.hdrType = HDR_TYPE_VIVID;
    block.metaDataSize = 20;
    ASSERT_EQ(GraBufferProcessor::SetHdrInfoToHandle(handle->GetHandle(), block), 0);
    const auto dynamicOf = [](BufferHandle *record) {
        HdrStaticMetaData staticMeta{};
        HdrDynMetaData read{};
        GraBufferProcessor::GetHdrColorMetaData(record, staticMeta, read);
        return read;
    };
    EXPECT_EQ(dynamicOf(handle->GetHandle()).metaDataSize, 15u);

    const BufferHandle *released = handle->GetHandle();
    handle->Deinit();
    ASSERT_EQ(handle->Init(Info(1920, 1920, 1080), 1), 0);
    SCOPED_TRACE(handle->GetHandle() == released ? "record at the same address" : "record elsewhere");
    EXPECT_EQ(dynamicOf(handle->GetHandle()).valid, 0u);
    EXPECT_TRUE(Logs().empty());
}

TEST_F(TaluvoBufferHandleTest, GraphicBufferProcessorReadsTheHandle) {
    auto handle = TaluvoBufferHandle::Create(Info(1918, 2048, 1088, 12), 1);
    ASSERT_NE(handle, nullptr);
    BufferHandle *record = handle->GetHandle();
    EXPECT_TRUE(GraBufferProcessor::CheckHandle(record));
    EXPECT_EQ(GraBufferProcessor::GetWidth(record), 1918);
    EXPECT_EQ(GraBufferProcessor::GetHeight(record), 1088);
    EXPECT_EQ(GraBufferProcessor::GetFormat(record), 12);
    EXPECT_EQ(GraBufferProcessor::GetIovaSize(record), 3342336);
    EXPECT_TRUE(Logs().empty());
}

}  // namespace
