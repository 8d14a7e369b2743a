// The first use of the YUV-info table from several threads at once; a program
// of its own so that no earlier call has built the table.
#include "GraBufferProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Vendor::Taluvo;

namespace {

TEST(GraBufferYuvInfoFirstUseTest, EightThreadsMakeTheFirstCallTogether) {
    constexpr int THREADS = 8;
    std::atomic<int> waiting{THREADS};
    std::vector<int> codes(THREADS, 0);
    std::vector<int> results(THREADS, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < THREADS; ++i) {
        threads.emplace_back([&, i] {
            ColorInfo colorInfo{0, i % 2 == 0 ? PRIMARIES_BT709 : PRIMARIES_BT2020, RANGE_TYPE_FULL};
            waiting.fetch_sub(1);
            while (waiting.load() > 0) {
                std::this_thread::yield();
            }
            results[static_cast<size_t>(i)] =
                GraBufferProcessor::ConvertToYuvInfo(colorInfo, codes[static_cast<size_t>(i)]);
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    for (size_t i = 0; i < THREADS; ++i) {
        EXPECT_EQ(results[i], 0);
        EXPECT_EQ(codes[i], i % 2 == 0 ? 4 : 7);
    }
}

}  // namespace
