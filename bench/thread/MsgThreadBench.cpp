// MsgThread against the bare mutex and condition-variable mechanisms it is
// built from: SendMsg round trips against a hand-off of one pointer to a
// worker and back, PostMsg throughput against a worker draining a deque; with
// 1, 2, 4 and 8 client threads. Both workers run at nice -20, as MsgThread's
// does. With several threads the time shown is per message of the whole run
// (the inverse of the throughput). Compare medians, e.g. with
// --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "AllocHooks.h"
#include "MsgThread.h"

using namespace Vendor::Taluvo;

namespace {

constexpr uint32_t MSG_ANSWER = 1;
constexpr uint32_t MSG_COUNT = 2;
constexpr int MAX_SENDERS = 8;
constexpr uint64_t POST_WINDOW = 1024;

void RaiseWorkerPriority() {
    (void)setpriority(PRIO_PROCESS, 0, -20);
}

// The floor of a round trip: a sender hands a pointer to the worker, which
// reads it and hands an int back to that sender alone.
class PointerHandOff {
public:
    PointerHandOff() : mWorker([this] { Run(); }) {}
    ~PointerHandOff() {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStop = true;
        }
        mWork.notify_one();
        mWorker.join();
    }

    int RoundTrip(const int *pointer) {
        Mailbox box(pointer);
        std::unique_lock<std::mutex> lock(mMutex);
        mPending[(mHead + mCount++) % MAX_SENDERS] = &box;
        mWork.notify_one();
        box.done.wait(lock, [&box] { return box.answered; });
        return box.result;
    }

private:
    struct Mailbox {
        explicit Mailbox(const int *in) : pointer(in) {}
        const int *pointer;
        int result = 0;
        bool answered = false;
        std::condition_variable done;
    };

    void Run() {
        RaiseWorkerPriority();
        std::unique_lock<std::mutex> lock(mMutex);
        for (;;) {
            mWork.wait(lock, [this] { return mStop || mCount > 0; });
            if (mStop) {
                return;
            }
            Mailbox *box = mPending[mHead];
            mHead = (mHead + 1) % MAX_SENDERS;
            --mCount;
            lock.unlock();
            const int result = *box->pointer + 1;
            lock.lock();
            box->result = result;
            box->answered = true;
            box->done.notify_one();  // under the lock: the box dies with its sender
        }
    }

    std::mutex mMutex;
    std::condition_variable mWork;
    Mailbox *mPending[MAX_SENDERS] = {};
    int mHead = 0;
    int mCount = 0;
    bool mStop = false;
    std::thread mWorker;
};

// The floor of posting: a worker that drains a deque and counts.
class BareQueue {
public:
    explicit BareQueue(std::atomic<uint64_t> &handled) : mHandled(handled), mWorker([this] { Run(); }) {}
    ~BareQueue() {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStop = true;
        }
        mWork.notify_one();
        mWorker.join();
    }

    void Post(const std::shared_ptr<MediaMeta> &message) {
        std::lock_guard<std::mutex> lock(mMutex);
        mQueue.push_back(message);
        mWork.notify_one();
    }

private:
    void Run() {
        RaiseWorkerPriority();
        std::unique_lock<std::mutex> lock(mMutex);
        for (;;) {
            mWork.wait(lock, [this] { return mStop || !mQueue.empty(); });
            if (mStop) {
                return;
            }
            std::shared_ptr<MediaMeta> message = std::move(mQueue.front());
            mQueue.pop_front();
            lock.unlock();
            mHandled.fetch_add(1, std::memory_order_relaxed);
            message.reset();
            lock.lock();
        }
    }

    std::atomic<uint64_t> &mHandled;
    std::mutex mMutex;
    std::condition_variable mWork;
    std::deque<std::shared_ptr<MediaMeta>> mQueue;
    bool mStop = false;
    std::thread mWorker;
};

std::atomic<uint64_t> gPosted{0};
std::atomic<uint64_t> gHandled{0};

