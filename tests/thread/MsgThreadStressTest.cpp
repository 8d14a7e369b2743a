// Many clients at once while the worker is stopped and restarted; meant to be
// run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "MsgThread.h"
#include "MsgThreadTestSupport.h"
#include "RecordingLog.h"

using namespace Vendor::Taluvo;
using namespace TaluvoTest;

namespace {

// Drives one message thread from many clients at once and checks that every reply belongs to its
// request while the worker is restarted or handlers are added. Messages carry a client and a
// sequence number, which the handlers send back or record; clients add whatever does not fit to
// shared atomic counters. Each test starts the worker and the clients, interferes with them, joins
// them and then reads the counters. Where the order of posts is checked, the joins must come
// before the final synchronous send, so that no post is queued behind it.
constexpr uint32_t MSG_ECHO = 1;
constexpr uint32_t MSG_POSTED = 2;
constexpr uint32_t MSG_SYNC = 3;
constexpr int SENDERS = 8;
constexpr int POSTERS = 2;
constexpr int32_t MESSAGES_PER_CLIENT = 5000;
constexpr int BATCHES = 25;  // the worker is stopped and restarted between two batches

// Unique for each pair, because seq stays below MESSAGES_PER_CLIENT: client 2 with seq 7 gives 2 *
// 5000 + 7 = 10007, and the next client starts at 15000.
int32_t Tag(int32_t client, int32_t seq) {
    return client * MESSAGES_PER_CLIENT + seq;
}

std::shared_ptr<MediaMeta> Tagged(uint32_t number, int32_t client, int32_t seq) {
    auto meta = Message(number);
    meta->SetValue("client", client);
    meta->SetValue("seq", seq);
    return meta;
}

void ReadTag(const MediaMeta &meta, int32_t &client, int32_t &seq) {
    meta.GetValue("client", client);
    meta.GetValue("seq", seq);
}

// Counts level 6 only, so lines recorded at other levels do not fail a test.
size_t ErrorLines() {
    size_t errors = 0;
    for (const LogRecord &record : RecordedLogs()) {
        errors += record.level == 6 ? 1 : 0;
    }
    return errors;
}

class MsgThreadStressTest : public RecordingLogTest {
protected:
    void SetUp() override {
        RecordingLogTest::SetUp();
        ASSERT_EQ(thread.RegisterHandler(MSG_ECHO,
                                         [this](std::shared_ptr<MediaMeta> &meta) {
                                             int32_t client = -1;
                                             int32_t seq = -1;
                                             ReadTag(*meta, client, seq);
                                             // The result travels back twice, as a value written
                                             // into the request and as the handler's return value,
                                             // so a sender can tell a mixed-up object from a
                                             // mixed-up result.
                                             meta->SetValue("echo", Tag(client, seq));
                                             echoed.fetch_add(1);
                                             return seq;
                                         }),
                  0);
        ASSERT_EQ(thread.RegisterHandler(MSG_POSTED,
                                         [this](std::shared_ptr<MediaMeta> &meta) {
                                             int32_t client = -1;
                                             int32_t seq = -1;
                                             ReadTag(*meta, client, seq);
                                             // The client number is the index, so MSG_POSTED may
                                             // only come from clients below POSTERS. Handlers run
                                             // on the worker alone, which is why the lists need no
                                             // lock.
                                             posted[static_cast<size_t>(client)].push_back(seq);
                                             return 0;
                                         }),
                  0);
        ASSERT_EQ(thread.RegisterHandler(MSG_SYNC, [](std::shared_ptr<MediaMeta> &) { return 0; }), 0);
    }

    // Sends MESSAGES_PER_CLIENT tagged requests; counts replies that are not
    // the request itself with its own result.
    void Sender(int32_t client) {
        for (int32_t seq = 0; seq < MESSAGES_PER_CLIENT; ++seq) {
            auto request = Tagged(MSG_ECHO, client, seq);
            std::shared_ptr<MediaMeta> reply;
            int32_t echo = -1;
            // The order matters: reply is read only after the send returned 0 and gave back the
            // very object that was sent.
            const bool matches = thread.SendMsg(request, reply) == 0 && reply == request &&
                                 RetOf(reply) == seq && reply->GetValue("echo", echo) &&
                                 echo == Tag(client, seq);
            mismatches.fetch_add(matches ? 0 : 1);
            // Counted for a mismatch as well; otherwise RestartBetweenBatches could wait forever
            // for a batch that never fills.
            replies.fetch_add(1);
        }
    }

