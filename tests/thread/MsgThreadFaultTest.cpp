// The message thread when handlers, memory or the object's owner let it down:
// every sender comes back, with -1 and an empty reply, and one line says why.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "AllocHooks.h"
#include "MsgThread.h"
#include "MsgThreadTestSupport.h"
#include "RecordingLog.h"

using namespace Vendor::Taluvo;
using namespace TaluvoTest;

namespace {

constexpr uint32_t MSG_WORK = 1;
constexpr uint32_t MSG_THROW = 7;
constexpr int32_t WORK_RESULT = 5;

class MsgThreadFaultTest : public RecordingLogTest {
protected:
    void SetUp() override {
        RecordingLogTest::SetUp();
        ASSERT_EQ(thread.RegisterHandler(MSG_WORK,
                                         [this](std::shared_ptr<MediaMeta> &) {
                                             afterHandler();
                                             return WORK_RESULT;
                                         }),
                  0);
    }

    void Start() {
        ASSERT_EQ(thread.CreatThread("FaultTest"), 0);
        std::shared_ptr<MediaMeta> reply;
        ASSERT_EQ(thread.SendMsg(Message(MSG_WORK), reply), 0);
        ClearRecordedLogs();
    }

    // Sends request and checks what a failed send must look like: -1, an
    // empty reply, no "ret", and nothing kept of the request.
    void ExpectFailedSend(const std::shared_ptr<MediaMeta> &request) {
        std::shared_ptr<MediaMeta> reply = MediaMeta::Create();
        EXPECT_EQ(thread.SendMsg(request, reply), -1);
        EXPECT_EQ(reply, nullptr);
        EXPECT_EQ(request.use_count(), 1);
    }

    std::function<void()> afterHandler = [] {};  // runs on the worker at the end of MSG_WORK
    MsgThread thread;
};

TEST_F(MsgThreadFaultTest, ThrowingHandlerIsLoggedAndTheWorkerGoesOn) {
    struct Case {
        const char *name;
        std::function<void()> raise;
    };
    const Case cases[] = {
        {"standard exception", [] { throw std::runtime_error("decoder lost"); }},
        {"any other value", [] { throw 42; }},
    };
    const Case *current = nullptr;
    ASSERT_EQ(thread.RegisterHandler(MSG_THROW,
                                     [&current](std::shared_ptr<MediaMeta> &) -> int32_t {
                                         current->raise();
                                         return 0;
                                     }),
              0);
    Start();
    const ExpectedLog threw = ErrorLog("RunHandler", "msg(%{public}u) handler threw", "msg(7) handler threw");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        current = &c;
        ClearRecordedLogs();
        auto posted = Message(MSG_THROW);
        ASSERT_EQ(thread.PostMsg(posted), 0);
        auto sent = Message(MSG_THROW);
        ExpectFailedSend(sent);
        EXPECT_FALSE(sent->ContainsKey("ret"));
        auto logs = Logs();
        ASSERT_EQ(logs.size(), 2u);  // the posted one, then the sent one
        ExpectLog(logs[0], threw);
        ExpectLog(logs[1], threw);

        std::shared_ptr<MediaMeta> reply;
        ASSERT_EQ(thread.SendMsg(Message(MSG_WORK), reply), 0);
        EXPECT_EQ(RetOf(reply), WORK_RESULT);
    }
}

TEST_F(MsgThreadFaultTest, ResultThatCannotBeStoredFailsTheSend) {
    Start();
    auto request = Message(MSG_WORK);
    request->SetValue("ret", std::string("not a number"));
    ExpectFailedSend(request);
    ExpectOnlyLog(Logs(), ErrorLog("PostReponse", "msg(%{public}u) result cannot be stored",
                                   "msg(1) result cannot be stored"));
}

TEST_F(MsgThreadFaultTest, ReusedRequestCarriesTheNewResultNotTheOldOne) {
    int32_t result = 1;
    ASSERT_EQ(
        thread.RegisterHandler(MSG_WORK + 1, [&result](std::shared_ptr<MediaMeta> &) { return result; }), 0);
    Start();
    auto request = Message(MSG_WORK + 1);
    for (result = 1; result <= 3; ++result) {
        std::shared_ptr<MediaMeta> reply;
        ASSERT_EQ(thread.SendMsg(request, reply), 0);
        EXPECT_EQ(RetOf(reply), result);
    }
}

