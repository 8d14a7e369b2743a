// SendMsg with a time limit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "MsgThread.h"
#include "MsgThreadTestSupport.h"
#include "RecordingLog.h"

using namespace Vendor::Taluvo;
using namespace TaluvoTest;

namespace {

constexpr uint32_t MSG_SLOW = 1;
constexpr uint32_t MSG_SYNC = 2;

// Remembers the thread that released it.
class ReleaseWitness : public MediaMeta::MetaBase {
public:
    // Keeps a reference only, so the id must outlive each message that carries this witness.
    explicit ReleaseWitness(std::thread::id &releasedOn) : mReleasedOn(releasedOn) {}
    // Runs on whichever thread drops the last shared_ptr to the witness, which is how the test
    // learns where a message died.
    ~ReleaseWitness() override { mReleasedOn = std::this_thread::get_id(); }

private:
    std::thread::id &mReleasedOn;
};

// The worker already runs when a test begins. A WorkerGate serves one MSG_SLOW only, since its
// promises can be set once, and each test has to release it: otherwise the destructor of thread
// would wait for the held handler forever.
class MsgThreadTimedSendTest : public RecordingLogTest {
protected:
    void SetUp() override {
        RecordingLogTest::SetUp();
        ASSERT_EQ(thread.RegisterHandler(MSG_SLOW,
                                         [this](std::shared_ptr<MediaMeta> &) {
                                             workerId = std::this_thread::get_id();
                                             // Looks up the current gate at the time of the call,
                                             // so a test may put in a new one between messages,
                                             // but not while this handler runs.
                                             gate->Hold();
                                             // Counted after the hold, so handled tells how many
                                             // handlers got past the gate, not how many started.
                                             handled.fetch_add(1);
                                             return 3;
                                         }),
                  0);
        ASSERT_EQ(thread.RegisterHandler(MSG_SYNC, [](std::shared_ptr<MediaMeta> &) { return 0; }), 0);
        ASSERT_EQ(thread.CreatThread("TimedSend"), 0);
    }

    void Sync() {
        std::shared_ptr<MediaMeta> reply;
        ASSERT_EQ(thread.SendMsg(Message(MSG_SYNC), reply), 0);
    }