    // The same with a time limit cycling through the given ones: a request
    // withdrawn on time-out is never handled and the caller's again, one whose
    // handler still ran is left to the worker.
    void TimedSender(int32_t client, const std::vector<uint32_t> &limitsMs) {
        for (int32_t seq = 0; seq < MESSAGES_PER_CLIENT; ++seq) {
            auto request = Tagged(MSG_ECHO, client, seq);
            // Starts out as the request, so a null reply afterwards proves that SendMsg cleared
            // it. It also holds a second reference, which must be gone for the use count to be 1.
            std::shared_ptr<MediaMeta> reply = request;
            // With the limits 0, 1 and 60000, seq 4 takes index 4 % 3 = 1 and waits at most 1 ms.
            const uint32_t limit = limitsMs[static_cast<size_t>(seq) % limitsMs.size()];
            const int32_t result = thread.SendMsg(request, reply, limit);
            int32_t echo = -1;
            bool matches = false;
            if (result == 0) {
                matches = reply == request && RetOf(reply) == seq && reply->GetValue("echo", echo) &&
                          echo == Tag(client, seq);
            } else if (result == MsgThread::SEND_TIMED_OUT) {
                matches = reply == nullptr && !request->ContainsKey("echo") && request.use_count() == 1;
            } else {
                // The request itself is not looked at here, because the worker may still be
                // writing to it. Any other result, such as -1, is a mismatch.
                matches = result == MsgThread::SEND_STILL_RUNNING && reply == nullptr;
            }
            mismatches.fetch_add(matches ? 0 : 1);
            timedOut.fetch_add(result == MsgThread::SEND_TIMED_OUT ? 1 : 0);
            replies.fetch_add(1);
        }
    }

    // One thread posts all numbers of a client in rising order, which is what makes the order
    // check possible. Posts do not add to replies, so only the senders set the pace of the
    // restarts.
    void Poster(int32_t client) {
        for (int32_t seq = 0; seq < MESSAGES_PER_CLIENT; ++seq) {
            if (thread.PostMsg(Tagged(MSG_POSTED, client, seq)) != 0) {
                mismatches.fetch_add(1);
            }
        }
    }

    // Stops and restarts the worker each time another batch of replies has come.
    // SENDERS threads that run send(client) and POSTERS posters.
    std::vector<std::thread> StartClients(const std::function<void(int32_t)> &send) {
        std::vector<std::thread> clients;
        for (int32_t client = 0; client < SENDERS; ++client) {
            // Each thread gets its own copy of send, so the caller's temporary may end when this
            // returns. What send captures by reference must last until the clients are joined.
            clients.emplace_back(send, client);
        }
        for (int32_t client = 0; client < POSTERS; ++client) {
            clients.emplace_back([this, client] { Poster(client); });
        }
        return clients;
    }

    // Call it after the posters are joined. The reply to the last message shows that the posts
    // ahead of it were handled, so the worker's lists can be read here. Each must be exactly 0 to
    // 4999; a lost, doubled or swapped post makes it differ.
    void SyncAndCheckPosts() {
        std::shared_ptr<MediaMeta> reply;
        ASSERT_EQ(thread.SendMsg(Message(MSG_SYNC), reply), 0);  // every post was queued before it
        std::vector<int32_t> inOrder(static_cast<size_t>(MESSAGES_PER_CLIENT));
        for (size_t seq = 0; seq < inOrder.size(); ++seq) {
            inOrder[seq] = static_cast<int32_t>(seq);
        }
        for (const std::vector<int32_t> &seqs : posted) {
            EXPECT_EQ(seqs, inOrder);
        }
    }

    // Waits for a share of the replies before each restart: of 40000 in all, batch 1 waits for
    // 1600 and batch 24 for 38400, so the last restart still falls into running traffic. Senders
    // caught by a stop must get their normal reply from the next worker, since Sender counts
    // anything else as a mismatch.
    void RestartBetweenBatches() {
        const int total = SENDERS * MESSAGES_PER_CLIENT;
        for (int batch = 1; batch < BATCHES; ++batch) {
            while (replies.load() < total * batch / BATCHES) {
                std::this_thread::yield();
            }
            ASSERT_EQ(thread.DestroyThread(), 0);
            ASSERT_EQ(thread.CreatThread("Stress"), 0);
        }
    }