// The worker's 1st, 2nd, ... allocation after the handler fails: a send
// either fails with one error line or carries the handler's result.
TEST_F(MsgThreadFaultTest, WorkerOutOfMemoryAfterTheHandlerNeverStrandsItsSender) {
    Start();
    size_t failingAllocation = 0;
    afterHandler = [&failingAllocation] { FailNthAllocation(failingAllocation, FailOn::THIS_THREAD); };
    for (failingAllocation = 1;; ++failingAllocation) {
        SCOPED_TRACE(failingAllocation);
        ClearRecordedLogs();
        auto request = Message(MSG_WORK);
        std::shared_ptr<MediaMeta> reply;
        const int32_t result = thread.SendMsg(request, reply);
        const bool failed = InjectedFailureHappened();
        StopFailing();
        if (!failed) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(RetOf(reply), WORK_RESULT);
            EXPECT_TRUE(Logs().empty());
            break;
        }
        EXPECT_EQ(result, -1);
        EXPECT_EQ(reply, nullptr);
        EXPECT_EQ(request.use_count(), 1);
        ExpectOnlyLog(Logs(), ErrorLog("PostReponse", "msg(%{public}u) result cannot be stored",
                                       "msg(1) result cannot be stored"));
    }
    EXPECT_GT(failingAllocation, 1u);  // storing a new "ret" allocates
}

// The client's 1st, 2nd, ... allocation in SendMsg fails while the queue
// needs new storage now and then: a failed send queued nothing and used no
// serial. The worker is held, so that the queue grows by one post a round; the
// timed sends behind it are withdrawn when their limit passes.
TEST_F(MsgThreadFaultTest, ClientOutOfMemoryWhileQueueingRefusesAtOnce) {
    constexpr uint32_t MSG_HOLD = 2;
    WorkerGate gate;
    ASSERT_EQ(thread.RegisterHandler(MSG_HOLD,
                                     [&gate](std::shared_ptr<MediaMeta> &) {
                                         gate.Hold();
                                         return 0;
                                     }),
              0);
    Start();
    ASSERT_EQ(thread.PostMsg(Message(MSG_HOLD)), 0);
    gate.WaitEntered();
    const ExpectedLog outOfMemory =
        ErrorLog("Enqueue", "msg queue is out of memory", "msg queue is out of memory");
    const ExpectedLog timedOut = MsgThreadLog(
        5, "SendMsg", "msg(%{public}u) got no reply within %{public}u ms", "msg(1) got no reply within 1 ms");
    size_t refusals = 0;
    for (int round = 0; round < 100; ++round) {
        ASSERT_EQ(thread.PostMsg(Message(MSG_WORK)), 0);
        auto request = Message(MSG_WORK);
        std::shared_ptr<MediaMeta> reply;
        int32_t result = 0;
        uint32_t serialBefore = 0;
        SweepAllocationFailures(
            [&] {
                ClearRecordedLogs();
                reply = nullptr;
                serialBefore = MsgThreadTestPeer::LastReplyId(thread);
                result = thread.SendMsg(request, reply, 1);
            },
            [&](bool failed) {
                EXPECT_EQ(reply, nullptr);
                EXPECT_EQ(request.use_count(), 1);
                if (failed) {
                    ++refusals;
                    EXPECT_EQ(result, -1);
                    EXPECT_EQ(MsgThreadTestPeer::LastReplyId(thread), serialBefore);
                    ExpectOnlyLog(Logs(), outOfMemory);
                } else {
                    EXPECT_EQ(result, MsgThread::SEND_TIMED_OUT);
                    ExpectOnlyLog(Logs(), timedOut);
                }
            },
            FailOn::THIS_THREAD);
    }
    EXPECT_GT(refusals, 0u);
    gate.Release();
    ASSERT_EQ(thread.DestroyThread(), 0);  // before the gate ends
}

TEST_F(MsgThreadFaultTest, DestructorReleasesEveryWaitingSenderBeforeItEnds) {
    constexpr size_t SENDERS = 8;
    auto owned = std::make_unique<MsgThread>();
    ASSERT_EQ(owned->RegisterHandler(MSG_WORK, [](std::shared_ptr<MediaMeta> &) { return 0; }), 0);
    std::atomic<int> released{0};
    std::vector<std::thread> senders;
    for (size_t i = 0; i < SENDERS; ++i) {
        senders.emplace_back([target = owned.get(), &released] {
            auto request = Message(MSG_WORK);
            std::shared_ptr<MediaMeta> reply = request;
            const bool asExpected = target->SendMsg(request, reply) == -1 && reply == nullptr;
            released.fetch_add(asExpected ? 1 : 0);
        });
    }
    // No worker runs: every request waits in the queue, its sender for it.
    while (MsgThreadTestPeer::WaitingSenders(*owned) != SENDERS) {
        std::this_thread::yield();
    }
    owned.reset();  // a sender that touched the object after this would be caught by AddressSanitizer
    for (std::thread &sender : senders) {
        sender.join();
    }
    EXPECT_EQ(released.load(), static_cast<int>(SENDERS));
    auto logs = Logs();
    ASSERT_EQ(logs.size(), SENDERS);
    for (const LogRecord &record : logs) {
        ExpectLog(record, ErrorLog("SendMsg", "msg(%{public}u) got no reply: the thread was destroyed",
                                   "msg(1) got no reply: the thread was destroyed"));
    }
}

