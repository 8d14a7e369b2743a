// HDR metadata on buffer handles and the YUV-info codes, through the allocator
// stand-in's metadata store.
#include "GraBufferProcessor.h"

#include <numeric>
#include <optional>
#include <vector>

#include "AllocHooks.h"
#include "GraBufferTestSupport.h"

using namespace Vendor::Taluvo;
using namespace TaluvoTest;
using gralloc_standin::Call;
using gralloc_standin::CallRecord;
using gralloc_standin::Calls;
using gralloc_standin::PrivHandle;
using gralloc_standin::PutMetadata;
using gralloc_standin::StoredMetadata;
using Bytes8 = std::vector<uint8_t>;

namespace {

// The platform's buffer-handle metadata keys.
constexpr unsigned int KEY_HDR_TYPE = 3;
// SetUp seeds this key with 48 bytes, and the set path must leave it alone: its expected call
// lists hold no erase or store under it.
constexpr unsigned int KEY_HDR_STATIC = 4;
constexpr unsigned int KEY_HDR_DYNAMIC = 5;
// The kind is stored as four bytes with the lowest first, so HDR_TYPE_VIVID, which is 3, becomes
// {3, 0, 0, 0}. Comparing raw bytes ties the tests to a little-endian target.
const Bytes8 VIVID_TYPE = {3, 0, 0, 0};

// A block as a decoder fills it: a head of five bytes 0xEE, then the payload
// bytes 1, 2, 3, ... up to size.
HdrDynMetaData DecodedBlock(uint32_t size, int32_t hdrType = HDR_TYPE_VIVID) {
    // The size is only recorded in the block and does not bound the fill, so a test can claim 0,
    // 129 or 0xFFFFFFFF bytes without writing past metaData.
    HdrDynMetaData block{};
    block.valid = 1;
    block.hdrType = hdrType;
    block.metaDataSize = size;
    // Fills the whole array whatever size says. Index 5 gets 5 - 5 + 1 = 1 and index 127 gets 123,
    // so no payload byte equals 0xEE and a head byte that slips into the stored payload shows up.
    for (size_t i = 0; i < sizeof block.metaData; ++i) {
        block.metaData[i] =
            i < HDR_DYN_DATA_HEAD_SIZE ? 0xEE : static_cast<uint8_t>(i - HDR_DYN_DATA_HEAD_SIZE + 1);
    }
    return block;
}

// Expected payload, the same run that DecodedBlock writes after its head: Payload(15) is 1 to 15.
// The longest one used here has 128 bytes, so the values do not wrap.
Bytes8 Payload(size_t size) {
    Bytes8 payload(size);
    std::iota(payload.begin(), payload.end(), uint8_t{1});
    return payload;
}

// Tests start with a buffer that already holds old values under all three keys, so a skipped erase
// and a touched static entry both become visible.
class GraBufferHdrTest : public GraBufferTest {
protected:
    // Table-driven tests also call this by hand between cases. They compare the full call list and
    // log of one case, so they count on both being empty when it returns. The base part runs
    // first, so nothing it resets can wipe the values put here.
    void SetUp() override {
        GraBufferTest::SetUp();
        // The old values match nothing the tests store later: {9, 9, 9, 9} is not VIVID_TYPE, and
        // {7, 7} is not the start of a Payload.
        PutMetadata(mBuffer.Get(), KEY_HDR_TYPE, {9, 9, 9, 9});
        PutMetadata(mBuffer.Get(), KEY_HDR_STATIC, Bytes8(48, 4));
        PutMetadata(mBuffer.Get(), KEY_HDR_DYNAMIC, {7, 7});
    }

    // An absent key gives nullopt, while a key stored with no bytes gives an empty vector. The
    // test for the empty payload relies on that difference.
    std::optional<Bytes8> Stored(unsigned int key) const { return StoredMetadata(mBuffer.Get(), key); }

    // Holds whenever a set call ends before its first store: the erases have already happened, and
    // the static entry still has its 48 bytes.
    void ExpectOldTypeAndDynamicGone() const {
        EXPECT_FALSE(Stored(KEY_HDR_TYPE).has_value());
        EXPECT_FALSE(Stored(KEY_HDR_DYNAMIC).has_value());
        EXPECT_EQ(Stored(KEY_HDR_STATIC), Bytes8(48, 4));
    }

