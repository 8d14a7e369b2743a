// Buffer handle access and buffer information through the allocator stand-in.
#include "GraBufferProcessor.h"

#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "GraBufferTestSupport.h"

using namespace Vendor::Taluvo;
using namespace TaluvoTest;
using gralloc_standin::Call;
using gralloc_standin::CallRecord;
using gralloc_standin::Calls;
using gralloc_standin::PrivHandle;

namespace {

// These two ids are read, in this order, only when the layout selector in the options is 7.
constexpr unsigned int ATTR_LAYOUT = 2049;
constexpr unsigned int ATTR_LAYOUT_PARAM = 2050;

// Options byte of each layoutWords element.
constexpr size_t LAYOUT_WORD_OFFSETS[BUFFER_LAYOUT_WORDS] = {
    0x74, 0x7C, 0x8C, 0x9C, 0xAC, 0x78, 0x98, 0x88, 0xA8, 0x80, 0xA0, 0x90, 0xB0, 0xB8,
};

// The option at 0x30 is eight bytes wide, but BufferHandleInfo receives only its low half:
// 0x1122334455667788 would become 0x55667788.
uint32_t Low32(uint64_t value) {
    return static_cast<uint32_t>(value);
}

// Builds the expected record for calls on one handle, in the order given. The third field is 0
// because these calls carry no metadata key or attribute id.
std::vector<CallRecord> CallsOf(const BufferHandle *handle, std::initializer_list<Call> calls) {
    std::vector<CallRecord> records;
    for (Call call : calls) {
        records.push_back({call, handle, 0});
    }
    return records;
}

// The calls of one operation that reads the options of a valid handle once.
std::vector<CallRecord> OneOptionsRead(const BufferHandle *handle) {
    // The handle is checked before the temporary interface object is built on it, and the object
    // must be gone when the operation returns.
    return CallsOf(handle, {Call::IS_PRIV_HANDLE, Call::CONSTRUCT, Call::GET_BUFFER_OPTIONS, Call::DESTRUCT});
}

// The options of mBuffer hold a value derived from each word's offset, so a field filled from
// another offset does not match DistinctWord of its own. mForeign fails the private-handle check
// and drives the refusal paths.
class GraBufferInfoTest : public GraBufferTest {
protected:
    PrivHandle mBuffer{DistinctOptions()};
    ForeignHandle mForeign;
};

// The bare check is silent, for null as well as for a foreign handle. The log lines expected in
// other tests come from the operations that validate.
TEST_F(GraBufferInfoTest, CheckHandleAcceptsOnlyPrivateHandles) {
    EXPECT_TRUE(GraBufferProcessor::CheckHandle(mBuffer.Get()));
    EXPECT_FALSE(GraBufferProcessor::CheckHandle(mForeign.Get()));
    EXPECT_FALSE(GraBufferProcessor::CheckHandle(nullptr));
    EXPECT_TRUE(Logs().empty());
}

// The handle is the second field of the client data. It is returned only if the length matches
// exactly and the handle passes the private-handle check.
TEST_F(GraBufferInfoTest, GetBufferHandleUnpacksClientDataOfExactSize) {
    VencClientData data{nullptr, mBuffer.Get()};
    EXPECT_EQ(GraBufferProcessor::GetBufferHandle(&data, sizeof data), mBuffer.Get());

    // A data area that is not aligned for a pointer (the sanitizers would see
    // a misaligned read).
    alignas(8) unsigned char area[sizeof(VencClientData) + 1];
    // The area is aligned to 8, so area + 1 is certain to be misaligned. The record therefore has
    // to be copied out of the data area, not read through a cast pointer.
    std::memcpy(area + 1, &data, sizeof data);
    EXPECT_EQ(GraBufferProcessor::GetBufferHandle(area + 1, sizeof data), mBuffer.Get());
    EXPECT_TRUE(Logs().empty());
}

TEST_F(GraBufferInfoTest, GetBufferHandleRefusesMissingOrMisSizedData) {
    VencClientData data{nullptr, mBuffer.Get()};
    struct Case {
        void *data;
        unsigned int dataLen;
        const char *condition;
    };
    // The null pointer comes with a correct length and the bad lengths come with a good pointer,
    // so only one check can fail per case. One byte too many is refused just like one too few.
    const Case cases[] = {
        {nullptr, sizeof data, "data == nullptr"},
        {&data, 0, "dataLen != sizeof(VencClientData)"},
        {&data, sizeof data - 1, "dataLen != sizeof(VencClientData)"},
        {&data, sizeof data + 1, "dataLen != sizeof(VencClientData)"},
    };
    for (const Case &c : cases) {
        ClearRecordedLogs();
        EXPECT_EQ(GraBufferProcessor::GetBufferHandle(c.data, c.dataLen), nullptr);
        // The source text is assembled from the condition, so the condition in the table must
        // match the implementation's check exactly, spaces included.
        ExpectOnlyCheckLine("GetBufferHandle", c.condition,
                            GraSourceLine(std::string("CHECK_RETURN_VAL(") + c.condition + ","));
    }
}

// A well-formed record with an unusable handle is reported by a plain error line, not by a check
// line with condition and position. For the null handle the result would be nullptr either way, so
// only the log proves that the check ran.
TEST_F(GraBufferInfoTest, GetBufferHandleReportsNonPrivateHandleWithPlainLine) {
    for (BufferHandle *handle : {mForeign.Get(), static_cast<BufferHandle *>(nullptr)}) {
        ClearRecordedLogs();
        VencClientData data{&mForeign, handle};
        EXPECT_EQ(GraBufferProcessor::GetBufferHandle(&data, sizeof data), nullptr);
        ExpectOnlyLine(LOG_ERROR, "GetBufferHandle", "There is a buffer of non-privte_handle_t type.",
                       "There is a buffer of non-privte_handle_t type.");
    }
}

// One options read serves all six fields. The option at 0x30 is the only one that is narrowed on
// the way.
TEST_F(GraBufferInfoTest, GetBufferHandleInfoCopiesItsSixWords) {
    BufferHandleInfo info{};
    ASSERT_EQ(GraBufferProcessor::GetBufferHandleInfo(mBuffer.Get(), info), 0);
    EXPECT_EQ(info.width, DistinctWord(0x18));
    EXPECT_EQ(info.opt28, DistinctWord(0x28));
    EXPECT_EQ(info.height, DistinctWord(0x1C));
    EXPECT_EQ(info.format, DistinctWord(0x10));
    EXPECT_EQ(info.opt30, Low32(DistinctWord64(0x30)));
    EXPECT_EQ(info.opt08, DistinctWord64(0x08));
    EXPECT_EQ(Calls(), OneOptionsRead(mBuffer.Get()));
    EXPECT_TRUE(Logs().empty());
}

TEST_F(GraBufferInfoTest, GpuInfoTakesSevenSourceAndFourDestinationWords) {
    gralloc_standin::OptionsRecord dstOptions;
    // The 104 at 0x18 belongs to no expected field: the destination supplies only 0x00, 0xC0, 0x4C
    // and 0x28, and the width must come from the source.
    dstOptions.Set32(0x00, 100).Set32(0xC0, 101).Set32(0x4C, 102).Set32(0x28, 103).Set32(0x18, 104);
    PrivHandle dst(dstOptions.Get());
    BufferInfoOfGPU info{};
    ASSERT_EQ(GraBufferProcessor::GetBufferHandleInfo(info, mBuffer.Get(), dst.Get()), 0);
    EXPECT_EQ(info.srcOpt00, DistinctWord(0x00));
    EXPECT_EQ(info.srcWidth, DistinctWord(0x18));
    EXPECT_EQ(info.srcHeight, DistinctWord(0x1C));
    EXPECT_EQ(info.srcIovaSize, DistinctWord(0xC0));
    EXPECT_EQ(info.srcFormat, DistinctWord(0x10));
    EXPECT_EQ(info.srcOpt4C, DistinctWord(0x4C));
    EXPECT_EQ(info.srcOpt28, DistinctWord(0x28));
    EXPECT_EQ(info.dstOpt00, 100u);
    EXPECT_EQ(info.dstIovaSize, 101u);
    EXPECT_EQ(info.dstOpt4C, 102u);
    EXPECT_EQ(info.dstOpt28, 103u);
    const BufferHandle *src = mBuffer.Get();
    // Both handles are validated before either interface object is built, so a bad destination
    // costs no work on the source. The objects go in reverse order, as two locals of one scope do.
    const std::vector<CallRecord> expected = {
        {Call::IS_PRIV_HANDLE, src, 0},  {Call::IS_PRIV_HANDLE, dst.Get(), 0},
        {Call::CONSTRUCT, src, 0},       {Call::GET_BUFFER_OPTIONS, src, 0},
        {Call::CONSTRUCT, dst.Get(), 0}, {Call::GET_BUFFER_OPTIONS, dst.Get(), 0},
        {Call::DESTRUCT, dst.Get(), 0},  {Call::DESTRUCT, src, 0},
    };
    EXPECT_EQ(Calls(), expected);
    EXPECT_TRUE(Logs().empty());
}

// A null on either side ends the call before the private-handle check, so the allocator sees no
// call at all. The result is the same -3 as for a foreign handle, and only the log line tells the
// two apart.
TEST_F(GraBufferInfoTest, GpuInfoWithNullHandleValidatesNothing) {
    const std::pair<const void *, const void *> pairs[] = {
        {nullptr, mBuffer.Get()}, {mBuffer.Get(), nullptr}, {nullptr, nullptr}};
    for (const auto &[src, dst] : pairs) {
        ClearRecordedLogs();
        gralloc_standin::ClearCalls();
        BufferInfoOfGPU info;
        // The record is compared byte by byte with its state before the call, so even one field
        // written before the refusal is noticed.
        FillBytes(info, 0xA5);
        const std::string before = Bytes(info);
        EXPECT_EQ(GraBufferProcessor::GetBufferHandleInfo(info, src, dst), -3);
        ExpectOnlyLine(LOG_ERROR, "GetBufferHandleInfo", "invalid buffer param", "invalid buffer param");
        EXPECT_TRUE(Calls().empty());
        EXPECT_EQ(Bytes(info), before);
    }
}

TEST_F(GraBufferInfoTest, GpuInfoValidatesSourceThenDestination) {
    struct Case {
        const void *src;
        const void *dst;
        // The handles that must have been checked by the time the call gives up. A foreign source
        // ends it at once, while a foreign destination is found only after the source has passed.
        std::vector<const void *> checked;
        const char *validation;  // the source text of the check that fails
    };
    const Case cases[] = {
        {mForeign.Get(), mBuffer.Get(), {mForeign.Get()}, "VALIDATE_HANDLE_OR_RETURN(ToHandle(srcHandle)"},
        {mBuffer.Get(),
         mForeign.Get(),
         {mBuffer.Get(), mForeign.Get()},
         "VALIDATE_HANDLE_OR_RETURN(ToHandle(dstHandle)"},
    };
    for (const Case &c : cases) {
        ClearRecordedLogs();
        gralloc_standin::ClearCalls();
        BufferInfoOfGPU info;
        FillBytes(info, 0xA5);
        const std::string before = Bytes(info);
        EXPECT_EQ(GraBufferProcessor::GetBufferHandleInfo(info, c.src, c.dst), -3);
        ExpectOnlyCheckLine("GetBufferHandleInfo", "!validFlag", GraSourceLine(c.validation));
        std::vector<CallRecord> expected;
        for (const void *handle : c.checked) {
            expected.push_back({Call::IS_PRIV_HANDLE, static_cast<const BufferHandle *>(handle), 0});
        }
        EXPECT_EQ(Calls(), expected);
        EXPECT_EQ(Bytes(info), before);
    }
}

// Runs an operation on a record full of 0xA5 bytes and expects the record
// unchanged afterwards.
template <typename Record, typename Fn>
std::function<int64_t(BufferHandle *)> LeavesRecord(Fn fn) {
    // Turns a function that fills a record into the one-argument form that Operation::call needs.
    // fn is captured by copy because the returned function outlives this call. The wrapper suits
    // only calls that are expected to fail, since a successful one would change the record.
    return [fn](BufferHandle *handle) {
        Record record;
        FillBytes(record, 0xA5);
        const std::string before = Bytes(record);
        const int64_t result = fn(handle, record);
        EXPECT_EQ(Bytes(record), before);
        return result;
    };
}

// One operation in a uniform shape. The result is widened to int64_t, which holds both a negative
// status such as -3 and the full range of an unsigned 32-bit word.
struct Operation {
    const char *name;
    std::function<int64_t(BufferHandle *)> call;
    int64_t failValue;
    // How its definition begins after GraBufferProcessor::, where overloads share the name.
    const char *signature = nullptr;
};

// Operations that must refuse an invalid handle; a new one is covered once it is added here.
// Status and usage calls fail with -3, but GetWidth, GetHeight, GetIovaSize and GetFormat fail
// with 0, which a valid buffer can also hold in that word.
std::vector<Operation> HandleOperations() {
    using P = GraBufferProcessor;
    return {
        {"GetBufferHandleInfo", LeavesRecord<BufferHandleInfo>([](BufferHandle *h, BufferHandleInfo &r) {
             return P::GetBufferHandleInfo(h, r);
         }),
         -3, "GetBufferHandleInfo(void *"},
        {"GetBufferCropInfo", LeavesRecord<VideoCropInfo>([](BufferHandle *h, VideoCropInfo &r) {
             return P::GetBufferCropInfo(h, r);
         }),
         -3},
        {"SetBufferCropInfo", LeavesRecord<VideoCropInfo>([](BufferHandle *h, VideoCropInfo &r) {
             return P::SetBufferCropInfo(h, r);
         }),
         -3},
        {"SetAttrRegion", [](BufferHandle *h) { return P::SetAttrRegion(h, 5); }, -3},
        {"BufferConsumerUsageGet", [](BufferHandle *h) { return P::BufferConsumerUsageGet(h); }, -3},
        {"BufferProducerUsageGet", [](BufferHandle *h) { return P::BufferProducerUsageGet(h); }, -3},
        {"GetWidth", [](BufferHandle *h) { return P::GetWidth(h); }, 0},
        {"GetHeight", [](BufferHandle *h) { return P::GetHeight(h); }, 0},
        {"GetIovaSize", [](BufferHandle *h) { return P::GetIovaSize(h); }, 0},
        {"GetFormat", [](BufferHandle *h) { return P::GetFormat(h); }, 0},
        {"ExtractBufferBasicInfo", LeavesRecord<BufferBasicInfo>([](BufferHandle *h, BufferBasicInfo &r) {
             return P::ExtractBufferBasicInfo(h, r);
         }),
         -3},
        {"ExtractBufferInfo", LeavesRecord<BufferInfo>([](BufferHandle *h, BufferInfo &r) {
             BufferBasicInfo basic{};
             // The compressed kind is the one that goes on to read the layout words, so a call
             // that did not stop at the validation would show up in the record and in the call
             // list.
             basic.layoutKind = BUFFER_LAYOUT_COMPRESSED;
             return P::ExtractBufferInfo(r, basic, h);
         }),
         -3, "ExtractBufferInfo(BufferInfo &"},
        {"ExtractBufferInfo",
         [](BufferHandle *h) {
             // Checked field by field instead of through LeavesRecord. The markers 7 to 10 sit in
             // exactly the four fields that a successful call overwrites.
             MemMeta meta{};
             meta.size = 7;
             meta.opt00 = 8;
             meta.optBC = 9;
             meta.opt08 = 10;
             const int32_t result = P::ExtractBufferInfo(h, meta);
             EXPECT_EQ(meta.size, 7u);
             EXPECT_EQ(meta.opt00, 8);
             EXPECT_EQ(meta.optBC, 9u);
             EXPECT_EQ(meta.opt08, 10u);
             return result;
         },
         -3, "ExtractBufferInfo(void *"},
    };
}

// Both kinds of invalid handle must end at the first check: one IS_PRIV_HANDLE call, one log line,
// and no interface object built.
TEST_F(GraBufferInfoTest, InvalidHandleGivesFailureValueAndOneCheckLine) {
    for (BufferHandle *handle : {mForeign.Get(), static_cast<BufferHandle *>(nullptr)}) {
        for (const Operation &op : HandleOperations()) {
            ClearRecordedLogs();
            gralloc_standin::ClearCalls();
            EXPECT_EQ(op.call(handle), op.failValue) << op.name;
            // Overloads share a name, so "ExtractBufferInfo(" alone would fit two definitions and
            // might lead to the other one's check. The signature adds the first parameter's type;
            // operations without one are found by name and opening bracket.
            const std::string signature = op.signature != nullptr ? op.signature : std::string(op.name) + "(";
            ExpectOnlyCheckLine(op.name, "!validFlag", ValidationLine(signature));
            EXPECT_EQ(Calls(), CallsOf(handle, {Call::IS_PRIV_HANDLE})) << op.name;
        }
    }
}

// For a valid handle these three report success after the private-handle check alone.
// GetBufferCropInfo leaves the caller's crop as it was, so a result of 0 does not mean that the
// crop was filled in.
TEST_F(GraBufferInfoTest, CropAndRegionOperationsOnlyValidate) {
    VideoCropInfo crop{1, 2, 3, 4};
    EXPECT_EQ(GraBufferProcessor::GetBufferCropInfo(mBuffer.Get(), crop), 0);
    EXPECT_EQ(GraBufferProcessor::SetBufferCropInfo(mBuffer.Get(), crop), 0);
    EXPECT_EQ(GraBufferProcessor::SetAttrRegion(mBuffer.Get(), 3), 0);
    EXPECT_EQ(crop.left, 1);
    EXPECT_EQ(crop.top, 2);
    EXPECT_EQ(crop.width, 3);
    EXPECT_EQ(crop.height, 4);
    EXPECT_EQ(Calls(),
              CallsOf(mBuffer.Get(), {Call::IS_PRIV_HANDLE, Call::IS_PRIV_HANDLE, Call::IS_PRIV_HANDLE}));
    EXPECT_TRUE(Logs().empty());
}

TEST_F(GraBufferInfoTest, GettersReturnTheirOptionsWord) {
    struct Case {
        const char *name;
        std::function<int64_t(BufferHandle *)> get;
        // Unsigned words are widened and stay positive. The two usage words go through int32_t
        // first, because those getters return a signed value and a set top bit makes it negative.
        int64_t expected;
    };
    const Case cases[] = {
        {"GetWidth", GraBufferProcessor::GetWidth, DistinctWord(0x18)},
        {"GetHeight", GraBufferProcessor::GetHeight, DistinctWord(0x1C)},
        {"GetIovaSize", GraBufferProcessor::GetIovaSize, DistinctWord(0xC0)},
        {"GetFormat", GraBufferProcessor::GetFormat, DistinctWord(0x10)},
        {"BufferConsumerUsageGet", GraBufferProcessor::BufferConsumerUsageGet,
         static_cast<int32_t>(DistinctWord(0x38))},
        {"BufferProducerUsageGet", GraBufferProcessor::BufferProducerUsageGet,
         static_cast<int32_t>(DistinctWord(0x38))},
    };
    for (const Case &c : cases) {
        gralloc_standin::ClearCalls();
        EXPECT_EQ(c.get(mBuffer.Get()), c.expected) << c.name;
        EXPECT_EQ(Calls(), OneOptionsRead(mBuffer.Get())) << c.name;
    }
    EXPECT_TRUE(Logs().empty());
}

TEST_F(GraBufferInfoTest, ConsumerAndProducerUsageAreTheSameWord) {
    // The values cover the sign change: 0x7FFFFFFF is the largest positive result and 0x80000000
    // the most negative. 0xFFFFFFFD comes back as -3, equal to the code for an invalid handle, so
    // the result alone does not tell the two apart.
    for (uint32_t usage : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFDu}) {
        gralloc_standin::OptionsRecord options;
        PrivHandle buffer(options.Set32(0x38, usage).Get());
        const int32_t consumer = GraBufferProcessor::BufferConsumerUsageGet(buffer.Get());
        EXPECT_EQ(consumer, static_cast<int32_t>(usage));
        EXPECT_EQ(GraBufferProcessor::BufferProducerUsageGet(buffer.Get()), consumer);
    }
}

