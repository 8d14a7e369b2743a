// MsgThread against its peers, with 1, 2, 4 and 8 client threads:
// - SendMsg round trips against the bare floor (a hand-off of one pointer to a
//   worker and back to that sender alone) and against an asio io_context on
//   one thread (post + std::promise) that handles the same message or a
//   freshly made shared map with the same key;
// - PostMsg of a reused container against a worker draining a deque under a
//   mutex and a condition variable;
// - PostMsg of a freshly built message against asio posting a freshly made
//   shared map with the same key;
// - PostMsg of a reused container with slow-handler reports on (a threshold
//   never reached), and with 10,000 delayed messages waiting, against the
//   plain one.
// Every worker runs at nice -20, as MsgThread's does. With several threads the
// time shown is per message of the whole run (the inverse of the throughput).
// Run pinned and repeated, e.g.
//   taskset -c 0-3 MsgThreadBench --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <any>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "AllocHooks.h"
#include "AsioWorker.h"
#include "MsgThread.h"

using namespace Vendor::Taluvo;

namespace {

constexpr uint32_t MSG_ANSWER = 1;
constexpr uint32_t MSG_COUNT = 2;
constexpr int MAX_SENDERS = 8;
constexpr uint64_t POST_WINDOW = 1024;

std::shared_ptr<MediaMeta> FreshMessage(uint32_t number) {
    std::shared_ptr<MediaMeta> message = MediaMeta::Create();
    message->SetValue("msg", number);
    return message;
}

// A poster's reused messages: a ring one longer than the posts that can be
// outstanding, so a message is posted again only after a later one of the
// same poster was handled, when the worker (in order) is done with it. One
// container posted again while it waits would have the poster read "msg"
// while the worker writes "ret".
class ReusedMessages {
public:
    ReusedMessages() {
        for (auto &message : mRing) {
            message = FreshMessage(MSG_COUNT);
        }
    }
    const std::shared_ptr<MediaMeta> &Next() {
        mNext = mNext + 1 == mRing.size() ? 0 : mNext + 1;
        return mRing[mNext];
    }

private:
    std::array<std::shared_ptr<MediaMeta>, POST_WINDOW + 2> mRing;
    size_t mNext = 0;
};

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

AsioWorker &SharedAsio() {
    static AsioWorker asio;
    return asio;
}

// Allocations per message, counted on the first thread once all have finished.
class AllocationsPerMessage {
public:
    AllocationsPerMessage() : mStart(TaluvoTest::AllocationCount()) {}
    void Report(benchmark::State &state) const {
        if (state.thread_index() != 0) {
            return;
        }
        const auto messages = static_cast<double>(state.iterations() * state.threads());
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
        std::shared_ptr<MediaMeta> request = FreshMessage(MSG_ANSWER);
        std::shared_ptr<MediaMeta> reply;
        benchmark::DoNotOptimize(thread.SendMsg(request, reply));
    }
    allocations.Report(state);
}

// The same message and the same work on the worker ("ret" written), handed
// back through a promise.
void BM_AsioPostPromiseRoundTrip(benchmark::State &state) {
    AsioWorker &asio = SharedAsio();
    const AllocationsPerMessage allocations;
    for (auto _ : state) {
        std::shared_ptr<MediaMeta> request = FreshMessage(MSG_ANSWER);
        std::promise<std::shared_ptr<MediaMeta>> done;
        std::future<std::shared_ptr<MediaMeta>> reply = done.get_future();
        asio.Post([&done, request] {
            request->SetValue("ret", 42);
            done.set_value(request);
        });
        benchmark::DoNotOptimize(reply.get());
    }
    allocations.Report(state);
}

// The usual peer of a round trip: a fresh shared map of any values with its
// number under "msg", the handler's result written back under "ret".
void BM_AsioFreshMapRoundTrip(benchmark::State &state) {
    AsioWorker &asio = SharedAsio();
    const AllocationsPerMessage allocations;
    for (auto _ : state) {
        auto request = std::make_shared<std::map<std::string, std::any>>();
        (*request)["msg"] = MSG_ANSWER;
        std::promise<std::shared_ptr<std::map<std::string, std::any>>> done;
        auto reply = done.get_future();
        asio.Post([&done, request] {
            benchmark::DoNotOptimize(std::any_cast<uint32_t>(request->at("msg")));
            (*request)["ret"] = 42;
            done.set_value(request);
        });
        benchmark::DoNotOptimize(reply.get());
    }
    allocations.Report(state);
}

void BM_PointerHandOffFloor(benchmark::State &state) {
    PointerHandOff &handOff = SharedHandOff();
    const AllocationsPerMessage allocations;
    const int value = 41;
    for (auto _ : state) {
        benchmark::DoNotOptimize(handOff.RoundTrip(&value));
    }
    allocations.Report(state);
}

// Keeps the worker saturated: a poster waits only while more than POST_WINDOW
// messages are outstanding. The rest is drained after the timed loop.
template <typename PostOne>
void PostSaturated(benchmark::State &state, PostOne post) {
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
        post();
    }
    while (outstanding() != 0) {
        std::this_thread::yield();
    }
    allocations.Report(state);
    state.SetItemsProcessed(state.iterations());
}