    // The erases that open a set call, type before dynamic. The vector is compared as a whole, so
    // its order is part of the expectation. The handle is only recorded here and may be foreign or
    // null.
    std::vector<CallRecord> Erases(const BufferHandle *handle) const {
        return {{Call::ERASE_METADATA_KEY, handle, KEY_HDR_TYPE},
                {Call::ERASE_METADATA_KEY, handle, KEY_HDR_DYNAMIC}};
    }

    PrivHandle mBuffer;
};

// A block with valid = 0 is a request to clear, not an error: the result is 0, nothing is logged
// and no store follows the erases.
TEST_F(GraBufferHdrTest, InvalidBlockRemovesTypeAndDynamicMetadata) {
    HdrDynMetaData block = DecodedBlock(20);
    block.valid = 0;
    EXPECT_EQ(GraBufferProcessor::SetHdrInfoToHandle(mBuffer.Get(), block), 0);
    ExpectOldTypeAndDynamicGone();
    EXPECT_EQ(Calls(), Erases(mBuffer.Get()));
    EXPECT_TRUE(Logs().empty());
}

// Kind 1 is not HDR_TYPE_VIVID, so the call returns -1. Because the erase comes before this check,
// a refused block still removes what the buffer held before.
TEST_F(GraBufferHdrTest, OtherHdrKindIsRefusedAfterTheErase) {
    EXPECT_EQ(GraBufferProcessor::SetHdrInfoToHandle(mBuffer.Get(), DecodedBlock(20, 1)), -1);
    ExpectOldTypeAndDynamicGone();
    EXPECT_EQ(Calls(), Erases(mBuffer.Get()));
    ExpectOnlyLine(LOG_ERROR, "SetHdrInfoToHandle", "unsupport hdr type %{public}d", "unsupport hdr type 1");
}

// Accepted sizes run from 5 to 128. The cases 4 and 129 sit just outside, and 0 would wrap to a
// huge length if the head were subtracted before the check. Each end has its own result, -4 below
// and -3 above.
TEST_F(GraBufferHdrTest, BlockSizeOutsideHeadAndCapacityIsRefusedAfterTheErase) {
    struct Case {
        uint32_t size;
        int32_t result;
        const char *condition;
        // The start of the check as it is written in the implementation. GraSourceLine uses it to
        // find the line that the log must name, so rewording a check there means changing this
        // text too.
        const char *sourceText;
    };
    const Case cases[] = {
        {0, -4, "metaDataSize < HDR_DYN_DATA_HEAD_SIZE",
         "CHECK_RETURN_VAL(metaDataSize < HDR_DYN_DATA_HEAD_SIZE"},
        {4, -4, "metaDataSize < HDR_DYN_DATA_HEAD_SIZE",
         "CHECK_RETURN_VAL(metaDataSize < HDR_DYN_DATA_HEAD_SIZE"},
        {129, -3, "metaDataSize > HDR_DYN_DATA_MAX_SIZE",
         "CHECK_RETURN_VAL(metaDataSize > HDR_DYN_DATA_MAX_SIZE"},
        {0xFFFFFFFFu, -3, "metaDataSize > HDR_DYN_DATA_MAX_SIZE",
         "CHECK_RETURN_VAL(metaDataSize > HDR_DYN_DATA_MAX_SIZE"},
    };
    for (const Case &c : cases) {
        // The previous case has erased the old entries. They must be back before the next call, or
        // the expectation that they are gone would hold without any erase.
        SetUp();
        EXPECT_EQ(GraBufferProcessor::SetHdrInfoToHandle(mBuffer.Get(), DecodedBlock(c.size)), c.result);
        ExpectOldTypeAndDynamicGone();
        EXPECT_EQ(Calls(), Erases(mBuffer.Get())) << c.size;
        ExpectOnlyCheckLine("SetHdrInfoToHandle", c.condition, GraSourceLine(c.sourceText));
    }
}

// The block size counts the head but the stored payload does not, so size 20 stores 15 bytes.
TEST_F(GraBufferHdrTest, VividBlockStoresTypeThenPayloadAfterTheHead) {
    // Both accepted ends are covered: 5 leaves an empty payload, which is still stored, and 128
    // leaves one of 123 bytes.
    for (uint32_t size : {5u, 6u, 20u, 128u}) {
        SetUp();
        EXPECT_EQ(GraBufferProcessor::SetHdrInfoToHandle(mBuffer.Get(), DecodedBlock(size)), 0);
        EXPECT_EQ(Stored(KEY_HDR_TYPE), VIVID_TYPE);
        EXPECT_EQ(Stored(KEY_HDR_DYNAMIC), Payload(size - HDR_DYN_DATA_HEAD_SIZE)) << size;
        EXPECT_EQ(Stored(KEY_HDR_STATIC), Bytes8(48, 4));
        // The whole sequence is erase type, erase dynamic, store type, store dynamic. The failure
        // cases below build on this order.
        std::vector<CallRecord> expected = Erases(mBuffer.Get());
        expected.push_back({Call::SET_METADATA, mBuffer.Get(), KEY_HDR_TYPE});
        expected.push_back({Call::SET_METADATA, mBuffer.Get(), KEY_HDR_DYNAMIC});
        EXPECT_EQ(Calls(), expected);
        EXPECT_TRUE(Logs().empty());
    }
}

// The allocator's answer is returned without being mapped to a code of our own. The value 12345
// shows that a positive answer counts as a failure just as a negative one does.
TEST_F(GraBufferHdrTest, AllocatorFailureCodesComeBackUnchanged) {
    struct Case {
        unsigned int failingKey;
        int32_t answer;
        const char *warning;
        // What remains under the type key. If the payload store fails, the type written just
        // before it is not rolled back, so the buffer keeps a type without a payload.
        std::optional<Bytes8> storedType;
    };
    const Case cases[] = {
        {KEY_HDR_TYPE, -77, "set hdr type failed", std::nullopt},
        {KEY_HDR_TYPE, 12345, "set hdr type failed", std::nullopt},
        {KEY_HDR_DYNAMIC, -88, "set hdr dynamic metadata failed", VIVID_TYPE},
    };
    for (const Case &c : cases) {
        SetUp();
        gralloc_standin::AnswerSetMetadata(mBuffer.Get(), c.failingKey, c.answer);
        EXPECT_EQ(GraBufferProcessor::SetHdrInfoToHandle(mBuffer.Get(), DecodedBlock(20)), c.answer);
        EXPECT_EQ(Stored(KEY_HDR_TYPE), c.storedType);
        EXPECT_FALSE(Stored(KEY_HDR_DYNAMIC).has_value());
        const auto calls = Calls();
        ASSERT_FALSE(calls.empty());
        // The failing store has to be the last call: after a type failure the payload store is not
        // attempted.
        EXPECT_EQ(calls.back(), (CallRecord{Call::SET_METADATA, mBuffer.Get(), c.failingKey}));
        ExpectOnlyLine(LOG_WARN, "SetHdrInfoToHandle", c.warning, c.warning);
        // The rounds share one handle, so the forced answer is taken back here. The dynamic case
        // can reach its own store only if the type store works again.
        gralloc_standin::AnswerSetMetadata(mBuffer.Get(), c.failingKey, 0);
    }
}

// Neither function asks IS_PRIV_HANDLE first. The pointer goes straight to the metadata calls, and
// the allocator's own refusal decides the outcome.
TEST_F(GraBufferHdrTest, MetadataCallsGetTheHandleUnchecked) {
    ForeignHandle foreign;
    // The cast gives both list elements one type. With a bare nullptr the element type could not
    // be deduced.
    for (BufferHandle *handle : {foreign.Get(), static_cast<BufferHandle *>(nullptr)}) {
        ClearRecordedLogs();
        gralloc_standin::ClearCalls();
        EXPECT_EQ(GraBufferProcessor::SetHdrInfoToHandle(handle, DecodedBlock(20)),
                  gralloc::GRALLOC_ERR_NOT_PRIV_HANDLE);
        // The erases do not stop the call; it ends only at the first store, whose error is
        // returned.
        std::vector<CallRecord> expected = Erases(handle);
        expected.push_back({Call::SET_METADATA, handle, KEY_HDR_TYPE});
        EXPECT_EQ(Calls(), expected);
        ExpectOnlyLine(LOG_WARN, "SetHdrInfoToHandle", "set hdr type failed", "set hdr type failed");

        ClearRecordedLogs();
        gralloc_standin::ClearCalls();
        HdrStaticMetaData staticMeta{};
        // This block starts with valid = 1, so finding 0 afterwards proves that the reader cleared
        // the flag itself.
        HdrDynMetaData dynMeta = DecodedBlock(20);
        GraBufferProcessor::GetHdrColorMetaData(handle, staticMeta, dynMeta);
        EXPECT_FALSE(staticMeta.masteringDisplayValid);
        EXPECT_FALSE(staticMeta.contentLightLevelValid);
        EXPECT_EQ(dynMeta.valid, 0u);
        // The payload read is still tried after the type read has failed, because an unreadable
        // type does not count as another kind.
        const std::vector<CallRecord> reads = {{Call::GET_METADATA, handle, KEY_HDR_STATIC},
                                               {Call::GET_METADATA, handle, KEY_HDR_TYPE},
                                               {Call::GET_METADATA, handle, KEY_HDR_DYNAMIC}};
        EXPECT_EQ(Calls(), reads);
        EXPECT_TRUE(Logs().empty());
    }
}

// The two directions count differently: metaDataSize 20 goes in with its 5 head bytes, and 15
// comes out. The head is not restored, so metaData then begins with the first payload byte.
TEST_F(GraBufferHdrTest, DynamicBlockRoundTrips) {
    ASSERT_EQ(GraBufferProcessor::SetHdrInfoToHandle(mBuffer.Get(), DecodedBlock(20)), 0);
    HdrStaticMetaData staticMeta{};
    HdrDynMetaData dynMeta{};
    GraBufferProcessor::GetHdrColorMetaData(mBuffer.Get(), staticMeta, dynMeta);
    EXPECT_EQ(dynMeta.valid, 1u);
    EXPECT_EQ(dynMeta.hdrType, HDR_TYPE_VIVID);
    ASSERT_EQ(dynMeta.metaDataSize, 15u);
    EXPECT_EQ(Bytes8(dynMeta.metaData, dynMeta.metaData + 15), Payload(15));
    EXPECT_TRUE(Logs().empty());
}

// The payload of a head-only block reads back as present with size 0;
// metaData is not touched.
TEST_F(GraBufferHdrTest, EmptyDynamicPayloadIsPresentWithSizeZero) {
    ASSERT_EQ(GraBufferProcessor::SetHdrInfoToHandle(mBuffer.Get(), DecodedBlock(HDR_DYN_DATA_HEAD_SIZE)), 0);
    ASSERT_EQ(Stored(KEY_HDR_DYNAMIC), Bytes8{});
    HdrStaticMetaData staticMeta{};
    HdrDynMetaData dynMeta;
    // A pattern instead of zeros, because a reader that cleared metaData would go unnoticed in a
    // zeroed block.
    FillBytes(dynMeta, 0xA5);
    GraBufferProcessor::GetHdrColorMetaData(mBuffer.Get(), staticMeta, dynMeta);
    EXPECT_EQ(dynMeta.valid, 1u);
    EXPECT_EQ(dynMeta.hdrType, HDR_TYPE_VIVID);
    EXPECT_EQ(dynMeta.metaDataSize, 0u);
    EXPECT_EQ(Bytes8(dynMeta.metaData, dynMeta.metaData + sizeof dynMeta.metaData), Bytes8(128, 0xA5));
    EXPECT_TRUE(Logs().empty());
}

// A stored type counts only if it is exactly four bytes long. The types of 3 and 5 bytes begin
// with 2, yet they are ignored and the payload is still read and labelled vivid.
TEST_F(GraBufferHdrTest, DynamicPayloadIsReadUnlessTypeSaysOtherKind) {
    struct Case {
        const char *what;
        std::optional<Bytes8> type;
        Bytes8 payload;
        uint32_t valid;
    };
    // The reader's limit applies to the payload without a head: 128 bytes just fill metaData,
    // while 129 make the block invalid without a log line.
    const Case cases[] = {
        {"no type", std::nullopt, Payload(10), 1},
        {"vivid type", VIVID_TYPE, Payload(10), 1},
        {"type of 3 bytes", Bytes8{2, 0, 0}, Payload(10), 1},
        {"type of 5 bytes", Bytes8{2, 0, 0, 0, 0}, Payload(10), 1},
        {"payload of 128", VIVID_TYPE, Payload(128), 1},
        {"payload of 129", VIVID_TYPE, Bytes8(129, 1), 0},
    };
    for (const Case &c : cases) {
        // A fresh buffer for each case, since the four-byte type seeded in mBuffer would be read
        // as another kind and end the read early.
        PrivHandle buffer;
        if (c.type) {
            PutMetadata(buffer.Get(), KEY_HDR_TYPE, *c.type);
        }
        PutMetadata(buffer.Get(), KEY_HDR_DYNAMIC, c.payload);
        HdrStaticMetaData staticMeta{};
        HdrDynMetaData dynMeta{};
        // Neither expected result is 7, so a flag that the reader leaves untouched fails in both
        // outcomes.
        dynMeta.valid = 7;
        GraBufferProcessor::GetHdrColorMetaData(buffer.Get(), staticMeta, dynMeta);
        EXPECT_EQ(dynMeta.valid, c.valid) << c.what;
        if (c.valid != 0) {
            EXPECT_EQ(dynMeta.hdrType, HDR_TYPE_VIVID) << c.what;
            ASSERT_EQ(dynMeta.metaDataSize, c.payload.size()) << c.what;
            EXPECT_EQ(Bytes8(dynMeta.metaData, dynMeta.metaData + c.payload.size()), c.payload) << c.what;
        }
    }
    EXPECT_TRUE(Logs().empty());
}

// Four bytes {2, 0, 0, 0} are read as kind 2. The type read must be the last call, although a
// payload of {7, 7} is waiting under the dynamic key.
TEST_F(GraBufferHdrTest, OtherHdrTypeSkipsDynamicMetadataWithWarning) {
    PutMetadata(mBuffer.Get(), KEY_HDR_TYPE, {2, 0, 0, 0});
    gralloc_standin::ClearCalls();
    HdrStaticMetaData staticMeta{};
    HdrDynMetaData dynMeta{};
    dynMeta.valid = 1;
    GraBufferProcessor::GetHdrColorMetaData(mBuffer.Get(), staticMeta, dynMeta);
    EXPECT_EQ(dynMeta.valid, 0u);
    EXPECT_EQ(Calls().back(), (CallRecord{Call::GET_METADATA, mBuffer.Get(), KEY_HDR_TYPE}));
    ExpectOnlyLine(
        LOG_WARN, "GetDynamicMeta",
        "got hdr type(%{public}d) from handle but it's not vivid(%{public}d), skip get dynamic meta",
        "got hdr type(2) from handle but it's not vivid(3), skip get dynamic meta");
}

TEST_F(GraBufferHdrTest, FailedDynamicReadLeavesBlockInvalid) {
    // The seeded type would end the read before the payload, so a vivid one is needed to reach the
    // forced failure at all.
    PutMetadata(mBuffer.Get(), KEY_HDR_TYPE, VIVID_TYPE);
    gralloc_standin::AnswerGetMetadata(mBuffer.Get(), KEY_HDR_DYNAMIC, -55);
    HdrStaticMetaData staticMeta{};
    HdrDynMetaData dynMeta{};
    dynMeta.valid = 1;
    GraBufferProcessor::GetHdrColorMetaData(mBuffer.Get(), staticMeta, dynMeta);
    EXPECT_EQ(dynMeta.valid, 0u);
    EXPECT_TRUE(Logs().empty());
}

// Copies the object as it lies in memory, which is the form the reader takes from the store. This
// suits only trivially copyable types.
Bytes8 StaticBytes(const OHOS::HDI::Display::Graphic::Common::V1_0::HdrStaticMetadata &graphic) {
    const auto *first = reinterpret_cast<const uint8_t *>(&graphic);
    return Bytes8(first, first + sizeof graphic);
}

TEST_F(GraBufferHdrTest, StaticMetadataOfFortyEightBytesIsConverted) {
    // All twelve numbers differ, so swapped fields show. They go out through
    // InnerStaticMetaToGraphicStaticMeta and must come back unchanged, which checks the two
    // conversions against each other and not the stored form itself.
    HdrSeiInfo sei{{8500, 6550, 35400}, {39850, 2300, 14600}, 15635, 16450, 10000000, 50, 1000, 400};
    OHOS::HDI::Display::Graphic::Common::V1_0::HdrStaticMetadata graphic{};
    InnerStaticMetaToGraphicStaticMeta(sei, graphic);
    PutMetadata(mBuffer.Get(), KEY_HDR_STATIC, StaticBytes(graphic));
    HdrStaticMetaData staticMeta{};
    HdrDynMetaData dynMeta{};
    GraBufferProcessor::GetHdrColorMetaData(mBuffer.Get(), staticMeta, dynMeta);
    EXPECT_TRUE(staticMeta.masteringDisplayValid);
    EXPECT_TRUE(staticMeta.contentLightLevelValid);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(staticMeta.displayPrimariesX[i], sei.displayPrimariesX[i]);
        EXPECT_EQ(staticMeta.displayPrimariesY[i], sei.displayPrimariesY[i]);
    }
    EXPECT_EQ(staticMeta.whitePointX, 15635u);
    EXPECT_EQ(staticMeta.whitePointY, 16450u);
    EXPECT_EQ(staticMeta.maxDisplayMasteringLuminance, 10000000u);
    EXPECT_EQ(staticMeta.minDisplayMasteringLuminance, 50u);
    EXPECT_EQ(staticMeta.maxContentLightLevel, 1000u);
    EXPECT_EQ(staticMeta.maxPicAverageLightLevel, 400u);
}