// The dump call is made on the interface object itself, so the options are not read first, unlike
// in the getters.
TEST_F(GraBufferInfoTest, DumpGoesThroughTemporaryInterfaceObject) {
    GraBufferProcessor::Dump(mBuffer.Get());
    EXPECT_EQ(Calls(), CallsOf(mBuffer.Get(), {Call::IS_PRIV_HANDLE, Call::CONSTRUCT, Call::DUMP_PRIV_HANDLE,
                                               Call::DESTRUCT}));
    EXPECT_TRUE(Logs().empty());
}

TEST_F(GraBufferInfoTest, DumpOfInvalidHandleOnlyChecks) {
    for (BufferHandle *handle : {mForeign.Get(), static_cast<BufferHandle *>(nullptr)}) {
        ClearRecordedLogs();
        gralloc_standin::ClearCalls();
        GraBufferProcessor::Dump(handle);
        // Dump returns nothing, so the log line and the short call list are the only signs of the
        // refusal. Its check has its own void form, which is why the source text is looked up
        // directly and not through ValidationLine.
        ExpectOnlyCheckLine("Dump", "!validFlag", GraSourceLine("CHECK_RETURN_VOID(!validFlag)"));
        EXPECT_EQ(Calls(), CallsOf(handle, {Call::IS_PRIV_HANDLE}));
    }
}

