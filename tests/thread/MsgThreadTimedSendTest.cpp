// SendMsg with a time limit.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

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
    explicit ReleaseWitness(std::thread::id &releasedOn) : mReleasedOn(releasedOn) {}
    ~ReleaseWitness() override { mReleasedOn = std::this_thread::get_id(); }

private:
    std::thread::id &mReleasedOn;
};

class MsgThreadTimedSendTest : public RecordingLogTest {
protected:
    void SetUp() override {
        RecordingLogTest::SetUp();
        ASSERT_EQ(thread.RegisterHandler(MSG_SLOW,
                                         [this](std::shared_ptr<MediaMeta> &) {
                                             workerId = std::this_thread::get_id();
                                             gate->Hold();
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
    MsgThread thread;
};

// The handler is held until the send has given up, so its reply comes late:
// it is dropped on the worker, the message handled once, nothing left behind.
TEST_F(MsgThreadTimedSendTest, LateReplyIsDroppedOnTheWorker) {
    struct Case {
        const char *name;
        uint32_t timeoutMs;
        const char *warning;
    };
    const Case cases[] = {
        {"handler slower than the limit", 20, "msg(1) got no reply within 20 ms"},
        {"limit of 0 never waits", 0, "msg(1) got no reply within 0 ms"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gate = std::make_unique<WorkerGate>();
        ClearRecordedLogs();
        handled = 0;
        std::thread::id releasedOn;
        auto request = Message(MSG_SLOW);
        request->SetValue("witness",
                          std::shared_ptr<MediaMeta::MetaBase>(std::make_shared<ReleaseWitness>(releasedOn)));
        std::shared_ptr<MediaMeta> reply = MediaMeta::Create();

        EXPECT_EQ(thread.SendMsg(request, reply, c.timeoutMs), MsgThread::SEND_TIMED_OUT);
        EXPECT_EQ(reply, nullptr);
        EXPECT_EQ(MsgThreadTestPeer::WaitingSenders(thread), 0u);
        ExpectOnlyLog(Logs(), MsgThreadLog(5, "SendMsg", "msg(%{public}u) got no reply within %{public}u ms",
                                           c.warning));
        request.reset();  // the worker holds the last reference now

        gate->Release();
        Sync();
        EXPECT_EQ(handled.load(), 1);
        EXPECT_EQ(releasedOn, workerId);
        EXPECT_EQ(Logs().size(), 1u);
    }
}

TEST_F(MsgThreadTimedSendTest, ReplyWithinTheLimitIsDeliveredAsWithoutOne) {
    gate->Release();
    auto request = Message(MSG_SLOW);
    std::shared_ptr<MediaMeta> reply;
    ASSERT_EQ(thread.SendMsg(request, reply, 60000), 0);
    EXPECT_EQ(reply, request);
    EXPECT_EQ(RetOf(reply), 3);
    EXPECT_TRUE(Logs().empty());
}

}  // namespace