MsgThread &SharedMsgThread() {
    static MsgThread thread;
    static const bool started = [] {
        thread.RegisterHandler(MSG_ANSWER, [](std::shared_ptr<MediaMeta> &) { return 42; });
        thread.RegisterHandler(MSG_COUNT, [](std::shared_ptr<MediaMeta> &) {
            gHandled.fetch_add(1, std::memory_order_relaxed);
            return 0;
        });
        return thread.CreatThread("BenchWorker") == 0;
    }();
    (void)started;
    return thread;
}

PointerHandOff &SharedHandOff() {
    static PointerHandOff handOff;
    return handOff;
}

BareQueue &SharedBareQueue() {
    static BareQueue queue(gHandled);
    return queue;
}

// Allocations per message, counted on the first thread once all have finished.
class AllocationsPerMessage {
public:
    AllocationsPerMessage() : mStart(TaluvoTest::AllocationCount()) {}
    void Report(benchmark::State &state, int64_t messagesPerIteration) const {
        if (state.thread_index() != 0) {
            return;
        }
        const auto messages =
            static_cast<double>(state.iterations() * state.threads() * messagesPerIteration);
        state.counters["allocs_per_msg"] =
            static_cast<double>(TaluvoTest::AllocationCount() - mStart) / messages;
    }

private:
    size_t mStart;
};

void BM_SendMsgRoundTrip(benchmark::State &state) {
    MsgThread &thread = SharedMsgThread();
    const AllocationsPerMessage allocations;
    for (auto _ : state) {
        std::shared_ptr<MediaMeta> request = MediaMeta::Create();
        request->SetValue("msg", MSG_ANSWER);
        std::shared_ptr<MediaMeta> reply;
        benchmark::DoNotOptimize(thread.SendMsg(request, reply));
    }
    allocations.Report(state, 1);
}

void BM_PointerHandOffFloor(benchmark::State &state) {
    PointerHandOff &handOff = SharedHandOff();
    const AllocationsPerMessage allocations;
    const int value = 41;
    for (auto _ : state) {
        benchmark::DoNotOptimize(handOff.RoundTrip(&value));
    }
    allocations.Report(state, 1);
}

// Keeps the worker saturated: a poster waits only while more than POST_WINDOW
// messages are outstanding. The rest is drained after the timed loop.
template <typename PostOne>
void PostSaturated(benchmark::State &state, PostOne post) {
    auto message = MediaMeta::Create();  // the worker alone touches it once posted
    message->SetValue("msg", MSG_COUNT);
    const AllocationsPerMessage allocations;
    auto outstanding = [] {
        const uint64_t handled = gHandled.load(std::memory_order_relaxed);  // first: never above posted
        return gPosted.load(std::memory_order_relaxed) - handled;
    };
    for (auto _ : state) {
        while (outstanding() > POST_WINDOW) {
            std::this_thread::yield();
        }
        gPosted.fetch_add(1, std::memory_order_relaxed);
        post(message);
    }
    while (outstanding() != 0) {
        std::this_thread::yield();
    }
    allocations.Report(state, 1);
    state.SetItemsProcessed(state.iterations());
}

void BM_PostMsgThroughput(benchmark::State &state) {
    MsgThread &thread = SharedMsgThread();
    PostSaturated(state, [&thread](const std::shared_ptr<MediaMeta> &message) { thread.PostMsg(message); });
}

void BM_BareQueueThroughput(benchmark::State &state) {
    BareQueue &queue = SharedBareQueue();
    PostSaturated(state, [&queue](const std::shared_ptr<MediaMeta> &message) { queue.Post(message); });
}

BENCHMARK(BM_SendMsgRoundTrip)->ThreadRange(1, MAX_SENDERS)->UseRealTime();
BENCHMARK(BM_PointerHandOffFloor)->ThreadRange(1, MAX_SENDERS)->UseRealTime();
BENCHMARK(BM_PostMsgThroughput)->ThreadRange(1, MAX_SENDERS)->UseRealTime();
BENCHMARK(BM_BareQueueThroughput)->ThreadRange(1, MAX_SENDERS)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
