// Delayed messages, their removal and inspection, and slow-handler reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "MsgThread.h"
#include "MsgThreadTestSupport.h"
#include "RecordingLog.h"

using namespace Vendor::Taluvo;
using namespace TaluvoTest;

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t MSG_RECORD = 1;
constexpr uint32_t MSG_OTHER = 2;
constexpr uint32_t MSG_HOLD = 3;
constexpr uint32_t MSG_SYNC = 4;
// Only ends a broken run; a working one waits a few delays of milliseconds.
constexpr auto FAR_LIMIT = std::chrono::seconds(20);

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Counts its releases.
class ReleaseCounter : public MediaMeta::MetaBase {
public:
    explicit ReleaseCounter(int &released) : mReleased(released) {}
    ~ReleaseCounter() override { ++mReleased; }

private:
    int &mReleased;
};

class MsgThreadDelayedTest : public RecordingLogTest {
protected:
    void SetUp() override {
        RecordingLogTest::SetUp();
        for (uint32_t number : {MSG_RECORD, MSG_OTHER}) {
            ASSERT_EQ(thread.RegisterHandler(number,
                                             [this, number](std::shared_ptr<MediaMeta> &meta) {
                                                 int32_t seq = -1;
                                                 meta->GetValue("seq", seq);
                                                 std::lock_guard<std::mutex> lock(mMutex);
                                                 handled.push_back(static_cast<int32_t>(number) * 100 + seq);
                                                 handledAt.push_back(Clock::now());
                                                 mChanged.notify_all();
                                                 return 0;
                                             }),
                      0);
        }
        ASSERT_EQ(thread.RegisterHandler(MSG_HOLD,
                                         [this](std::shared_ptr<MediaMeta> &) {
                                             gate.Hold();
                                             return 0;
                                         }),
                  0);
        ASSERT_EQ(thread.RegisterHandler(MSG_SYNC, [](std::shared_ptr<MediaMeta> &) { return 0; }), 0);
    }

    static std::shared_ptr<MediaMeta> Seq(int32_t seq, uint32_t number = MSG_RECORD) {
        auto meta = Message(number);
        meta->SetValue("seq", seq);
        return meta;
    }

    void Start() { ASSERT_EQ(thread.CreatThread("Delayed"), 0); }

    // Returns once the worker has handled everything due before.
    void Sync() {
        std::shared_ptr<MediaMeta> reply;
        ASSERT_EQ(thread.SendMsg(Message(MSG_SYNC), reply), 0);
    }

    // What was handled once count messages were (number * 100 + seq each).
    std::vector<int32_t> WaitHandled(size_t count) {
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait_for(lock, FAR_LIMIT, [this, count] { return handled.size() >= count; });
        return handled;
    }

    std::vector<int32_t> Handled() {
        std::lock_guard<std::mutex> lock(mMutex);
        return handled;
    }

    WorkerGate gate;
    std::vector<int32_t> handled;
    std::vector<Clock::time_point> handledAt;
    MsgThread thread;

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
};

// Each due time is known to lie between the clock read just before the call
// and the one just after it, plus the delay: a message may be handled before
// another unless the other was surely due first. Delays 10 ms apart keep them
// apart unless the poster stalls, which then only widens what is allowed.
TEST_F(MsgThreadDelayedTest, DelayedMessagesAreHandledInDueOrderAndNoEarlier) {
    struct Post {
        int32_t seq;
        bool delayed;  // through the call with a delay
        uint32_t delayMs;
    };
    const Post posts[] = {{3, true, 30}, {1, true, 10}, {0, false, 0}, {2, true, 20}, {4, true, 0}};
    struct Due {
        Clock::time_point earliest;
        Clock::time_point latest;
    };
    Start();
    std::map<int32_t, Due> due;  // by what the handler records
    for (const Post &post : posts) {
        auto message = Seq(post.seq);
        const auto delay = std::chrono::milliseconds(post.delayMs);
        const Clock::time_point before = Clock::now();
        ASSERT_EQ(post.delayed ? thread.PostMsg(message, post.delayMs) : thread.PostMsg(message), 0);
        due[100 + post.seq] = {before + delay, Clock::now() + delay};
    }
    const std::vector<int32_t> order = WaitHandled(5);  // as a rule 100, 104, 101, 102, 103
    ASSERT_EQ(order.size(), 5u);
    ASSERT_EQ(std::set<int32_t>(order.begin(), order.end()).size(), 5u);
    for (size_t at = 0; at < order.size(); ++at) {
        const Due &first = due.at(order[at]);
        EXPECT_GE(handledAt[at], first.earliest) << order[at] << " handled before it was due";
        for (size_t later = at + 1; later < order.size(); ++later) {
            EXPECT_FALSE(due.at(order[later]).latest < first.earliest)
                << order[later] << " was due before " << order[at] << " but handled after it";
        }
    }
    EXPECT_EQ(MsgThreadTestPeer::DelayedCount(thread), 0u);
    EXPECT_TRUE(Logs().empty());
}