TEST_F(GraBufferInfoTest, BasicInfoCopiesOptionsWordsAndKeepsCallerWord) {
    BufferBasicInfo info;
    FillBytes(info, 0xA5);
    ASSERT_EQ(GraBufferProcessor::ExtractBufferBasicInfo(mBuffer.Get(), info), 0);
    EXPECT_EQ(info.width, DistinctWord(0x18));
    EXPECT_EQ(info.height, DistinctWord(0x1C));
    EXPECT_EQ(info.opt00, DistinctWord(0x00));
    EXPECT_EQ(info.iovaSize, DistinctWord(0xC0));
    // This word does not come from the options. It belongs to the caller, so the fill pattern must
    // still be there.
    EXPECT_EQ(info.callerWord, 0xA5A5A5A5u);
    EXPECT_EQ(info.optBC, DistinctWord(0xBC));
    EXPECT_EQ(info.opt40, DistinctWord(0x40));
    EXPECT_EQ(info.opt08, DistinctWord64(0x08));
    EXPECT_EQ(info.opt28, DistinctWord(0x28));
    EXPECT_EQ(info.opt44, DistinctWord(0x44));
    EXPECT_EQ(info.opt48, DistinctWord(0x48));
    EXPECT_EQ(info.opt4C, DistinctWord(0x4C));
    EXPECT_EQ(info.opt50, DistinctWord(0x50));
    EXPECT_EQ(info.opt2C, DistinctWord(0x2C));
    EXPECT_EQ(info.format, DistinctWord(0x10));
    EXPECT_EQ(Calls(), OneOptionsRead(mBuffer.Get()));
    EXPECT_TRUE(Logs().empty());
}