// Every call that comes while the destructor waits for the worker's handler
// returns its failure value at once, instead of waiting behind a stop that
// never ends for it, and nothing of it stays.
TEST_F(MsgThreadFaultTest, CallsArrivingWhileTheDestructorRunsReturnTheirFailureAtOnce) {
    constexpr uint32_t MSG_HOLD = 2;
    WorkerGate gate;
    auto owned = std::make_unique<MsgThread>();
    MsgThread *target = owned.get();  // alive until its destructor has returned
    ASSERT_EQ(owned->RegisterHandler(MSG_WORK, [](std::shared_ptr<MediaMeta> &) { return 0; }), 0);
    ASSERT_EQ(owned->RegisterHandler(MSG_HOLD,
                                     [&gate](std::shared_ptr<MediaMeta> &) {
                                         gate.Hold();
                                         return 0;
                                     }),
              0);
    ASSERT_EQ(owned->CreatThread("Doomed"), 0);
    ASSERT_EQ(owned->PostMsg(Message(MSG_HOLD)), 0);
    gate.WaitEntered();
    std::thread destroyer([&owned] { owned.reset(); });
    while (!MsgThreadTestPeer::Stopped(*target)) {
        std::this_thread::yield();
    }
    ClearRecordedLogs();
    auto kept = Message(MSG_WORK);  // what a refused call must not keep
    std::shared_ptr<MediaMeta> reply = MediaMeta::Create();
    const std::shared_ptr<MediaMeta> untouched = reply;
    struct Call {
        const char *name;
        std::function<int64_t()> call;
        int64_t failure;
    };
    const std::vector<Call> calls = {
        {"SendMsg", [&] { return target->SendMsg(kept, reply); }, -1},
        {"SendMsg timed", [&] { return target->SendMsg(kept, reply, 1000); }, -1},
        {"CreatThread", [&] { return target->CreatThread("Again"); }, -1},
        {"PostMsg", [&] { return target->PostMsg(kept); }, -1},
        {"PostMsg delayed", [&] { return target->PostMsg(kept, 10); }, -1},
        {"RegisterHandler",
         [&] { return target->RegisterHandler(MSG_THROW, [](std::shared_ptr<MediaMeta> &) { return 0; }); },
         -1},
        {"RemoveMsgs", [&] { return target->RemoveMsgs(MSG_WORK); }, 0},
        {"HasMsgs", [&] { return target->HasMsgs(MSG_WORK) ? 1 : 0; }, 0},
        {"DestroyThread", [&] { return target->DestroyThread(); }, -1},
        {"SetSlowHandlerThreshold", [&] { return (target->SetSlowHandlerThreshold(5), int64_t{0}); }, 0},
        {"SetQueueLimit", [&] { return (target->SetQueueLimit(5), int64_t{0}); }, 0},
        {"ResetStats", [&] { return (target->ResetStats(), int64_t{0}); }, 0},
        {"Dump", [&] { return target->Dump().empty() ? 1 : 0; }, 1},
        {"GetStats", [&] { return target->GetStats().empty() ? 1 : 0; }, 1},
    };
    for (const Call &call : calls) {
        auto result = std::async(std::launch::async, call.call);
        // Far above any honest time: a refusal takes microseconds.
        const bool atOnce = result.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        EXPECT_TRUE(atOnce) << call.name << " waits for the destructor";
        if (!atOnce) {
            break;  // the object may be gone under the waiting call
        }
        EXPECT_EQ(result.get(), call.failure) << call.name;
        EXPECT_EQ(kept.use_count(), 1) << call.name;
    }
    EXPECT_EQ(reply, untouched);
    gate.Release();
    destroyer.join();
    auto logs = Logs();
    ASSERT_FALSE(logs.empty());
    ExpectLog(logs[0], ErrorLog("SendMsg", "msg(%{public}u) not sent: the thread is being destroyed",
                                "msg(1) not sent: the thread is being destroyed"));
}

}  // namespace