// The old numbers, such as 123 and 45, survive a failed read, so a caller must look at the flags
// before using any value.
TEST_F(GraBufferHdrTest, StaticMetadataOfOtherSizeOrFailedReadClearsOnlyFlags) {
    struct Case {
        const char *what;
        std::optional<Bytes8> bytes;
        int32_t readAnswer;
    };
    const Case cases[] = {
        {"47 bytes", Bytes8(47, 1), 0},
        {"49 bytes", Bytes8(49, 1), 0},
        {"absent", std::nullopt, 0},
        {"read fails", Bytes8(48, 1), -9},
    };
    for (const Case &c : cases) {
        PrivHandle buffer;
        if (c.bytes) {
            PutMetadata(buffer.Get(), KEY_HDR_STATIC, *c.bytes);
        }
        // An answer of 0 leaves the read working as usual. Only the last case is forced to fail,
        // and its 48 bytes are the right size, so it fails by the result and not by the length.
        gralloc_standin::AnswerGetMetadata(buffer.Get(), KEY_HDR_STATIC, c.readAnswer);
        HdrStaticMetaData staticMeta{};
        staticMeta.masteringDisplayValid = true;
        staticMeta.contentLightLevelValid = true;
        staticMeta.whitePointX = 123;
        staticMeta.maxContentLightLevel = 45;
        HdrDynMetaData dynMeta{};
        GraBufferProcessor::GetHdrColorMetaData(buffer.Get(), staticMeta, dynMeta);
        EXPECT_FALSE(staticMeta.masteringDisplayValid) << c.what;
        EXPECT_FALSE(staticMeta.contentLightLevelValid) << c.what;
        EXPECT_EQ(staticMeta.whitePointX, 123u) << c.what;
        EXPECT_EQ(staticMeta.maxContentLightLevel, 45u) << c.what;
    }
    EXPECT_TRUE(Logs().empty());
}