// Selector 6 alone means compressed, and 7 leaves the decision to the attributes, where a layout
// of 6 means compressed. The other selectors tested give linear; 5 and 8 are there as the direct
// neighbours.
TEST_F(GraBufferInfoTest, LayoutSelectorAndAttributesDecideLayoutKind) {
    // A marker that none of the attributes uses, so a layoutAttr left alone can be told from one
    // that was written.
    constexpr int32_t CALLERS_ATTR = 0x5A5A;
    struct Case {
        uint32_t selector;
        std::optional<int> attrLayout;
        std::optional<int> attrParam;
        uint32_t layoutKind;
        int32_t layoutAttr;
    };
    // With selector 6 the attributes 5 and 44 are ignored. With 7 the parameter 44 is copied even
    // when the layout turns out linear, and a missing parameter leaves the caller's value. A
    // missing layout attribute counts as linear.
    const Case cases[] = {
        {0, 6, 44, BUFFER_LAYOUT_LINEAR, CALLERS_ATTR},
        {5, 6, 44, BUFFER_LAYOUT_LINEAR, CALLERS_ATTR},
        {8, 6, 44, BUFFER_LAYOUT_LINEAR, CALLERS_ATTR},
        {6, 5, 44, BUFFER_LAYOUT_COMPRESSED, CALLERS_ATTR},
        {7, 6, 44, BUFFER_LAYOUT_COMPRESSED, 44},
        {7, 5, 44, BUFFER_LAYOUT_LINEAR, 44},
        {7, std::nullopt, 44, BUFFER_LAYOUT_LINEAR, 44},
        {7, 6, std::nullopt, BUFFER_LAYOUT_COMPRESSED, CALLERS_ATTR},
    };
    for (const Case &c : cases) {
        PrivHandle buffer(DistinctOptions(c.selector));
        if (c.attrLayout) {
            gralloc_standin::SetAttribute(buffer.Get(), ATTR_LAYOUT, *c.attrLayout);
        }
        if (c.attrParam) {
            gralloc_standin::SetAttribute(buffer.Get(), ATTR_LAYOUT_PARAM, *c.attrParam);
        }
        gralloc_standin::ClearCalls();
        BufferBasicInfo info{};
        info.layoutAttr = CALLERS_ATTR;
        ASSERT_EQ(GraBufferProcessor::ExtractBufferBasicInfo(buffer.Get(), info), 0);
        EXPECT_EQ(info.layoutKind, c.layoutKind) << "selector " << c.selector;
        EXPECT_EQ(info.layoutAttr, c.layoutAttr) << "selector " << c.selector;
        std::vector<CallRecord> expected = {{Call::IS_PRIV_HANDLE, buffer.Get(), 0},
                                            {Call::CONSTRUCT, buffer.Get(), 0},
                                            {Call::GET_BUFFER_OPTIONS, buffer.Get(), 0}};
        // Both attributes are read whatever the first read gives, and while the interface object
        // still exists, so its destruction stays the last call.
        if (c.selector == 7) {
            expected.push_back({Call::ATTR_BUFFER_READ, buffer.Get(), ATTR_LAYOUT});
            expected.push_back({Call::ATTR_BUFFER_READ, buffer.Get(), ATTR_LAYOUT_PARAM});
        }
        expected.push_back({Call::DESTRUCT, buffer.Get(), 0});
        EXPECT_EQ(Calls(), expected) << "selector " << c.selector;
    }
    EXPECT_TRUE(Logs().empty());
}