TEST_F(MsgThreadDelayedTest, MessagesDueAtTheSameTimeKeepTheirPostingOrder) {
    for (int32_t seq : {1, 2, 3}) {
        ASSERT_EQ(thread.PostMsg(Seq(seq), 50), 0);
    }
    MsgThreadTestPeer::SetDueTimes(thread, NowNs() + 5000000);
    ASSERT_EQ(thread.PostMsg(Seq(0)), 0);
    Start();
    EXPECT_EQ(WaitHandled(4), (std::vector<int32_t>{100, 101, 102, 103}));
}

// The worker is held while a delayed message falls due: what was queued before
// its due time goes first, what came after goes after it.
TEST_F(MsgThreadDelayedTest, DueMessagesTakeTheirPlaceAmongQueuedOnesByTime) {
    Start();
    ASSERT_EQ(thread.PostMsg(Message(MSG_HOLD)), 0);
    gate.WaitEntered();
    ASSERT_EQ(thread.PostMsg(Seq(1), 50), 0);
    ASSERT_EQ(thread.PostMsg(Seq(0)), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    ASSERT_EQ(thread.PostMsg(Seq(2)), 0);
    gate.Release();
    EXPECT_EQ(WaitHandled(3), (std::vector<int32_t>{100, 101, 102}));
}

TEST_F(MsgThreadDelayedTest, DelayedMessagesWaitAcrossARestart) {
    Start();
    ASSERT_EQ(thread.PostMsg(Seq(1), 60000), 0);  // far off: the worker stops before it is due
    ASSERT_EQ(thread.DestroyThread(), 0);
    MsgThreadTestPeer::SetDueTimes(thread, NowNs());  // due while no worker runs
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(Handled().empty());
    ASSERT_EQ(thread.PostMsg(Seq(2), 10), 0);
    EXPECT_EQ(MsgThreadTestPeer::DelayedCount(thread), 2u);
    Start();
    EXPECT_EQ(WaitHandled(2), (std::vector<int32_t>{101, 102}));
}

TEST_F(MsgThreadDelayedTest, DestructorReleasesDelayedMessagesUnhandled) {
    int released = 0;
    {
        MsgThread owned;
        ASSERT_EQ(owned.CreatThread("Doomed"), 0);
        auto message = Message(MSG_RECORD);
        message->SetValue("witness",
                          std::shared_ptr<MediaMeta::MetaBase>(std::make_shared<ReleaseCounter>(released)));
        ASSERT_EQ(owned.PostMsg(message, 60000), 0);
        ASSERT_EQ(owned.PostMsg(message), 0);  // no handler in this object: dropped at once
    }
    EXPECT_EQ(released, 1);
}

// Run while no worker runs, so that nothing is handled before the removal.
TEST_F(MsgThreadDelayedTest, RemoveMsgsTakesBackPostedDelayedAndSentMessages) {
    struct Case {
        const char *name;
        std::function<void(const std::shared_ptr<MediaMeta> &)> queue;
    };
    std::shared_ptr<MediaMeta> sendersReply;
    int32_t sendResult = 0;
    std::thread sender;
    const Case cases[] = {
        {"posted", [this](const std::shared_ptr<MediaMeta> &meta) { ASSERT_EQ(thread.PostMsg(meta), 0); }},
        {"delayed",
         [this](const std::shared_ptr<MediaMeta> &meta) { ASSERT_EQ(thread.PostMsg(meta, 1), 0); }},
        {"sent",
         [&](const std::shared_ptr<MediaMeta> &meta) {
             sendersReply = MediaMeta::Create();
             sender = std::thread([&, meta] { sendResult = thread.SendMsg(meta, sendersReply); });
             while (MsgThreadTestPeer::WaitingSenders(thread) != 1) {
                 std::this_thread::yield();
             }
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ClearRecordedLogs();
        handled.clear();
        const auto removed = Seq(1);
        c.queue(removed);
        ASSERT_EQ(thread.PostMsg(Seq(1, MSG_OTHER), 200), 0);  // due after the next one
        ASSERT_EQ(thread.PostMsg(Seq(2, MSG_OTHER)), 0);
        EXPECT_TRUE(thread.HasMsgs(MSG_RECORD));

        EXPECT_EQ(thread.RemoveMsgs(MSG_RECORD), 1);
        EXPECT_FALSE(thread.HasMsgs(MSG_RECORD));
        EXPECT_TRUE(thread.HasMsgs(MSG_OTHER));
        EXPECT_EQ(thread.RemoveMsgs(MSG_RECORD), 0);
        if (sender.joinable()) {
            sender.join();
            EXPECT_EQ(sendResult, -1);
            EXPECT_EQ(sendersReply, nullptr);
            ExpectOnlyLog(Logs(),
                          MsgThreadLog(5, "SendMsg",
                                       "msg(%{public}u) got no reply: it was removed before its handler ran",
                                       "msg(1) got no reply: it was removed before its handler ran"));
        } else {
            EXPECT_TRUE(Logs().empty());
        }
        EXPECT_EQ(removed.use_count(), 1);

        Start();
        EXPECT_EQ(WaitHandled(2), (std::vector<int32_t>{202, 201}));
        EXPECT_FALSE(removed->ContainsKey("ret"));
        ASSERT_EQ(thread.DestroyThread(), 0);
    }
}

// The handler takes back what waits behind it in the worker's hands, in the
// delayed messages and from a waiting sender; its own message is not waiting.
TEST_F(MsgThreadDelayedTest, HandlerMayRemoveMessagesQueuedBehindIt) {
    constexpr uint32_t MSG_REMOVER = 5;
    int32_t removed = -1;
    bool sawItself = true;
    bool sawOthersAfter = true;
    ASSERT_EQ(thread.RegisterHandler(MSG_REMOVER,
                                     [&](std::shared_ptr<MediaMeta> &) {
                                         sawItself = thread.HasMsgs(MSG_REMOVER);
                                         removed = thread.RemoveMsgs(MSG_RECORD);
                                         sawOthersAfter = thread.HasMsgs(MSG_RECORD);
                                         return 0;
                                     }),
              0);
    ASSERT_EQ(thread.PostMsg(Message(MSG_REMOVER)), 0);
    ASSERT_EQ(thread.PostMsg(Seq(1)), 0);
    ASSERT_EQ(thread.PostMsg(Seq(2), 5), 0);
    int32_t sendResult = 0;
    std::thread sender([&] {
        std::shared_ptr<MediaMeta> reply;
        sendResult = thread.SendMsg(Seq(3), reply);
    });
    while (MsgThreadTestPeer::WaitingSenders(thread) != 1) {
        std::this_thread::yield();
    }
    ASSERT_EQ(thread.PostMsg(Seq(4, MSG_OTHER)), 0);
    Start();
    sender.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // past the delayed one's due time
    Sync();
    EXPECT_EQ(removed, 3);
    EXPECT_FALSE(sawItself);
    EXPECT_FALSE(sawOthersAfter);
    EXPECT_EQ(sendResult, -1);
    EXPECT_EQ(Handled(), std::vector<int32_t>{204});
}

// A handler of 20 ms with two messages behind it, under thresholds that it
// passes and that are off.
TEST_F(MsgThreadDelayedTest, SlowHandlerIsReportedWithItsNumberRunTimeAndWaitingCount) {
    constexpr uint32_t MSG_SLOW = 6;
    ASSERT_EQ(thread.RegisterHandler(MSG_SLOW,
                                     [](std::shared_ptr<MediaMeta> &) {
                                         std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                         return 0;
                                     }),
              0);
    struct Case {
        const char *name;
        uint32_t thresholdMs;
        bool reported;
    };
    const Case cases[] = {{"passed", 5, true}, {"off", 0, false}};
    const std::regex report("msg\\(6\\) handler ran ([0-9]+) ms, 2 messages waiting");
    const std::regex other("msg\\([0-9]+\\) handler ran [0-9]+ ms, [0-9]+ messages waiting");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        thread.SetSlowHandlerThreshold(c.thresholdMs);
        for (const auto &message : {Message(MSG_SLOW), Seq(1), Seq(2)}) {
            ASSERT_EQ(thread.PostMsg(message), 0);  // taken together once the worker starts
        }
        ClearRecordedLogs();
        handled.clear();
        Start();
        WaitHandled(2);  // reported before the worker went on to them
        ASSERT_EQ(thread.DestroyThread(), 0);
        // The quick handlers may be reported too when the machine stalls them.
        std::vector<LogRecord> slow;
        for (const LogRecord &record : Logs()) {
            const std::string text = record.message.substr(record.message.find("] ") + 2);
            if (std::regex_match(text, other) && text.rfind("msg(6)", 0) != 0) {
                continue;
            }
            slow.push_back(record);
        }
        ASSERT_EQ(slow.size(), c.reported ? 1u : 0u);
        if (c.reported) {
            std::smatch ran;
            const std::string text = slow[0].message.substr(slow[0].message.find("] ") + 2);
            ASSERT_TRUE(std::regex_match(text, ran, report)) << text;
            EXPECT_GE(std::stoi(ran[1]), 20);
            ExpectLog(
                slow[0],
                MsgThreadLog(5, "ReportSlowHandler",
                             "msg(%{public}u) handler ran %{public}u ms, %{public}u messages waiting", text));
        }
    }
}

}  // namespace