    std::unique_ptr<WorkerGate> gate = std::make_unique<WorkerGate>();  // holds one MSG_SLOW
    std::atomic<int> handled{0};
    std::thread::id workerId;  // written by the worker, read after a Sync
    // Declared last and so destroyed first, which joins the worker while the gate and the counters
    // still exist.
    MsgThread thread;
};

// The handler is held until the send has given up, so its reply comes late:
// it is dropped on the worker, the message handled once, nothing left behind.
TEST_F(MsgThreadTimedSendTest, LimitPassingWhileTheHandlerRunsLeavesItToTheWorker) {
    // Equal to no thread until the witness is destroyed.
    std::thread::id releasedOn;
    auto request = Message(MSG_SLOW);
    request->SetValue("witness",
                      std::shared_ptr<MediaMeta::MetaBase>(std::make_shared<ReleaseWitness>(releasedOn)));
    std::shared_ptr<MediaMeta> reply = MediaMeta::Create();
    // Sent from a second thread, since SendMsg blocks while this one waits for the handler to
    // start. The handler must start within the 20 ms, or the result would be SEND_TIMED_OUT.
    std::thread sender([&] { EXPECT_EQ(thread.SendMsg(request, reply, 20), MsgThread::SEND_STILL_RUNNING); });
    gate->WaitEntered();
    sender.join();
    // The reply was filled beforehand, so null shows that giving up clears it.
    EXPECT_EQ(reply, nullptr);
    EXPECT_EQ(MsgThreadTestPeer::WaitingSenders(thread), 0u);
    ExpectOnlyLog(
        Logs(),
        MsgThreadLog(5, "SendMsg", "msg(%{public}u) got no reply within %{public}u ms: handler still runs",
                     "msg(1) got no reply within 20 ms: handler still runs"));
    request.reset();  // the worker holds the last reference now

    gate->Release();
    // The late reply is dropped before the worker answers the next message, so both thread ids may
    // be read after this.
    Sync();
    EXPECT_EQ(handled.load(), 1);
    EXPECT_EQ(releasedOn, workerId);
    // Still the one warning of the send: dropping the late reply logs nothing.
    EXPECT_EQ(Logs().size(), 1u);
}

// The worker is held by another message, so the timed one never starts: it is
// withdrawn, never handled, and the request is the caller's again.
TEST_F(MsgThreadTimedSendTest, LimitPassingBeforeTheHandlerStartsWithdrawsTheMessage) {
    struct Case {
        const char *name;
        uint32_t timeoutMs;
        const char *warning;
    };
    const Case cases[] = {
        {"queued behind a slow handler", 20, "msg(1) got no reply within 20 ms"},
        {"limit of 0 never queues", 0, "msg(1) got no reply within 0 ms"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The gate of the previous round is used up. The Sync at the end of that round made sure
        // that no handler still uses it.
        gate = std::make_unique<WorkerGate>();
        handled = 0;
        ASSERT_EQ(thread.PostMsg(Message(MSG_SLOW)), 0);
        // From here the worker is busy until Release, so the timed message cannot start, whatever
        // its limit.
        gate->WaitEntered();
        ClearRecordedLogs();
        auto request = Message(MSG_SLOW);
        std::shared_ptr<MediaMeta> reply = MediaMeta::Create();

        EXPECT_EQ(thread.SendMsg(request, reply, c.timeoutMs), MsgThread::SEND_TIMED_OUT);
        EXPECT_EQ(reply, nullptr);
        // Neither the queue nor the worker holds a reference any more, so the caller may change or
        // reuse the request.
        EXPECT_EQ(request.use_count(), 1);
        EXPECT_EQ(MsgThreadTestPeer::QueuedCount(thread), 0u);
        EXPECT_EQ(MsgThreadTestPeer::WaitingSenders(thread), 0u);
        ExpectOnlyLog(Logs(), MsgThreadLog(5, "SendMsg", "msg(%{public}u) got no reply within %{public}u ms",
                                           c.warning));

        gate->Release();
        // A message left in the queue would be reached before this one, so the checks below would
        // notice it.
        Sync();
        EXPECT_EQ(handled.load(), 1);  // the post alone
        EXPECT_FALSE(request->ContainsKey("ret"));
        EXPECT_EQ(Logs().size(), 1u);
    }
}

TEST_F(MsgThreadTimedSendTest, ReplyWithinTheLimitIsDeliveredAsWithoutOne) {
    // Opened before the send, so the handler passes the gate without waiting.
    gate->Release();
    auto request = Message(MSG_SLOW);
    std::shared_ptr<MediaMeta> reply;
    // The limit of a minute is far above what the handler needs, so it cannot pass on a slow
    // machine that still works.
    ASSERT_EQ(thread.SendMsg(request, reply, 60000), 0);
    EXPECT_EQ(reply, request);
    EXPECT_EQ(RetOf(reply), 3);
    EXPECT_TRUE(Logs().empty());
}

// Senders with 1 ms limits against a handler of 0-3 ms, for a bounded number
// of sends: what gave up before its handler started is withdrawn, never
// handled, and its request the caller's again; nothing of theirs stays queued.
TEST(MsgThreadTimedOverloadTest, TimedOutMessagesDoNotStayQueued) {
    constexpr uint32_t MSG_BUSY = MSG_SLOW;
    constexpr int SENDERS = 4;
    constexpr int32_t SENDS_PER_SENDER = 50;
    constexpr int32_t STILL_RUNNING = MsgThread::SEND_STILL_RUNNING;
    std::mutex handledMutex;
    std::set<int32_t> handledTags;
    MsgThread thread;
    ASSERT_EQ(thread.RegisterHandler(MSG_BUSY,
                                     [&](std::shared_ptr<MediaMeta> &meta) {
                                         int32_t tag = -1;
                                         meta->GetValue("tag", tag);
                                         // Tag 8 does not sleep and tag 7 sleeps 3 ms, so against
                                         // limits of 1 ms some sends can be answered and others
                                         // give up.
                                         std::this_thread::sleep_for(std::chrono::milliseconds(tag % 4));
                                         std::lock_guard<std::mutex> lock(handledMutex);
                                         handledTags.insert(tag);
                                         return 0;
                                     }),
              0);
    ASSERT_EQ(thread.RegisterHandler(MSG_SYNC, [](std::shared_ptr<MediaMeta> &) { return 0; }), 0);
    ASSERT_EQ(thread.CreatThread("Overload"), 0);

    // Starts at 1 and not at the 0 of a success, so a send that stored no result is not taken for
    // one.
    std::vector<int32_t> results(SENDERS * SENDS_PER_SENDER, 1);
    std::vector<std::shared_ptr<MediaMeta>> withdrawn(results.size());
    std::vector<std::thread> senders;
    for (int32_t sender = 0; sender < SENDERS; ++sender) {
        senders.emplace_back([&, sender] {
            for (int32_t seq = 0; seq < SENDS_PER_SENDER; ++seq) {
                // Sender 2 with seq 5 has tag 105. The tags run from 0 to 199 without repeats, so
                // the senders write to separate elements and need no lock.
                const int32_t tag = sender * SENDS_PER_SENDER + seq;
                auto request = Message(MSG_BUSY);
                request->SetValue("tag", tag);
                std::shared_ptr<MediaMeta> reply;
                const int32_t result = thread.SendMsg(request, reply, 1);
                results[static_cast<size_t>(tag)] = result;
                if (result == MsgThread::SEND_TIMED_OUT) {
                    request->SetValue("tag", tag);  // the caller's again: no race with the worker
                    // Kept until the end, to show that no worker touches the request after it was
                    // given back.
                    withdrawn[static_cast<size_t>(tag)] = request;
                }
            }
        });
    }
    for (std::thread &sender : senders) {
        sender.join();
    }
    ASSERT_EQ(thread.DestroyThread(), 0);
    // A stop leaves waiting messages queued, so 0 means that the timed out ones had been withdrawn
    // before it.
    EXPECT_EQ(MsgThreadTestPeer::QueuedCount(thread), 0u);
    // A second worker would handle anything left over ahead of the MSG_SYNC message, and its tag
    // would then appear in handledTags.
    ASSERT_EQ(thread.CreatThread("Overload"), 0);
    std::shared_ptr<MediaMeta> reply;
    ASSERT_EQ(thread.SendMsg(Message(MSG_SYNC), reply), 0);

    int timedOut = 0;
    for (size_t tag = 0; tag < results.size(); ++tag) {
        SCOPED_TRACE(tag);
        const int32_t result = results[tag];
        // Read without the mutex, because the MSG_SYNC reply came after the last tagged handler.
        const bool handled = handledTags.count(static_cast<int32_t>(tag)) != 0;
        EXPECT_TRUE(result == 0 || result == MsgThread::SEND_TIMED_OUT || result == STILL_RUNNING) << result;
        // Holds both ways: a reply or a handler still running means that the tag was handled in
        // the end, and a timed out send means that it never was.
        EXPECT_EQ(handled, result != MsgThread::SEND_TIMED_OUT);
        if (result == MsgThread::SEND_TIMED_OUT) {
            ++timedOut;
            EXPECT_FALSE(withdrawn[tag]->ContainsKey("ret"));
            EXPECT_EQ(withdrawn[tag].use_count(), 1);
        }
    }
    // Guards the test itself, since without a timeout the checks above would prove nothing. Four
    // senders with 1 ms limits share one handler that sleeps 1.5 ms on average, so some must give
    // up.
    EXPECT_GT(timedOut, 0);
}

}  // namespace
