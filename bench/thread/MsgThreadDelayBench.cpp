// Delayed messages of MsgThread against boost::asio::steady_timer on one
// io_context thread, and what RemoveMsgs and HasMsgs cost:
// - each iteration posts 10,000 messages with delays of 1-20 ms (one fixed
//   pseudo-random sequence) and waits until all are handled; the time shown is
//   that of the posting alone (for asio: making, arming and waiting on a timer
//   per message), the counters lateness_p50_us and lateness_p99_us give how
//   long after its due time each message was handled, over all iterations;
// - HasMsgs of a number that no message has and RemoveMsgs of one that 100
//   have, with 10,000 messages waiting (half queued, half delayed, no worker).
// The messages are made before the timed posting, for both. Workers run at
// nice -20; asio also with the 1 ns timer slack of MsgThread's worker. Run pinned and repeated, e.g.
//   taskset -c 0-3 MsgThreadDelayBench --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <algorithm>
#include <any>
#include <atomic>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "AsioWorker.h"
#include "MsgThread.h"

using namespace Vendor::Taluvo;

namespace {

using Clock = std::chrono::steady_clock;
using AnyMap = std::map<std::string, std::any>;

constexpr uint32_t MSG_LATE = 1;
constexpr size_t POSTS = 10000;
constexpr uint32_t WAITING_NUMBERS = 100;  // the 10,000 waiting messages spread over these
constexpr uint32_t ABSENT_NUMBER = 100000;

// Delays of 1-20 ms, the same sequence in every run.
const std::vector<uint32_t> &Delays() {
    static const std::vector<uint32_t> delays = [] {
        std::minstd_rand random(19);
        std::uniform_int_distribution<uint32_t> delayMs(1, 20);
        std::vector<uint32_t> all(POSTS);
        for (uint32_t &delay : all) {
            delay = delayMs(random);
        }
        return all;
    }();
    return delays;
}

// The due time of each message of one iteration, written before it is posted,
// and how late it was handled, written by the worker.
class Lateness {
public:
    void Start() {
        mDue.assign(POSTS, Clock::time_point());
        mHandled = 0;
    }
    void Post(size_t index) { mDue[index] = Clock::now() + std::chrono::milliseconds(Delays()[index]); }
    void Handled(size_t index) {
        mLateNs.push_back(
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - mDue[index]).count());
        mHandled.fetch_add(1, std::memory_order_release);
    }
    void WaitAll() const {
        while (mHandled.load(std::memory_order_acquire) != POSTS) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void Report(benchmark::State &state) {
        std::sort(mLateNs.begin(), mLateNs.end());
        auto percentile = [this](double p) {
            return static_cast<double>(
                       mLateNs[static_cast<size_t>(p * static_cast<double>(mLateNs.size() - 1))]) /
                   1e3;
        };
        state.counters["lateness_p50_us"] = percentile(0.5);
        state.counters["lateness_p99_us"] = percentile(0.99);
        mLateNs.clear();
    }

private:
    std::vector<Clock::time_point> mDue;
    std::vector<int64_t> mLateNs;  // the worker's alone until WaitAll has returned
    std::atomic<size_t> mHandled{0};
};

Lateness gLateness;

template <typename PostAll>
void TimePosting(benchmark::State &state, PostAll postAll) {
    const auto start = Clock::now();
    postAll();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    gLateness.WaitAll();
}

MsgThread &LateThread() {
    static MsgThread thread;
    static const bool started = [] {
        thread.RegisterHandler(MSG_LATE, [](std::shared_ptr<MediaMeta> &meta) {
            uint64_t index = 0;
            meta->GetValue("index", index);
            gLateness.Handled(index);
            return 0;
        });
        return thread.CreatThread("DelayBench") == 0;
    }();
    (void)started;
    return thread;
}

void BM_PostMsgDelayed(benchmark::State &state) {
    MsgThread &thread = LateThread();
    for (auto _ : state) {
        std::vector<std::shared_ptr<MediaMeta>> messages(POSTS);
        for (size_t index = 0; index < POSTS; ++index) {
            messages[index] = MediaMeta::Create();
            messages[index]->SetValue("msg", MSG_LATE);
            messages[index]->SetValue("index", uint64_t{index});
        }
        gLateness.Start();
        TimePosting(state, [&] {
            for (size_t index = 0; index < POSTS; ++index) {
                gLateness.Post(index);
                thread.PostMsg(messages[index], Delays()[index]);
            }
        });
    }
    gLateness.Report(state);
}

AsioWorker &SharedAsio() {
    static AsioWorker asio;
    return asio;
}

// The same peer with the timer slack of MsgThread's worker.
AsioWorker &TightAsio() {
    static AsioWorker asio(1);
    return asio;
}

void AsioSteadyTimer(benchmark::State &state, AsioWorker &asio) {
    for (auto _ : state) {
        std::vector<std::shared_ptr<AnyMap>> messages(POSTS);
        for (size_t index = 0; index < POSTS; ++index) {
            messages[index] = std::make_shared<AnyMap>();
            (*messages[index])["msg"] = MSG_LATE;
        }
        gLateness.Start();
        TimePosting(state, [&] {
            for (size_t index = 0; index < POSTS; ++index) {
                auto timer = std::make_unique<boost::asio::steady_timer>(asio.Context());
                gLateness.Post(index);
                timer->expires_after(std::chrono::milliseconds(Delays()[index]));
                boost::asio::steady_timer &armed = *timer;
                armed.async_wait([timer = std::move(timer), message = std::move(messages[index]),
                                  index](const boost::system::error_code &) {
                    benchmark::DoNotOptimize(std::any_cast<uint32_t>(message->at("msg")));
                    gLateness.Handled(index);
                });
            }
        });
    }
    gLateness.Report(state);
}

void BM_AsioSteadyTimer(benchmark::State &state) {
    AsioSteadyTimer(state, SharedAsio());
}

void BM_AsioSteadyTimerTightSlack(benchmark::State &state) {
    AsioSteadyTimer(state, TightAsio());
}

std::shared_ptr<MediaMeta> Numbered(uint32_t number) {
    auto message = MediaMeta::Create();
    message->SetValue("msg", number);
    return message;
}

// Half queued, half delayed by a minute, over WAITING_NUMBERS numbers; no worker.
void PostWaiting(MsgThread &thread, uint32_t number, size_t count) {
    for (size_t at = 0; at < count; ++at) {
        if (at % 2 == 0) {
            thread.PostMsg(Numbered(number));
        } else {
            thread.PostMsg(Numbered(number), 60000);
        }
    }
}

MsgThread &WaitingThread() {
    static MsgThread thread;
    static const bool filled = [] {
        for (uint32_t number = 0; number < WAITING_NUMBERS; ++number) {
            PostWaiting(thread, number, POSTS / WAITING_NUMBERS);
        }
        return true;
    }();
    (void)filled;
    return thread;
}

void BM_HasMsgsOf10kWaiting(benchmark::State &state) {
    MsgThread &thread = WaitingThread();
    for (auto _ : state) {
        benchmark::DoNotOptimize(thread.HasMsgs(ABSENT_NUMBER));
    }
}

// Removes the 100 messages of one number and queues them again, untimed.
void BM_RemoveMsgsOf10kWaiting(benchmark::State &state) {
    MsgThread &thread = WaitingThread();
    uint32_t number = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(thread.RemoveMsgs(number));
        state.PauseTiming();
        PostWaiting(thread, number, POSTS / WAITING_NUMBERS);
        number = (number + 1) % WAITING_NUMBERS;
        state.ResumeTiming();
    }
}

BENCHMARK(BM_PostMsgDelayed)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AsioSteadyTimer)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AsioSteadyTimerTightSlack)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HasMsgsOf10kWaiting)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RemoveMsgsOf10kWaiting)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
