// Running out of memory while the YUV-info table is built on first use: the
// standard failure reaches the caller, the output is untouched, and a later
// call builds the table and answers. A program of its own, so that the table
// is not yet built.
#include <gtest/gtest.h>

#include <new>

#include "AllocHooks.h"
#include "GraBufferProcessor.h"

using namespace Vendor::Taluvo;

namespace {

TEST(GraBufferYuvInfoOutOfMemoryTest, FailedFirstBuildIsRetriedByTheNextCall) {
    bool threw = false;
    int yuvInfo = -1;
    const size_t runs = TaluvoTest::SweepAllocationFailures(
        [&]() {
            threw = false;
            yuvInfo = -1;
            ColorInfo colorInfo{0, PRIMARIES_BT2020, RANGE_TYPE_LIMITED};
            try {
                EXPECT_EQ(GraBufferProcessor::ConvertToYuvInfo(colorInfo, yuvInfo), 0);
            } catch (const std::bad_alloc &) {
                threw = true;
            }
        },
        [&](bool failed) {
            EXPECT_EQ(threw, failed);
            EXPECT_EQ(yuvInfo, failed ? -1 : 6);
        });
    EXPECT_GT(runs, 1u);  // the first build did fail at least once
}

}  // namespace
