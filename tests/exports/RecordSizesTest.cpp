// Sizes of the exported records that hold types of the C++ runtime, on each
// runtime the library is built for. The ABI baseline (taluvobase.abi) names
// those runtime types without describing them, and it is written on one
// runtime only; these sizes pin the rest. A record whose size changes here
// breaks modules built against the old headers on that runtime (see the README
// on the SOVERSION): change the row together with the record.
#include <gtest/gtest.h>

#include <cstddef>

#include "MediaMeta.h"
#include "MediaProcessor.h"
#include "MsgThread.h"
#include "TaluvoBufferHandle.h"

using namespace Vendor::Taluvo;

namespace {

// Bytes on libstdc++ and libc++, each on x86-64 and on 64-bit Arm.
struct Sizes {
    size_t libstdcxxX86;
    size_t libstdcxxArm;
    size_t libcxxX86;
    size_t libcxxArm;
};

struct RecordSize {
    const char *name;
    size_t actual;
    Sizes expected;
};

const RecordSize RECORDS[] = {
    {"MsgThread", sizeof(MsgThread), {480, 488, 400, 408}},
    {"MediaMeta", sizeof(MediaMeta), {88, 88, 64, 64}},
    {"MediaMeta::MetaItem", sizeof(MediaMeta::MetaItem), {80, 80, 80, 80}},
    {"MediaMeta::const_iterator", sizeof(MediaMeta::const_iterator), {16, 16, 16, 16}},
    {"MediaLiteAny", sizeof(MediaLiteAny), {48, 48, 48, 48}},
    {"AlgoInstanceParam", sizeof(AlgoInstanceParam), {32, 32, 24, 24}},
    {"MediaProcessorCopybit", sizeof(MediaProcessorCopybit), {72, 72, 64, 64}},
    {"MediaProcessorHdr2Sdr", sizeof(MediaProcessorHdr2Sdr), {72, 72, 64, 64}},
    {"MediaProcessorAISR", sizeof(MediaProcessorAISR), {40, 40, 32, 32}},
    {"TaluvoBufferHandle", sizeof(TaluvoBufferHandle), {56, 56, 56, 56}},
};

#if defined(_LIBCPP_VERSION) && defined(__aarch64__)
constexpr size_t Sizes::*RUNTIME = &Sizes::libcxxArm;
#elif defined(_LIBCPP_VERSION) && defined(__x86_64__)
constexpr size_t Sizes::*RUNTIME = &Sizes::libcxxX86;
#elif defined(__GLIBCXX__) && defined(__aarch64__)
constexpr size_t Sizes::*RUNTIME = &Sizes::libstdcxxArm;
#elif defined(__GLIBCXX__) && defined(__x86_64__)
constexpr size_t Sizes::*RUNTIME = &Sizes::libstdcxxX86;
#else
#error "no record sizes for this runtime: add a column"
#endif

TEST(RecordSizesTest, RecordsHoldingRuntimeTypesKeepTheirSize) {
    for (const auto &record : RECORDS) {
        EXPECT_EQ(record.actual, record.expected.*RUNTIME) << record.name;
    }
}

}  // namespace
