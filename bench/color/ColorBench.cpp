// Cost of one call of each colour conversion (tables already built): a
// bitstream colour description to the platform record and on to ColorAspects,
// a reverse code lookup, and HDR static metadata in both directions. Counter
// "allocs" is the number of heap allocations per call (none expected).
#include <benchmark/benchmark.h>

#include "AllocHooks.h"
#include "ColorUtils.h"

using namespace Vendor::Taluvo;
using namespace OHOS::HDI::Display::Graphic::Common::V1_0;

namespace {

template <typename Call>
void RunCounted(benchmark::State &state, Call call) {
    call();  // builds any table on first use, outside the measurement
    const auto before = TaluvoTest::AllocationCount();
    for (auto _ : state) {
        call();
    }
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(TaluvoTest::AllocationCount() - before),
                                                  benchmark::Counter::kAvgIterations);
}

void BM_StreamToGraphicColor(benchmark::State &state) {
    ColorDescriptionInfo info{0, 9, 16, 9};
    CM_ColorSpaceInfo graphic{};
    RunCounted(state, [&]() {
        benchmark::DoNotOptimize(info);
        StandardColorAspectsToGraphicColorInfo(info, graphic);
        benchmark::DoNotOptimize(graphic);
    });
}
BENCHMARK(BM_StreamToGraphicColor);

void BM_GraphicToInnerColor(benchmark::State &state) {
    CM_ColorSpaceInfo graphic{COLORPRIMARIES_BT2020, TRANSFUNC_PQ, MATRIX_BT2020, RANGE_LIMITED};
    RunCounted(state, [&]() {
        benchmark::DoNotOptimize(graphic);
        benchmark::DoNotOptimize(GraphicColorInfoToInnerColorAspects(graphic));
    });
}
BENCHMARK(BM_GraphicToInnerColor);

void BM_TransferCode(benchmark::State &state) {
    Transfer transfer = TRANSFER_OTHER;  // the last row of its table
    RunCounted(state, [&]() {
        benchmark::DoNotOptimize(transfer);
        benchmark::DoNotOptimize(GetTransferNum(transfer));
    });
}
BENCHMARK(BM_TransferCode);

HdrSeiInfo ExampleSei() {
    return {{8500, 6550, 35400}, {39850, 2300, 14600}, 15635, 16450, 10000000, 50, 1000, 400};
}

void BM_SeiToGraphicStaticMeta(benchmark::State &state) {
    const HdrSeiInfo sei = ExampleSei();
    HdrStaticMetadata graphic{};
    RunCounted(state, [&]() {
        InnerStaticMetaToGraphicStaticMeta(sei, graphic);
        benchmark::DoNotOptimize(graphic);
    });
}
BENCHMARK(BM_SeiToGraphicStaticMeta);

void BM_GraphicToInnerStaticMeta(benchmark::State &state) {
    HdrStaticMetadata graphic{};
    InnerStaticMetaToGraphicStaticMeta(ExampleSei(), graphic);
    HdrStaticMetaData inner{};
    RunCounted(state, [&]() {
        benchmark::DoNotOptimize(graphic);
        GraphicStaticMetaToInnerStaticMeta(graphic, inner);
        benchmark::DoNotOptimize(inner);
    });
}
BENCHMARK(BM_GraphicToInnerStaticMeta);

}  // namespace

BENCHMARK_MAIN();