// Each field has its own number, so swapped copies show. The low half of opt08 is 8, which fits
// the sequence, and the bit above 32 makes a copy cut to 32 bits fail. The negative layoutAttr
// checks that the sign survives.
BufferBasicInfo DistinctBasicInfo(uint32_t layoutKind) {
    BufferBasicInfo basic{};
    basic.width = 1;
    basic.height = 2;
    basic.opt00 = 3;
    basic.iovaSize = 4;
    basic.callerWord = 5;
    basic.optBC = 6;
    basic.opt40 = 7;
    basic.opt08 = 0x800000008ull;
    basic.opt28 = 9;
    basic.opt44 = 10;
    basic.opt48 = 11;
    basic.opt4C = 12;
    basic.opt50 = 13;
    basic.opt2C = 14;
    basic.format = 15;
    basic.layoutKind = layoutKind;
    basic.layoutAttr = -16;
    return basic;
}

// These fields are copied for compressed and other kinds alike. The layout words and the gap
// depend on the kind or stay untouched, so the calling tests judge them separately.
void ExpectCopiedFromBasic(const BufferInfo &info, const BufferBasicInfo &basic) {
    EXPECT_EQ(info.width, basic.width);
    EXPECT_EQ(info.height, basic.height);
    EXPECT_EQ(info.opt00, basic.opt00);
    EXPECT_EQ(info.iovaSize, basic.iovaSize);
    EXPECT_EQ(info.callerWord, basic.callerWord);
    EXPECT_EQ(info.optBC, basic.optBC);
    EXPECT_EQ(info.opt40, basic.opt40);
    EXPECT_EQ(info.opt08, basic.opt08);
    EXPECT_EQ(info.opt2C, basic.opt2C);
    EXPECT_EQ(info.opt28, basic.opt28);
    EXPECT_EQ(info.opt44, basic.opt44);
    EXPECT_EQ(info.opt48, basic.opt48);
    EXPECT_EQ(info.opt4C, basic.opt4C);
    EXPECT_EQ(info.opt50, basic.opt50);
    EXPECT_EQ(info.layoutKind, basic.layoutKind);
    EXPECT_EQ(info.layoutAttr, basic.layoutAttr);
}

