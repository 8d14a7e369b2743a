// A real-time sender and a normal worker on one CPU: the sender must sleep
// while it waits, or the worker never runs to answer it.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <thread>

#include "MsgThread.h"
#include "MsgThreadTestSupport.h"

using namespace Vendor::Taluvo;
using namespace TaluvoTest;

namespace {

constexpr uint32_t MSG_WORK = 1;
constexpr int SENDS = 200;
// Far above any honest figure: a send that sleeps while it waits uses a few
// microseconds of its own CPU, also under the sanitizers or an emulator. One
// that spins keeps its CPU until the system lends the worker some time (about
// 950 ms on kernels that reserve 5% for normal threads) or forever.
constexpr double MAX_SENDER_CPU_MS_PER_SEND = 50.0;
constexpr auto WATCHDOG_LIMIT = std::chrono::seconds(5);

double ThreadCpuMs() {
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Restores the calling thread's CPUs and scheduling when the test ends.
class SchedulingGuard {
public:
    SchedulingGuard() : mThread(pthread_self()) {
        pthread_getaffinity_np(mThread, sizeof(mCpus), &mCpus);
        pthread_getschedparam(mThread, &mPolicy, &mParam);
    }
    ~SchedulingGuard() {
        pthread_setschedparam(mThread, mPolicy, &mParam);
        pthread_setaffinity_np(mThread, sizeof(mCpus), &mCpus);
    }
    SchedulingGuard(const SchedulingGuard &) = delete;
    SchedulingGuard &operator=(const SchedulingGuard &) = delete;

private:
    pthread_t mThread;
    cpu_set_t mCpus = {};
    int mPolicy = SCHED_OTHER;
    sched_param mParam = {};
};

TEST(MsgThreadRealTimeTest, RealTimeSenderSleepsWhileANormalWorkerOnItsCpuAnswers) {
    const pthread_t sender = pthread_self();
    SchedulingGuard restore;
    // Started before the pinning, so that it may run on any CPU: if the sender
    // keeps its CPU from the worker, the watchdog lowers it to normal
    // scheduling, which lets the worker finish the sends.
    std::promise<void> finished;
    std::atomic<bool> watchdogFired{false};
    std::thread watchdog([&, done = finished.get_future()] {
        if (done.wait_for(WATCHDOG_LIMIT) != std::future_status::ready) {
            watchdogFired = true;
            const sched_param normal = {};
            pthread_setschedparam(sender, SCHED_OTHER, &normal);
        }
    });
    auto stopWatchdog = [&] {
        finished.set_value();
        watchdog.join();
    };

    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(static_cast<size_t>(sched_getcpu()), &one);
    ASSERT_EQ(pthread_setaffinity_np(sender, sizeof(one), &one), 0);
    MsgThread thread;  // its worker inherits the one CPU and normal scheduling
    ASSERT_EQ(thread.RegisterHandler(MSG_WORK, [](std::shared_ptr<MediaMeta> &) { return 0; }), 0);
    ASSERT_EQ(thread.CreatThread("RtWorker"), 0);
    const auto request = Message(MSG_WORK);  // reused: the sender allocates nothing while it runs first
    std::shared_ptr<MediaMeta> reply;
    ASSERT_EQ(thread.SendMsg(request, reply), 0);

    const sched_param realTime = {1};
    const int refused = pthread_setschedparam(sender, SCHED_FIFO, &realTime);
    if (refused != 0) {
        stopWatchdog();
        GTEST_SKIP() << "SCHED_FIFO is not permitted here: " << std::strerror(refused);
    }
    int answered = 0;
    double longestSendCpuMs = 0;
    for (int send = 0; send < SENDS; ++send) {
        const double cpuBefore = ThreadCpuMs();
        answered += thread.SendMsg(request, reply) == 0 ? 1 : 0;
        longestSendCpuMs = std::max(longestSendCpuMs, ThreadCpuMs() - cpuBefore);
    }
    stopWatchdog();

    EXPECT_EQ(answered, SENDS);
    EXPECT_FALSE(watchdogFired.load()) << "the real-time sender kept the worker from running";
    EXPECT_LT(longestSendCpuMs, MAX_SENDER_CPU_MS_PER_SEND) << "the sender spun while it waited";
}

}  // namespace