// Running out of memory inside the metadata calls reads as a failed call and
// never escapes.
TEST_F(GraBufferHdrTest, AllocationFailuresNeverEscape) {
    const size_t storeRuns = SweepAllocationFailures(
        [this] {
            int32_t result = 0;
            EXPECT_NO_THROW(result = GraBufferProcessor::SetHdrInfoToHandle(mBuffer.Get(), DecodedBlock(20)));
            // Memory may run out at different points of the set call, so both success and -1 are
            // allowed, but no other code.
            EXPECT_TRUE(result == 0 || result == -1) << result;
        },
        [](bool) {});
    const size_t readRuns = SweepAllocationFailures(
        [this] {
            HdrStaticMetaData staticMeta{};
            HdrDynMetaData dynMeta{};
            EXPECT_NO_THROW(GraBufferProcessor::GetHdrColorMetaData(mBuffer.Get(), staticMeta, dynMeta));
        },
        [](bool) {});
    // A sweep that hardly ran would pass without testing anything, so both must report more than
    // two runs.
    EXPECT_GT(storeRuns, 2u);
    EXPECT_GT(readRuns, 2u);
}

// Both BT601 primaries share the codes 1 and 2. Within a pair the full-range code is the limited
// one plus 1, and no pair here gives 5.
TEST_F(GraBufferHdrTest, ConvertToYuvInfoMapsTheEightPairs) {
    struct Case {
        Primaries primaries;
        RangeType range;
        int code;
    };
    const Case cases[] = {
        {PRIMARIES_BT601_525, RANGE_TYPE_LIMITED, 1}, {PRIMARIES_BT601_525, RANGE_TYPE_FULL, 2},
        {PRIMARIES_BT601_625, RANGE_TYPE_LIMITED, 1}, {PRIMARIES_BT601_625, RANGE_TYPE_FULL, 2},
        {PRIMARIES_BT709, RANGE_TYPE_LIMITED, 3},     {PRIMARIES_BT709, RANGE_TYPE_FULL, 4},
        {PRIMARIES_BT2020, RANGE_TYPE_LIMITED, 6},    {PRIMARIES_BT2020, RANGE_TYPE_FULL, 7},
    };
    for (const Case &c : cases) {
        // The marker 42 and the two enums are checked afterwards, because the conversion must
        // leave its input as it was.
        ColorInfo colorInfo{42, c.primaries, c.range};
        int yuvInfo = -1;
        EXPECT_EQ(GraBufferProcessor::ConvertToYuvInfo(colorInfo, yuvInfo), 0);
        EXPECT_EQ(yuvInfo, c.code) << c.primaries << "/" << c.range;
        EXPECT_EQ(colorInfo.userWord, 42u);
        EXPECT_EQ(colorInfo.primaries, c.primaries);
        EXPECT_EQ(colorInfo.range, c.range);
    }
    EXPECT_TRUE(Logs().empty());
}

