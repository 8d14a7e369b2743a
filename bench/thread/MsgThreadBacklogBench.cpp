// MsgThread under a backlog that no worker drains while it builds: the
// slowest PostMsg as 100 k, 1 M and 4 M messages come to wait (counters
// slowest_post_us_100k, _1m and _4m), then, once a worker has handled them all
// and malloc_trim(0) has run, the process's resident set (rss_after_mib,
// rss_before_mib before the first post). One reused container is posted, so
// that the figures are the queue's own. Uses only the public calls of 1.1.0,
// so that it builds against that release too. One run per process (the heap
// keeps what an earlier run left), e.g.
//   for run in 1 2 3; do taskset -c 4-5 MsgThreadBacklogBench; done
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

#include "MsgThread.h"

using namespace Vendor::Taluvo;

namespace {

constexpr uint32_t MSG_COUNT = 1;
constexpr uint64_t BACKLOG = 4 * 1024 * 1024;

double ResidentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;  // in kB
        }
    }
    return 0;
}

void BM_PostMsgBacklogThenDrain(benchmark::State &state) {
    for (auto _ : state) {
        std::atomic<uint64_t> handled{0};
        MsgThread thread;
        thread.RegisterHandler(MSG_COUNT, [&handled](std::shared_ptr<MediaMeta> &) {
            handled.fetch_add(1, std::memory_order_relaxed);
            return 0;
        });
        std::shared_ptr<MediaMeta> message = MediaMeta::Create();
        message->SetValue("msg", MSG_COUNT);
        message->SetValue("ret", 0);  // its "ret" already there: the worker's store allocates nothing
        (void)malloc_trim(0);
        state.counters["rss_before_mib"] = ResidentMiB();
        std::chrono::nanoseconds slowest{0};
        for (uint64_t posted = 1; posted <= BACKLOG; ++posted) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(thread.PostMsg(message));
            slowest = std::max(slowest, std::chrono::steady_clock::now() - start);
            const double us = static_cast<double>(slowest.count()) / 1000.0;
            if (posted == 100 * 1000) {
                state.counters["slowest_post_us_100k"] = us;
            } else if (posted == 1000 * 1000) {
                state.counters["slowest_post_us_1m"] = us;
            } else if (posted == BACKLOG) {
                state.counters["slowest_post_us_4m"] = us;
            }
        }
        thread.CreatThread("Backlog");
        while (handled.load(std::memory_order_relaxed) != BACKLOG) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the worker back asleep
        (void)malloc_trim(0);
        state.counters["rss_after_mib"] = ResidentMiB();
        thread.DestroyThread();
    }
}

BENCHMARK(BM_PostMsgBacklogThenDrain)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