    std::vector<int32_t> posted[POSTERS];  // by the worker; read after the final reply
    std::atomic<int> mismatches{0};
    std::atomic<int> replies{0};
    std::atomic<int> echoed{0};
    std::atomic<int> timedOut{0};
    // Declared last and so destroyed first: its destructor waits for a running handler, which may
    // still use the lists and counters above.
    MsgThread thread;
};

TEST_F(MsgThreadStressTest, EveryReplyMatchesItsRequestAndPostsKeepTheirOrder) {
    ASSERT_EQ(thread.CreatThread("Stress"), 0);
    std::vector<std::thread> clients = StartClients([this](int32_t client) { Sender(client); });
    RestartBetweenBatches();
    for (std::thread &client : clients) {
        client.join();
    }
    SyncAndCheckPosts();
    EXPECT_EQ(replies.load(), SENDERS * MESSAGES_PER_CLIENT);
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(ErrorLines(), 0u);
}

TEST_F(MsgThreadStressTest, TimedAndUntimedSendersEachGetTheirOwnReply) {
    ASSERT_EQ(thread.CreatThread("Stress"), 0);
    // A limit of 0 brings about time-outs, 1 ms lets withdrawal and handling race, and 60000
    // leaves ample time for a reply. The odd clients, four of the eight, use them.
    const std::vector<uint32_t> limitsMs = {0, 1, 60000};
    std::vector<std::thread> clients = StartClients([this, &limitsMs](int32_t client) {
        if (client % 2 == 0) {
            Sender(client);
        } else {
            TimedSender(client, limitsMs);
        }
    });
    for (std::thread &client : clients) {
        client.join();
    }
    // Also waits for handlers whose senders gave up with SEND_STILL_RUNNING, so that echoed is
    // final when it is compared below.
    SyncAndCheckPosts();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_GT(timedOut.load(), 0);  // at least the limits of 0
    // Each request handled once, unless it was withdrawn.
    EXPECT_EQ(echoed.load(), SENDERS * MESSAGES_PER_CLIENT - timedOut.load());
    EXPECT_EQ(MsgThreadTestPeer::WaitingSenders(thread), 0u);
    EXPECT_EQ(ErrorLines(), 0u);
}

// Lifecycle calls from four threads at once while messages flow: each call
// sees the state the one before it left, and no sender is lost.
TEST_F(MsgThreadStressTest, ConcurrentLifecycleCallsTakeTurns) {
    constexpr int LIFECYCLE_THREADS = 4;
    constexpr int ROUNDS = 50;
    ASSERT_EQ(thread.CreatThread("Stress"), 0);
    std::vector<std::thread> clients = StartClients([this](int32_t client) { Sender(client); });
    std::atomic<int> failedCalls{0};
    std::vector<std::thread> lifecycle;
    for (int i = 0; i < LIFECYCLE_THREADS; ++i) {
        lifecycle.emplace_back([this, &failedCalls] {
            for (int round = 0; round < ROUNDS; ++round) {
                // Another thread may have stopped or started the worker just before, so both calls
                // must also return 0 when there is nothing left to do.
                failedCalls.fetch_add(thread.DestroyThread() == 0 ? 0 : 1);
                failedCalls.fetch_add(thread.CreatThread("Stress") == 0 ? 0 : 1);
            }
        });
    }
    for (std::thread &caller : lifecycle) {
        caller.join();
    }
    // Needed before the joins: with the worker stopped, a queued sender would have nobody to
    // answer it and its join would not return.
    ASSERT_EQ(thread.CreatThread("Stress"), 0);  // the last call may have been a stop
    for (std::thread &client : clients) {
        client.join();
    }
    SyncAndCheckPosts();
    EXPECT_EQ(failedCalls.load(), 0);
    EXPECT_EQ(replies.load(), SENDERS * MESSAGES_PER_CLIENT);
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(ErrorLines(), 0u);
}

// The new numbers, 1000 to 1199, keep clear of those the clients use. Each is registered with the
// worker running and must be answered by its own handler on the very next send.
TEST_F(MsgThreadStressTest, RegistrationOverlapsRunningTraffic) {
    constexpr uint32_t FIRST_NEW = 1000;
    constexpr uint32_t NEW_NUMBERS = 200;
    ASSERT_EQ(thread.CreatThread("Stress"), 0);
    std::vector<std::thread> clients;
    for (int32_t client = 0; client < 2; ++client) {
        clients.emplace_back([this, client] { Sender(client); });
        clients.emplace_back([this, client] { Poster(client); });
    }
    int answered = 0;
    for (uint32_t number = FIRST_NEW; number < FIRST_NEW + NEW_NUMBERS; ++number) {
        const auto result = static_cast<int32_t>(number);
        // Captures result by value, because the handler stays registered after this pass of the
        // loop has ended.
        ASSERT_EQ(thread.RegisterHandler(number, [result](std::shared_ptr<MediaMeta> &) { return result; }),
                  0);
        std::shared_ptr<MediaMeta> reply;
        answered += thread.SendMsg(Message(number), reply) == 0 && RetOf(reply) == result ? 1 : 0;
    }
    for (std::thread &client : clients) {
        client.join();
    }
    EXPECT_EQ(answered, static_cast<int>(NEW_NUMBERS));
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(ErrorLines(), 0u);
}

}  // namespace