// Reads the four bytes at offset 0x1C, using memcpy to avoid an aliased access. The tests expect
// the fill pattern to survive there, so the record has to be filled field by field: clearing or
// copying it as a whole would fail.
uint32_t GapWord(const BufferInfo &info) {
    uint32_t gap = 0;
    std::memcpy(&gap, reinterpret_cast<const unsigned char *>(&info) + 0x1C, sizeof gap);
    return gap;
}

// The words are not in offset order: element 1 comes from 0x7C, but element 5 goes back to 0x78.
// Copying the options block straight through would therefore fail, and any change to the table
// must be made on both sides.
TEST_F(GraBufferInfoTest, CompressedLayoutTakesFourteenWordsByIndexTable) {
    const BufferBasicInfo basic = DistinctBasicInfo(BUFFER_LAYOUT_COMPRESSED);
    BufferInfo info;
    FillBytes(info, 0xA5);
    ASSERT_EQ(GraBufferProcessor::ExtractBufferInfo(info, basic, mBuffer.Get()), 0);
    ExpectCopiedFromBasic(info, basic);
    for (size_t i = 0; i < BUFFER_LAYOUT_WORDS; ++i) {
        EXPECT_EQ(info.layoutWords[i], DistinctWord(LAYOUT_WORD_OFFSETS[i])) << "element " << i;
    }
    EXPECT_EQ(GapWord(info), 0xA5A5A5A5u);
    EXPECT_EQ(Calls(), OneOptionsRead(mBuffer.Get()));
    EXPECT_TRUE(Logs().empty());
}