void BM_PostMsgReusedThroughput(benchmark::State &state) {
    MsgThread &thread = SharedMsgThread();
    ReusedMessages messages;
    PostSaturated(state, [&thread, &messages] { thread.PostMsg(messages.Next()); });
}

// Two clock reads per message, what the reports cost while they are on.
void BM_PostMsgReusedSlowReportsOnThroughput(benchmark::State &state) {
    MsgThread &thread = SharedMsgThread();
    if (state.thread_index() == 0) {
        thread.SetSlowHandlerThreshold(60000);
    }
    ReusedMessages messages;
    PostSaturated(state, [&thread, &messages] { thread.PostMsg(messages.Next()); });
    if (state.thread_index() == 0) {
        thread.SetSlowHandlerThreshold(0);
    }
}

// The same with 10,000 other messages waiting for a due time an hour away,
// which RemoveMsgs and HasMsgs would have to look through: posting must not
// get slower for them.
void BM_PostMsgReused10kDelayedThroughput(benchmark::State &state) {
    constexpr uint32_t MSG_PARKED = 3;
    constexpr uint32_t HOUR_MS = 3600 * 1000;
    static MsgThread thread;
    static const bool started = [] {
        thread.RegisterHandler(MSG_COUNT, [](std::shared_ptr<MediaMeta> &) {
            gHandled.fetch_add(1, std::memory_order_relaxed);
            return 0;
        });
        for (int parked = 0; parked < 10000; ++parked) {
            thread.PostMsg(FreshMessage(MSG_PARKED), HOUR_MS);
        }
        return thread.CreatThread("BenchDelayed") == 0;
    }();
    (void)started;
    ReusedMessages messages;
    PostSaturated(state, [&messages] { thread.PostMsg(messages.Next()); });
}

void BM_BareQueueReusedThroughput(benchmark::State &state) {
    BareQueue &queue = SharedBareQueue();
    ReusedMessages messages;
    PostSaturated(state, [&queue, &messages] { queue.Post(messages.Next()); });
}

void BM_PostMsgFreshThroughput(benchmark::State &state) {
    MsgThread &thread = SharedMsgThread();
    PostSaturated(state, [&thread] { thread.PostMsg(FreshMessage(MSG_COUNT)); });
}

// The usual peer of a fresh message: a shared map of any values, its number
// under "msg", the handler's result written back under "ret".
void BM_AsioPostFreshMapThroughput(benchmark::State &state) {
    AsioWorker &asio = SharedAsio();
    PostSaturated(state, [&asio] {
        auto message = std::make_shared<std::map<std::string, std::any>>();
        (*message)["msg"] = MSG_COUNT;
        asio.Post([message] {
            benchmark::DoNotOptimize(std::any_cast<uint32_t>(message->at("msg")));
            (*message)["ret"] = 0;
            gHandled.fetch_add(1, std::memory_order_relaxed);
        });
    });
}

BENCHMARK(BM_SendMsgRoundTrip)->ThreadRange(1, MAX_SENDERS)->UseRealTime();
BENCHMARK(BM_AsioPostPromiseRoundTrip)->ThreadRange(1, MAX_SENDERS)->UseRealTime();
BENCHMARK(BM_AsioFreshMapRoundTrip)->ThreadRange(1, MAX_SENDERS)->UseRealTime();
BENCHMARK(BM_PointerHandOffFloor)->ThreadRange(1, MAX_SENDERS)->UseRealTime();
BENCHMARK(BM_PostMsgReusedThroughput)->ThreadRange(1, MAX_SENDERS)->UseRealTime();
BENCHMARK(BM_PostMsgReusedSlowReportsOnThroughput)->ThreadRange(1, MAX_SENDERS)->UseRealTime();
BENCHMARK(BM_PostMsgReused10kDelayedThroughput)->ThreadRange(1, MAX_SENDERS)->UseRealTime();
BENCHMARK(BM_BareQueueReusedThroughput)->ThreadRange(1, MAX_SENDERS)->UseRealTime();
BENCHMARK(BM_PostMsgFreshThroughput)->ThreadRange(1, MAX_SENDERS)->UseRealTime();
BENCHMARK(BM_AsioPostFreshMapThroughput)->ThreadRange(1, MAX_SENDERS)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
