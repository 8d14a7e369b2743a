// First use of the lazily built conversion tables from several threads at
// once (run under ThreadSanitizer too). A program of its own, so that these
// calls really are the first ones.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ColorUtils.h"

using namespace Vendor::Taluvo;
using namespace OHOS::HDI::Display::Graphic::Common::V1_0;

namespace {

TEST(ColorTablesFirstUseTest, EightThreadsConvertAtOnce) {
    constexpr int threadCount = 8;
    std::atomic<int> waiting{threadCount};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        threads.emplace_back([&waiting, &failures]() {
            waiting.fetch_sub(1);
            while (waiting.load() > 0) {
                std::this_thread::yield();
            }
            CM_ColorSpaceInfo graphic{};
            StandardColorAspectsToGraphicColorInfo({0, 9, 16, 9}, graphic);
            const ColorAspects aspects = GraphicColorInfoToInnerColorAspects(graphic);
            const bool forwardOk = graphic.primaries == COLORPRIMARIES_BT2020 &&
                                   graphic.transfunc == TRANSFUNC_PQ && graphic.matrix == MATRIX_BT2020 &&
                                   graphic.range == RANGE_LIMITED;
            const ColorAspects expected{RANGE_TYPE_LIMITED, PRIMARIES_BT2020, TRANSFER_ST2084,
                                        MATRIX_COEFFS_BT2020};
            if (!forwardOk || !IsSameColor(aspects, expected)) {
                failures.fetch_add(1);
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