// For kinds other than compressed the layout words are not filled in, so a caller must look at
// layoutKind before using them.
TEST_F(GraBufferInfoTest, OtherLayoutKindsLeaveLayoutWordsAndOptionsAlone) {
    for (uint32_t layoutKind : {0u, 1u, 3u}) {
        gralloc_standin::ClearCalls();
        const BufferBasicInfo basic = DistinctBasicInfo(layoutKind);
        BufferInfo info;
        FillBytes(info, 0xA5);
        ASSERT_EQ(GraBufferProcessor::ExtractBufferInfo(info, basic, mBuffer.Get()), 0);
        ExpectCopiedFromBasic(info, basic);
        for (uint32_t word : info.layoutWords) {
            EXPECT_EQ(word, 0xA5A5A5A5u) << "layout kind " << layoutKind;
        }
        EXPECT_EQ(GapWord(info), 0xA5A5A5A5u);
        // The interface object is still built and destroyed, but no options read comes between,
        // since the other fields are taken from the basic record.
        EXPECT_EQ(Calls(), CallsOf(mBuffer.Get(), {Call::IS_PRIV_HANDLE, Call::CONSTRUCT, Call::DESTRUCT}));
    }
}

TEST_F(GraBufferInfoTest, MemMetaTakesFourWordsAndKeepsTheRest) {
    gralloc_standin::OptionsRecord options;
    // opt00 is signed in MemMeta, so the word 0xFFFFFFFF must come back as -1. The offsets 0x00,
    // 0x08, 0xBC and 0xC0 are the only ones this operation takes.
    options.Set32(0x00, 0xFFFFFFFFu).Set64(0x08, DistinctWord64(0x08)).Set32(0xBC, 77).Set32(0xC0, 3110400);
    PrivHandle buffer(options.Get());
    MemMeta meta{};
    // These three members do not come from the options, and the caller's values must outlive the
    // call.
    meta.createArg = 9;
    meta.flag1 = 1;
    meta.name = "kept";
    ASSERT_EQ(GraBufferProcessor::ExtractBufferInfo(buffer.Get(), meta), 0);
    EXPECT_EQ(meta.opt00, -1);
    EXPECT_EQ(meta.opt08, DistinctWord64(0x08));
    EXPECT_EQ(meta.optBC, 77u);
    EXPECT_EQ(meta.size, 3110400u);
    EXPECT_EQ(meta.createArg, 9);
    EXPECT_EQ(meta.flag1, 1);
    EXPECT_EQ(meta.name, "kept");
    EXPECT_EQ(Calls(), OneOptionsRead(buffer.Get()));
}