// Both halves must be known: BT709 with an unspecified range is refused just like a full range
// with unlisted primaries. The casts supply enum values outside the table.
TEST_F(GraBufferHdrTest, ConvertToYuvInfoRefusesOtherPairs) {
    const std::pair<Primaries, RangeType> pairs[] = {
        {PRIMARIES_BT709, RANGE_TYPE_UNSPECIFIED},     {PRIMARIES_BT470_M, RANGE_TYPE_FULL},
        {PRIMARIES_UNSPECIFIED, RANGE_TYPE_LIMITED},   {PRIMARIES_BT2020, static_cast<RangeType>(3)},
        {static_cast<Primaries>(99), RANGE_TYPE_FULL},
    };
    for (const auto &[primaries, range] : pairs) {
        ClearRecordedLogs();
        ColorInfo colorInfo{0, primaries, range};
        // The output is written only on success, so the caller's 55 has to survive each refusal.
        int yuvInfo = 55;
        EXPECT_EQ(GraBufferProcessor::ConvertToYuvInfo(colorInfo, yuvInfo), -6);
        EXPECT_EQ(yuvInfo, 55);
        ExpectOnlyLine(LOG_ERROR, "ConvertToYuvInfo", "input yuvinfo not support",
                       "input yuvinfo not support");
    }
}

}  // namespace