// The handle is not even validated, so a foreign or null one behaves like a good one. Only the
// count is reset; the old width 16 stays in the array, so regions may be read only up to
// regionCount.
TEST_F(GraBufferInfoTest, GetRoiInfoClearsCountWithoutLookingAtHandle) {
    for (BufferHandle *handle : {mBuffer.Get(), mForeign.Get(), static_cast<BufferHandle *>(nullptr)}) {
        RoiRegions regions{};
        regions.regionCount = 7;
        regions.regions[0].width = 16;
        GraBufferProcessor::GetRoiInfo(handle, regions);
        EXPECT_EQ(regions.regionCount, 0u);
        EXPECT_EQ(regions.regions[0].width, 16);
    }
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(Logs().empty());
}

// An exception from the options read passes through to the caller. DESTRUCT must still follow the
// failed read, which holds only if the interface object is released during unwinding.
TEST_F(GraBufferInfoTest, TemporaryInterfaceObjectGoesWhenOptionsReadThrows) {
    gralloc_standin::ThrowFromBufferOptions(mBuffer.Get(), true);
    const std::function<void(BufferHandle *)> operations[] = {
        [](BufferHandle *h) { (void)GraBufferProcessor::GetWidth(h); },
        [](BufferHandle *h) {
            BufferHandleInfo info{};
            (void)GraBufferProcessor::GetBufferHandleInfo(h, info);
        },
        [](BufferHandle *h) {
            BufferBasicInfo info{};
            (void)GraBufferProcessor::ExtractBufferBasicInfo(h, info);
        },
        [](BufferHandle *h) {
            // The compressed kind is needed here: the other kinds never read the options, so
            // nothing would throw.
            BufferInfo info{};
            (void)GraBufferProcessor::ExtractBufferInfo(info, DistinctBasicInfo(BUFFER_LAYOUT_COMPRESSED), h);
        },
    };
    for (const auto &operation : operations) {
        gralloc_standin::ClearCalls();
        EXPECT_THROW(operation(mBuffer.Get()), std::runtime_error);
        // The list is the same as for a successful read, so the failing read was tried once and
        // not repeated.
        EXPECT_EQ(Calls(), OneOptionsRead(mBuffer.Get()));
    }
}

}  // namespace
