/*
 * Exercises a message thread from its client side: handlers are registered under numbers, messages
 * are posted or sent, and a worker runs the matching handler. The fixture owns one thread object
 * and most tests follow the same path: register, start, act, Sync, then check results, recorded
 * log lines and internal state read through a peer class. Handlers run on the worker and write to
 * plain variables, so a test reads these after a reply, a Sync or a stop, which order the worker's
 * writes before the read. Tests that need a busy worker hold its handler at a gate, so that what
 * queues up behind it is known exactly.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <regex>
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

// Some tests also take MSG_WORK + 1 or small literals such as 2 and 5 for further handlers or
// messages, so a new constant here should stay clear of those.
constexpr uint32_t MSG_WORK = 1;
// SetUp registers this number on the fixture's thread. A test that registered it again would be
// refused, since the first handler for a number stays.
constexpr uint32_t MSG_SYNC = 99;
constexpr uint32_t MSG_HOLD = 98;

// The result is captured by value, so the handler can be stored and run long after this call has
// returned. The message itself is left alone.
MsgHandler Returning(int32_t result) {
    return [result](std::shared_ptr<MediaMeta> &) { return result; };
}

// Linux limits a thread name to 16 bytes with its terminating null, so the buffer holds any name
// the system can give. It starts zeroed, so a failed call yields an empty string.
std::string ThreadName() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

class MsgThreadTest : public RecordingLogTest {
protected:
    // The sync handler is registered before any worker exists, so Start and Sync work in each test
    // without further setup.
    void SetUp() override {
        RecordingLogTest::SetUp();
        ASSERT_EQ(thread.RegisterHandler(MSG_SYNC, Returning(0)), 0);
    }

    // Starts the worker and waits until it runs, so that every later line is
    // the test's own.
    void Start(const char *name = "MsgThreadTest") {
        // If the worker cannot be created, this ASSERT leaves the helper before Sync, which would
        // otherwise wait for a reply that no worker gives. When Start succeeds, messages posted
        // before it have been handled too, because Sync queues behind them. The logs are cleared
        // because the worker may report at its start that it has no right to raise its priority.
        ASSERT_EQ(thread.CreatThread(name), 0);
        Sync();
        ClearRecordedLogs();
    }

    // Returns once the worker has handled everything queued before.
    void Sync() {
        // SendMsg blocks until the reply is there, and the worker takes messages in order, so the
        // reply proves that the earlier ones are done. Messages still waiting out a delay are not
        // covered. It must not be called from a handler, where SendMsg returns -1.
        std::shared_ptr<MediaMeta> reply;
        ASSERT_EQ(thread.SendMsg(Message(MSG_SYNC), reply), 0);
    }

    // Registers MSG_WORK with a handler that records the "seq" of each message.
    void RecordSequence() {
        // The result is ten times the "seq", so a test can tell the handler's result from the
        // value it was given: seq 1 gives 10. A message without "seq" is recorded as -1.
        ASSERT_EQ(thread.RegisterHandler(MSG_WORK,
                                         [this](std::shared_ptr<MediaMeta> &meta) {
                                             int32_t seq = -1;
                                             meta->GetValue("seq", seq);
                                             handled.push_back(seq);
                                             return seq * 10;
                                         }),
                  0);
    }

    void PostSequence(std::initializer_list<int32_t> seqs) {
        for (int32_t seq : seqs) {
            // Each message needs its own object, because the queue holds the object the caller
            // passed and not a copy. One shared object would show the last "seq" in all of them.
            auto meta = Message(MSG_WORK);
            meta->SetValue("seq", seq);
            ASSERT_EQ(thread.PostMsg(meta), 0);
        }
    }

    // Declared before the thread object and therefore destroyed after it: members go in reverse
    // order, and the destructor of the thread joins the worker, which may still append here until
    // then.
    std::vector<int32_t> handled;  // written by the worker, read after Sync or a stop
    MsgThread thread;
};

TEST_F(MsgThreadTest, SecondHandlerForANumberIsRefusedAndTheFirstStays) {
    ASSERT_EQ(thread.RegisterHandler(MSG_WORK, Returning(5)), 0);
    EXPECT_EQ(thread.RegisterHandler(MSG_WORK, Returning(6)), -1);
    // Checked before Start, which clears the recorded lines.
    ExpectOnlyLog(Logs(),
                  ErrorLog("RegisterHandler", "msg(%{public}d) handle is exist", "msg(1) handle is exist"));

    Start();
    std::shared_ptr<MediaMeta> reply;
    ASSERT_EQ(thread.SendMsg(Message(MSG_WORK), reply), 0);
    EXPECT_EQ(RetOf(reply), 5);
}

TEST_F(MsgThreadTest, EmptyHandlerIsRefusedAndNotStored) {
    EXPECT_EQ(thread.RegisterHandler(MSG_WORK, MsgHandler()), -1);
    ExpectOnlyLog(Logs(),
                  ErrorLog("RegisterHandler", "msg(%{public}u) handler is empty", "msg(1) handler is empty"));
    // The number is still free after the refusal. Had the empty handler been stored, this call
    // would return -1 like any second registration.
    EXPECT_EQ(thread.RegisterHandler(MSG_WORK, Returning(3)), 0);
}

TEST_F(MsgThreadTest, SentMessageComesBackAsTheReplyWithTheHandlersResult) {
    ASSERT_EQ(thread.RegisterHandler(MSG_WORK,
                                     [](std::shared_ptr<MediaMeta> &meta) {
                                         int32_t arg = 0;
                                         meta->GetValue("arg", arg);
                                         meta->SetValue("out", arg * 2);
                                         return -7;
                                     }),
              0);
    Start();
    auto request = Message(MSG_WORK);
    request->SetValue("arg", 21);
    std::shared_ptr<MediaMeta> reply;
    // SendMsg returns 0 although the handler returns -7: its own result tells whether a reply
    // came, while the handler's result travels in the reply's "ret". The reply is the very object
    // that was sent, so the "out" written by the handler (21 * 2 = 42) is found in it.
    ASSERT_EQ(thread.SendMsg(request, reply), 0);
    EXPECT_EQ(reply, request);
    EXPECT_EQ(RetOf(reply), -7);
    int32_t out = 0;
    EXPECT_TRUE(reply->GetValue("out", out));
    EXPECT_EQ(out, 42);
    EXPECT_EQ(MsgThreadTestPeer::LastReplyId(thread), 2u);  // the Sync of Start drew 1
    EXPECT_TRUE(Logs().empty());
}

TEST_F(MsgThreadTest, HandlerThatReplacesTheMessageRepliesWithTheReplacement) {
    auto replacement = MediaMeta::Create();
    ASSERT_EQ(thread.RegisterHandler(MSG_WORK,
                                     [replacement](std::shared_ptr<MediaMeta> &meta) {
                                         meta = replacement;
                                         return 4;
                                     }),
              0);
    Start();
    auto request = Message(MSG_WORK);
    std::shared_ptr<MediaMeta> reply;
    ASSERT_EQ(thread.SendMsg(request, reply), 0);
    // The result is stored in whatever object the handler leaves behind, so "ret" appears in the
    // replacement and the original request stays without it.
    EXPECT_EQ(reply, replacement);
    EXPECT_EQ(RetOf(reply), 4);
    EXPECT_FALSE(request->ContainsKey("ret"));
}

// Run with no worker: a request that was queued would never return.
TEST_F(MsgThreadTest, SendMsgRefusesAtOnceWhatNoHandlerCanAnswer) {
    struct Case {
        const char *name;
        std::shared_ptr<MediaMeta> request;
        ExpectedLog log;
    };
    // The last number, 4000000000, is above the largest int32_t (2147483647), so the expected line
    // also proves that the number is logged as unsigned.
    const Case cases[] = {
        {"empty", nullptr, CheckLog("SendMsg", "CHECK_NULL_RETURN_VAL(in, -1)", "(in) == nullptr")},
        {"no msg", MediaMeta::Create(), MissingKeyLog("msg")},
        {"no handler", Message(4000000000u),
         ErrorLog("SendMsg", "msg(%{public}u) has no handler", "msg(4000000000) has no handler")},
    };
    // A recognisable serial: it must still be 41 after each refusal, which shows that a refused
    // call draws none.
    MsgThreadTestPeer::SetLastReplyId(thread, 41);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ClearRecordedLogs();
        // The reply starts out as a known object, so that a refused call which cleared or replaced
        // it would be noticed.
        auto untouched = MediaMeta::Create();
        std::shared_ptr<MediaMeta> reply = untouched;
        EXPECT_EQ(thread.SendMsg(c.request, reply), -1);
        EXPECT_EQ(reply, untouched);
        EXPECT_EQ(MsgThreadTestPeer::QueuedCount(thread), 0u);
        EXPECT_EQ(MsgThreadTestPeer::LastReplyId(thread), 41u);
        ExpectOnlyLog(Logs(), c.log);
    }
}

TEST_F(MsgThreadTest, PostMsgRefusesAnEmptyMessage) {
    EXPECT_EQ(thread.PostMsg(nullptr), -1);
    EXPECT_EQ(MsgThreadTestPeer::QueuedCount(thread), 0u);
    ExpectOnlyLog(Logs(), CheckLog("PostMsg", "CHECK_NULL_RETURN_VAL(msg, -1)", "(msg) == nullptr"));
}

TEST_F(MsgThreadTest, PostedMessagesWaitForTheWorkerAndAreHandledInOrder) {
    RecordSequence();
    auto first = Message(MSG_WORK);
    first->SetValue("seq", 1);
    ASSERT_EQ(thread.PostMsg(first), 0);
    PostSequence({2, 3});
    // No worker exists yet, so the count is exact and the handled list can be read without any
    // synchronisation.
    EXPECT_EQ(MsgThreadTestPeer::QueuedCount(thread), 3u);
    EXPECT_TRUE(handled.empty());

    Start();
    EXPECT_EQ(handled, (std::vector<int32_t>{1, 2, 3}));
    // A posted message gets its handler's result as well when somebody still holds it, as the test
    // does with this one: seq 1 gives 10.
    EXPECT_EQ(RetOf(first), 10);
}

TEST_F(MsgThreadTest, StopWinsOverWaitingMessagesWhichTheNextWorkerHandles) {
    WorkerGate gate;
    // MSG_WORK is taken by RecordSequence, so the handler that blocks the worker uses the next
    // number.
    ASSERT_EQ(thread.RegisterHandler(MSG_WORK + 1,
                                     [&gate](std::shared_ptr<MediaMeta> &) {
                                         gate.Hold();
                                         return 0;
                                     }),
              0);
    RecordSequence();
    Start();
    ASSERT_EQ(thread.PostMsg(Message(MSG_WORK + 1)), 0);
    // The worker must be inside the handler before the sequence is posted. Otherwise the messages
    // would not be sure to wait behind a running one.
    gate.WaitEntered();
    PostSequence({1, 2});

    // Let the held handler go only once the stop has been requested.
    std::thread releaser([&] {
        while (!MsgThreadTestPeer::Stopped(thread)) {
            std::this_thread::yield();
        }
        gate.Release();
    });
    // This call blocks until the held handler has returned, so the gate has to be opened from
    // another thread. Opening it before the stop is visible would let the worker go on to messages
    // 1 and 2, and the checks below would fail.
    EXPECT_EQ(thread.DestroyThread(), 0);
    releaser.join();
    EXPECT_TRUE(handled.empty());
    EXPECT_EQ(MsgThreadTestPeer::QueuedCount(thread), 2u);

    Start();
    EXPECT_EQ(handled, (std::vector<int32_t>{1, 2}));
}

TEST_F(MsgThreadTest, WorkerRunsUnderTheGivenNameUnchanged) {
    // A new Linux thread starts with its creator's name, so this is the name a worker keeps when
    // it is given none or one the system refuses.
    const std::string inherited = ThreadName();
    struct Case {
        const char *name;
        std::string expected;
    };
    // The limit is 15 characters plus the terminating null. The first name has exactly 15 and is
    // taken over whole. The second has 16 and is not cut to fit: the worker keeps the inherited
    // name.
    const Case cases[] = {
        {"VdecWorker15chr", "VdecWorker15chr"},
        {"VdecWorker16char", inherited},  // too long for the system
        {nullptr, inherited},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name == nullptr ? "null" : c.name);
        std::string workerName;
        // A fresh object per case, since a running worker keeps its first name. It is declared
        // after workerName and so is destroyed, with its worker joined, before the string goes.
        MsgThread named;
        ASSERT_EQ(named.RegisterHandler(MSG_WORK,
                                        [&workerName](std::shared_ptr<MediaMeta> &) {
                                            workerName = ThreadName();
                                            return 0;
                                        }),
                  0);
        ASSERT_EQ(named.CreatThread(c.name), 0);
        std::shared_ptr<MediaMeta> reply;
        ASSERT_EQ(named.SendMsg(Message(MSG_WORK), reply), 0);
        EXPECT_EQ(workerName, c.expected);
    }
}

TEST_F(MsgThreadTest, CreatThreadWhileRunningKeepsTheOneWorkerAndItsName) {
    std::vector<std::pair<std::thread::id, std::string>> seen;
    ASSERT_EQ(thread.RegisterHandler(MSG_WORK,
                                     [&seen](std::shared_ptr<MediaMeta> &) {
                                         seen.emplace_back(std::this_thread::get_id(), ThreadName());
                                         return 0;
                                     }),
              0);
    Start("FirstName");
    ASSERT_EQ(thread.PostMsg(Message(MSG_WORK)), 0);
    EXPECT_EQ(thread.CreatThread("SecondName"), 0);
    ASSERT_EQ(thread.PostMsg(Message(MSG_WORK)), 0);
    Sync();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].second, "FirstName");
    // Compares thread id and name together: the second CreatThread reports success but neither
    // starts another worker nor renames the running one.
    EXPECT_EQ(seen[1], seen[0]);
    EXPECT_NE(seen[0].first, std::this_thread::get_id());
}

TEST_F(MsgThreadTest, DestroyThreadWithoutWorkerDoesNothing) {
    EXPECT_EQ(thread.DestroyThread(), 0);
    EXPECT_EQ(thread.DestroyThread(), 0);
    // An object without a worker counts as stopped, whether or not a stop was ever requested.
    EXPECT_TRUE(MsgThreadTestPeer::Stopped(thread));
    EXPECT_TRUE(Logs().empty());
}

TEST_F(MsgThreadTest, PostedMessageWithoutHandlerIsDroppedSilently) {
    Start();
    auto orphan = Message(7);
    // Posting to a number without a handler is accepted and the message dropped without a log
    // line, whereas SendMsg refuses the same number with an error because its caller would wait
    // for a reply.
    ASSERT_EQ(thread.PostMsg(orphan), 0);
    Sync();
    EXPECT_FALSE(orphan->ContainsKey("ret"));
    EXPECT_TRUE(Logs().empty());
}

TEST_F(MsgThreadTest, PostedMessageWithoutNumberIsLoggedAndDropped) {
    RecordSequence();
    Start();
    auto unnamed = MediaMeta::Create();
    unnamed->SetValue("seq", 5);
    // A message with no "msg" at all is accepted here with 0. One whose "msg" has the wrong type
    // is refused with -1, as MsgOfAnotherTypeIsRefusedWithOneLine shows.
    ASSERT_EQ(thread.PostMsg(unnamed), 0);
    Sync();
    EXPECT_TRUE(handled.empty());
    EXPECT_FALSE(unnamed->ContainsKey("ret"));
    ExpectOnlyLog(Logs(), MissingKeyLog("msg"));
}

TEST_F(MsgThreadTest, SerialsWrapFromTheLargestValueToOne) {
    ASSERT_EQ(thread.RegisterHandler(MSG_WORK,
                                     [](std::shared_ptr<MediaMeta> &meta) {
                                         int32_t seq = 0;
                                         meta->GetValue("seq", seq);
                                         return seq;
                                     }),
              0);
    Start();
    // Must follow Start, whose Sync draws a serial of its own. From 4294967294 the next is
    // 4294967295, the largest uint32_t, and the one after that is 1: the value 0 is skipped.
    MsgThreadTestPeer::SetLastReplyId(thread, 4294967294u);
    const uint32_t expectedSerials[] = {4294967295u, 1u, 2u};
    int32_t seq = 0;
    for (uint32_t serial : expectedSerials) {
        auto request = Message(MSG_WORK);
        request->SetValue("seq", ++seq);
        std::shared_ptr<MediaMeta> reply;
        ASSERT_EQ(thread.SendMsg(request, reply), 0);
        EXPECT_EQ(MsgThreadTestPeer::LastReplyId(thread), serial);
        EXPECT_EQ(reply, request);
        EXPECT_EQ(RetOf(reply), seq);
    }
}

TEST_F(MsgThreadTest, HandlerCannotWaitForItsOwnWorker) {
    struct Case {
        const char *name;
        std::function<int32_t(MsgThread &)> call;
        ExpectedLog log;
    };
    // MSG_SYNC has a handler, so the send is refused for the thread it comes from and not for its
    // number. Waiting here would block for good, as the worker would be waiting for itself.
    const Case cases[] = {
        {"SendMsg",
         [](MsgThread &self) {
             std::shared_ptr<MediaMeta> reply;
             return self.SendMsg(Message(MSG_SYNC), reply);
         },
         ErrorLog("SendMsg", "msg(%{public}u) cannot be sent from its own worker",
                  "msg(99) cannot be sent from its own worker")},
        {"DestroyThread", [](MsgThread &self) { return self.DestroyThread(); },
         ErrorLog("DestroyThread", "the worker cannot be stopped from its own handler",
                  "the worker cannot be stopped from its own handler")},
    };
    // Written by the test before each send and read by the handler on the worker. The send and its
    // reply order these accesses, so neither this pointer nor innerResult needs a lock.
    const Case *current = nullptr;
    int32_t innerResult = 0;
    ASSERT_EQ(thread.RegisterHandler(MSG_WORK,
                                     [&](std::shared_ptr<MediaMeta> &) {
                                         innerResult = current->call(thread);
                                         return 0;
                                     }),
              0);
    Start();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        current = &c;
        ClearRecordedLogs();
        std::shared_ptr<MediaMeta> reply;
        ASSERT_EQ(thread.SendMsg(Message(MSG_WORK), reply), 0);
        EXPECT_EQ(innerResult, -1);
        ExpectOnlyLog(Logs(), c.log);
    }
    // The refused DestroyThread must not have left a stop request behind, or the worker would end
    // after this handler.
    EXPECT_FALSE(MsgThreadTestPeer::Stopped(thread));
}

TEST_F(MsgThreadTest, HandlerMayPostToItsOwnWorker) {
    RecordSequence();
    ASSERT_EQ(thread.RegisterHandler(MSG_WORK + 1,
                                     [this](std::shared_ptr<MediaMeta> &) {
                                         auto next = Message(MSG_WORK);
                                         next->SetValue("seq", 8);
                                         return thread.PostMsg(next);
                                     }),
              0);
    Start();
    std::shared_ptr<MediaMeta> reply;
    // The reply carries the 0 that PostMsg returned inside the handler. It may arrive before the
    // newly posted message has run, so the Sync below is needed before the recorded list is read.
    ASSERT_EQ(thread.SendMsg(Message(MSG_WORK + 1), reply), 0);
    EXPECT_EQ(RetOf(reply), 0);
    Sync();
    EXPECT_EQ(handled, std::vector<int32_t>{8});
}

TEST_F(MsgThreadTest, HandlerThatEmptiesTheMessageGivesNoReply) {
    ASSERT_EQ(thread.RegisterHandler(MSG_WORK,
                                     [](std::shared_ptr<MediaMeta> &meta) {
                                         meta.reset();
                                         return 1;
                                     }),
              0);
    Start();
    auto request = Message(MSG_WORK);
    // Starts non-null to show that SendMsg clears it in this case, unlike the calls refused before
    // queuing, which leave the reply as it was.
    std::shared_ptr<MediaMeta> reply = MediaMeta::Create();
    EXPECT_EQ(thread.SendMsg(request, reply), -1);
    EXPECT_EQ(reply, nullptr);
    EXPECT_FALSE(request->ContainsKey("ret"));
    ExpectOnlyLog(
        Logs(), ErrorLog("SendMsg", "msg(%{public}u) handler left no reply", "msg(1) handler left no reply"));

    ClearRecordedLogs();
    // The same handler on a posted message logs nothing, since no sender is waiting for a reply.
    ASSERT_EQ(thread.PostMsg(Message(MSG_WORK)), 0);
    Sync();
    EXPECT_TRUE(Logs().empty());
}

// Whichever allocation fails while the worker starts, the start works or
// leaves the object Stopped for the next try. (The worker's stack is not an
// allocation of the heap; a refused thread is shown by MsgThreadPrivilegeTest.)
TEST_F(MsgThreadTest, FailedStartLeavesTheObjectStoppedForTheNextTry) {
    RecordSequence();
    // Queued before the first attempt and expected exactly once at the end: an attempt that does
    // start may handle it, and one that fails must leave it in the queue.
    PostSequence({1});
    int32_t result = 0;
    SweepAllocationFailures(
        [&] {
            ClearRecordedLogs();
            result = thread.CreatThread("MaybeRuns");
        },
        [&](bool) {
            // The sweep's flag is ignored, because a start may succeed although an allocation
            // failed. The result of CreatThread decides which state is right: Stopped goes with
            // -1, running with 0.
            EXPECT_EQ(MsgThreadTestPeer::Stopped(thread), result == -1);
            EXPECT_TRUE(Logs().empty());
            // Stops the worker of an attempt that succeeded, so that the next one begins from the
            // same state. After a failed attempt it does nothing and still returns 0.
            ASSERT_EQ(thread.DestroyThread(), 0);
        },
        FailOn::THIS_THREAD);

    Start();
    EXPECT_EQ(handled, std::vector<int32_t>{1});
}

// Every allocation of a client call fails in turn: the call refuses with one
// error line and leaves nothing behind. No worker runs, so nothing else allocates.
TEST_F(MsgThreadTest, OutOfMemoryInAClientCallIsRefusedWithoutTrace) {
    std::vector<std::string> failureFormats;
    auto check = [&](bool failed, int32_t result) {
        auto logs = Logs();
        EXPECT_EQ(result, failed ? -1 : 0);
        ASSERT_EQ(logs.size(), failed ? 1u : 0u);
        if (failed) {
            EXPECT_EQ(logs[0].level, 6);
            failureFormats.push_back(logs[0].format);
        }
    };
    int32_t result = 0;
    SweepAllocationFailures(
        [&] {
            ClearRecordedLogs();
            // Each attempt uses the same number. If a failed one had left an entry behind, the
            // next would be refused as already existing instead of returning 0.
            result = thread.RegisterHandler(MSG_WORK, Returning(1));
        },
        [&](bool failed) { check(failed, result); });

    // Enough posts that the queue needs more storage at least once.
    const auto message = Message(MSG_WORK);
    for (size_t queued = 0; queued < 100; ++queued) {
        SweepAllocationFailures(
            [&] {
                ClearRecordedLogs();
                result = thread.PostMsg(message);
            },
            [&](bool failed) { check(failed, result); });
        // However many attempts failed in this round, the queue has grown by exactly one, from the
        // attempt that succeeded.
        ASSERT_EQ(MsgThreadTestPeer::QueuedCount(thread), queued + 1);
    }
    // Proves that both refusals were really reached. Without this, a sweep in which no allocation
    // ever failed would pass unnoticed.
    for (const char *format : {"msg(%{public}u) handler cannot be stored", "msg queue is out of memory"}) {
        EXPECT_NE(std::find(failureFormats.begin(), failureFormats.end(), LogFormat(format)),
                  failureFormats.end())
            << format;
    }
}

TEST_F(MsgThreadTest, DestructorWaitsForTheHandlerInProgressAndJoins) {
    WorkerGate gate;
    bool finished = false;
    auto owned = std::make_unique<MsgThread>();
    ASSERT_EQ(owned->RegisterHandler(MSG_WORK,
                                     [&](std::shared_ptr<MediaMeta> &) {
                                         gate.Hold();
                                         finished = true;
                                         return 0;
                                     }),
              0);
    ASSERT_EQ(owned->CreatThread("Doomed"), 0);
    ASSERT_EQ(owned->PostMsg(Message(MSG_WORK)), 0);
    // Has no handler and waits behind the held message, so the object is destroyed with its queue
    // not empty.
    ASSERT_EQ(owned->PostMsg(Message(MSG_WORK + 5)), 0);
    gate.WaitEntered();
    // The releaser cannot go through the unique_ptr, because reset() empties it before it runs the
    // destructor.
    MsgThread *stopping = owned.get();  // alive until its destructor has joined
    std::thread releaser([&] {
        while (!MsgThreadTestPeer::Stopped(*stopping)) {
            std::this_thread::yield();
        }
        gate.Release();
    });
    owned.reset();
    releaser.join();
    // A plain bool is enough: the destructor has joined the worker before this read.
    EXPECT_TRUE(finished);
}

TEST_F(MsgThreadTest, WorkerRaisesItselfToTheStrongestPriority) {
    int nice = 0;
    ASSERT_EQ(thread.RegisterHandler(MSG_WORK,
                                     [&nice](std::shared_ptr<MediaMeta> &) {
                                         // On Linux the nice value belongs to the single thread,
                                         // and 0 stands for the caller, so it has to be read
                                         // inside the handler. -20 is the strongest value.
                                         nice = getpriority(PRIO_PROCESS, 0);
                                         return 0;
                                     }),
              0);
    // Start is avoided on purpose: it would clear the log line by which the worker reports that it
    // could not raise its priority, and the test could not tell when to skip.
    ASSERT_EQ(thread.CreatThread("Prio"), 0);
    std::shared_ptr<MediaMeta> reply;
    ASSERT_EQ(thread.SendMsg(Message(MSG_WORK), reply), 0);
    if (!Logs().empty()) {
        GTEST_SKIP() << "no right to raise the priority here: " << Logs()[0].message;
    }
    EXPECT_EQ(nice, -20);
}

TEST_F(MsgThreadTest, ConstructorAllocatesNothing) {
    const size_t before = AllocationCount();
    MsgThread idle;
    EXPECT_EQ(AllocationCount(), before);
}

// A "msg" of another type than uint32_t is the caller's mistake: refused,
// with one line that names the key and the type it must hold.
TEST_F(MsgThreadTest, MsgOfAnotherTypeIsRefusedWithOneLine) {
    std::atomic<int> ran{0};
    ASSERT_EQ(thread.RegisterHandler(MSG_WORK,
                                     [&ran](std::shared_ptr<MediaMeta> &) {
                                         ++ran;
                                         return 0;
                                     }),
              0);
    Start();
    // Each case stores the registered number 1 or its text, so the type alone is what makes the
    // message unacceptable.
    const std::vector<std::pair<const char *, std::function<void(MediaMeta &)>>> cases = {
        {"int32_t", [](MediaMeta &meta) { meta.SetValue("msg", int32_t{MSG_WORK}); }},
        {"int64_t", [](MediaMeta &meta) { meta.SetValue("msg", int64_t{MSG_WORK}); }},
        {"string", [](MediaMeta &meta) { meta.SetValue("msg", std::string("1")); }},
    };
    const ExpectedLog refused = ErrorLog("ReadNumber", "message key %{public}s must hold a uint32_t",
                                         "message key msg must hold a uint32_t");
    for (const auto &[type, store] : cases) {
        SCOPED_TRACE(type);
        auto message = MediaMeta::Create();
        store(*message);
        std::shared_ptr<MediaMeta> reply;
        EXPECT_EQ(thread.SendMsg(message, reply), -1);
        ExpectOnlyLog(Logs(), refused);
        ClearRecordedLogs();
        EXPECT_EQ(thread.PostMsg(message), -1);
        ExpectOnlyLog(Logs(), refused);
        ClearRecordedLogs();
    }
    // Had a refused message been queued after all, it would run before this Sync returns and show
    // in the counter.
    Sync();
    EXPECT_EQ(ran.load(), 0);
}

// What the worker runs and what waits behind it, in the order the worker
// takes them, at most 100 lines of them.
TEST_F(MsgThreadTest, DumpShowsTheRunningHandlerAndWhatWaitsInOrder) {
    EXPECT_EQ(thread.Dump(), "\"\": no worker, idle, 0 waiting\n");
    WorkerGate gate;
    ASSERT_EQ(thread.RegisterHandler(MSG_WORK, Holding(gate)), 0);
    Start("DumpTest");
    thread.ResetStats();  // no figures of the start's own message
    EXPECT_EQ(thread.Dump(), "\"DumpTest\": worker running, idle, 0 waiting\n");
    ASSERT_EQ(thread.PostMsg(Message(MSG_WORK)), 0);
    gate.WaitEntered();
    ASSERT_EQ(thread.PostMsg(Message(5)), 0);
    std::vector<std::thread> senders;
    // A sender blocks while the worker is held, so each needs its own thread. Waiting until it is
    // counted before starting the next fixes their order in the queue: untimed first, then timed.
    for (bool timed : {false, true}) {
        senders.emplace_back([this, timed] {
            std::shared_ptr<MediaMeta> reply;
            EXPECT_EQ(timed ? thread.SendMsg(Message(MSG_SYNC), reply, 60000)
                            : thread.SendMsg(Message(MSG_SYNC), reply),
                      0);
        });
        while (MsgThreadTestPeer::WaitingSenders(thread) != senders.size()) {
            std::this_thread::yield();
        }
    }
    // This message has no number and is shown as "?". The two delayed ones are posted with the
    // later first, yet the dump lists 8 before 9, because they are ordered by due time.
    ASSERT_EQ(thread.PostMsg(MediaMeta::Create()), 0);
    ASSERT_EQ(thread.PostMsg(Message(9), 60000), 0);
    ASSERT_EQ(thread.PostMsg(Message(8), 30000), 0);
    const std::string dump = thread.Dump();
    // The six waiting are 5, 99, 99, the unnumbered one, 8 and 9; the running message is not
    // counted. The patterns 29\d{3} and 59\d{3} allow for up to a second having passed since the
    // delayed posts.
    EXPECT_TRUE(std::regex_match(
        dump, std::regex("\"DumpTest\": worker running, handling msg\\(1\\) for \\d+ ms, 6 waiting\n"
                         "  msg\\(5\\) posted\n"
                         "  msg\\(99\\) sent, its sender waiting \\d+ ms, untimed\n"
                         "  msg\\(99\\) sent, its sender waiting \\d+ ms, timed\n"
                         "  msg\\(\\?\\) posted\n"
                         "  msg\\(8\\) delayed, due in 29\\d{3} ms\n"
                         "  msg\\(9\\) delayed, due in 59\\d{3} ms\n")))
        << dump;
    for (int i = 0; i < 120; ++i) {
        ASSERT_EQ(thread.PostMsg(Message(5)), 0);
    }
    const std::string full = thread.Dump();
    // 6 + 120 = 126 messages wait. The dump has a head line, 100 message lines and a closing line
    // for the other 26, which makes 102.
    EXPECT_EQ(std::count(full.begin(), full.end(), '\n'), 102) << full;
    const std::string last = "  and 26 more waiting\n";
    // The min keeps the subtraction from wrapping below zero, should the dump be shorter than the
    // expected line.
    EXPECT_EQ(full.substr(full.size() - std::min(full.size(), last.size())), last);
    // The senders' messages lie behind the held one, so once they are joined the handler has left
    // the gate and the gate may be destroyed.
    gate.Release();
    for (std::thread &sender : senders) {
        sender.join();
    }
}

}  // namespace

namespace {

// Growth adds a block and moves nothing that waits; once the backlog has
// drained, its blocks are back but one kept for the next growth.
TEST_F(MsgThreadTest, QueueGrowsInBlocksAndGivesThemBackAsItDrains) {
    ASSERT_EQ(thread.RegisterHandler(MSG_WORK, Returning(0)), 0);
    Start();  // what a worker's start leaves, a spare block among it, is not the backlog's
    ASSERT_EQ(thread.DestroyThread(), 0);
    const size_t liveBefore = LiveAllocatedBytes();
    ASSERT_EQ(thread.PostMsg(Message(MSG_WORK)), 0);
    // The address of the oldest waiting entry. It must be the same after 10000 further posts,
    // which shows that growth does not relocate entries.
    const void *first = MsgThreadTestPeer::FirstQueued(thread);
    for (int posted = 0; posted < 10000; ++posted) {
        ASSERT_EQ(thread.PostMsg(Message(MSG_WORK)), 0);
    }
    EXPECT_EQ(MsgThreadTestPeer::FirstQueued(thread), first);
    Start();
    // Start returns as soon as its sync message is answered, at which point the worker may still
    // hold the batch it took. The memory is compared once that batch is empty.
    while (!MsgThreadTestPeer::BatchEmpty(thread)) {
        std::this_thread::yield();
    }
    EXPECT_LE(LiveAllocatedBytes(), liveBefore + MsgThreadTestPeer::QUEUE_BLOCK_SIZE);
}

// Posted, sent and delayed messages are refused alike while the limit's count
// waits, with one warning for the run of refusals; room makes them welcome.
TEST_F(MsgThreadTest, QueueLimitRefusesWithOneWarningPerBurst) {
    WorkerGate gate;
    ASSERT_EQ(thread.RegisterHandler(MSG_WORK, Holding(gate)), 0);
    ASSERT_EQ(thread.RegisterHandler(2, Returning(0)), 0);
    Start();
    thread.SetQueueLimit(2);
    ASSERT_EQ(thread.PostMsg(Message(MSG_WORK)), 0);
    gate.WaitEntered();  // running, so no longer waiting
    ASSERT_EQ(thread.PostMsg(Message(2)), 0);
    // The delayed message counts towards the limit like a posted one, so together with the line
    // above the queue is full at 2. Its delay of 1 ms may run out meanwhile, but the held worker
    // cannot take it.
    ASSERT_EQ(thread.PostMsg(Message(2), 1), 0);
    std::shared_ptr<MediaMeta> reply;
    EXPECT_EQ(thread.PostMsg(Message(2)), -1);
    EXPECT_EQ(thread.SendMsg(Message(2), reply), -1);
    EXPECT_EQ(thread.PostMsg(Message(2), 1), -1);
    const ExpectedLog full =
        MsgThreadLog(5, "Enqueue", "msg queue is full (%{public}u waiting): refusing messages",
                     "msg queue is full (2 waiting): refusing messages");
    ExpectOnlyLog(Logs(), full);
    gate.Release();
    // Sync sends a message itself, which a full queue would refuse, so the backlog has to drain
    // first, delayed messages included.
    while (MsgThreadTestPeer::QueuedCount(thread) + MsgThreadTestPeer::DelayedCount(thread) != 0) {
        std::this_thread::yield();
    }
    Sync();
    // Without a worker the next two posts stay queued and fill the limit again. There has been
    // room in between, so the new refusals form a second run with a warning of its own.
    ASSERT_EQ(thread.DestroyThread(), 0);
    ClearRecordedLogs();
    ASSERT_EQ(thread.PostMsg(Message(2)), 0);
    ASSERT_EQ(thread.PostMsg(Message(2)), 0);
    EXPECT_EQ(thread.PostMsg(Message(2)), -1);
    EXPECT_EQ(thread.PostMsg(Message(2)), -1);
    ExpectOnlyLog(Logs(), full);
    // A limit of 0 means no limit: the next post is accepted with two messages already waiting.
    thread.SetQueueLimit(0);
    EXPECT_EQ(thread.PostMsg(Message(2)), 0);
}

// A fresh posted message that nobody else holds gets no "ret": its container,
// "msg" (an item and its map node) and the queue's share make at most 4.
TEST_F(MsgThreadTest, FreshPostedMessageCostsAtMostFourAllocations) {
    constexpr size_t MESSAGES = 256;
    WorkerGate gate;  // holds the worker until the test has let go of every message
    ASSERT_EQ(thread.RegisterHandler(MSG_HOLD, Holding(gate)), 0);
    ASSERT_EQ(thread.RegisterHandler(MSG_WORK, Returning(0)), 0);
    Start();
    ASSERT_EQ(thread.PostMsg(Message(MSG_HOLD)), 0);
    gate.WaitEntered();
    // A weak pointer tells when the last message has ended without counting as a holder. A shared
    // one would keep that message alive and make the loop below wait for ever.
    std::weak_ptr<MediaMeta> last;
    const size_t before = AllocationCount();
    for (size_t posted = 0; posted < MESSAGES; ++posted) {
        // The local pointer goes at the end of each round while the worker is held, so the queue
        // is the sole owner by the time the message is handled. That is the condition for leaving
        // out "ret" and its allocations.
        auto message = Message(MSG_WORK);
        last = message;
        EXPECT_EQ(thread.PostMsg(message), 0);
    }
    gate.Release();
    while (!last.expired()) {  // handled in order: the last ends last
        std::this_thread::yield();
    }
    EXPECT_LE(AllocationCount() - before, 4 * MESSAGES);
    Sync();  // the gate outlives its handler
}

// Per number: runs, failures, the wait from when the message was due and the
// handler's own time; Dump lists them, the largest total run time first.
TEST_F(MsgThreadTest, StatsCountEachNumbersRunsWaitsAndFailures) {
    constexpr uint32_t MSG_SLOW = 3;
    constexpr uint32_t MSG_FAILING = 2;
    constexpr uint32_t MSG_DELAYED = 4;
    // Static so that the captureless lambda below can use it: the nanoseconds constructor takes
    // its argument by reference, which for a non-static local would need a capture.
    static constexpr int64_t SLOW_NS = 2000000;
    constexpr uint32_t DELAY_MS = 100;
    // Needed for the delayed message, because a Sync would be answered before the delay is over.
    // It can be set once, which fits the single delayed post.
    std::promise<void> delayedRan;
    ASSERT_EQ(thread.RegisterHandler(MSG_SLOW,
                                     [](std::shared_ptr<MediaMeta> &) {
                                         std::this_thread::sleep_for(std::chrono::nanoseconds(SLOW_NS));
                                         return 0;
                                     }),
              0);
    ASSERT_EQ(thread.RegisterHandler(MSG_FAILING, Returning(-5)), 0);
    ASSERT_EQ(thread.RegisterHandler(MSG_DELAYED,
                                     [&delayedRan](std::shared_ptr<MediaMeta> &) {
                                         delayedRan.set_value();
                                         return 0;
                                     }),
              0);
    Start();
    EXPECT_EQ(thread.GetStats().size(), 1u);  // the start's own message
    thread.ResetStats();
    EXPECT_TRUE(thread.GetStats().empty());
    std::shared_ptr<MediaMeta> reply;
    // Each of the two numbers is posted once and sent once, so both ways must be counted to reach
    // 2.
    ASSERT_EQ(thread.PostMsg(Message(MSG_SLOW)), 0);
    ASSERT_EQ(thread.SendMsg(Message(MSG_SLOW), reply), 0);
    ASSERT_EQ(thread.PostMsg(Message(MSG_FAILING)), 0);
    ASSERT_EQ(thread.SendMsg(Message(MSG_FAILING), reply), 0);
    const auto posted = std::chrono::steady_clock::now();
    ASSERT_EQ(thread.PostMsg(Message(MSG_DELAYED), DELAY_MS), 0);
    delayedRan.get_future().wait();
    const auto seen = std::chrono::steady_clock::now();
    // The promise is set while the handler is still running. The Sync makes sure its run has been
    // recorded and adds the entry for number 99, the fourth one.
    Sync();
    const std::vector<MsgStats> stats = thread.GetStats();
    ASSERT_EQ(stats.size(), 4u);
    // Entries come in ascending order of number: 2, 3, 4, 99. A result of -5 counts as a failure,
    // 0 does not.
    EXPECT_EQ(stats[0].msg, MSG_FAILING);
    EXPECT_EQ(stats[0].handled, 2u);
    EXPECT_EQ(stats[0].failed, 2u);
    EXPECT_EQ(stats[1].msg, MSG_SLOW);
    EXPECT_EQ(stats[1].handled, 2u);
    EXPECT_EQ(stats[1].failed, 0u);
    EXPECT_GE(stats[1].runNsMax, uint64_t{SLOW_NS});
    EXPECT_GE(stats[1].runNsTotal, 2 * uint64_t{SLOW_NS});
    EXPECT_GE(stats[1].waitNsTotal, stats[1].waitNsMax);
    EXPECT_EQ(stats[2].msg, MSG_DELAYED);
    EXPECT_EQ(stats[2].handled, 1u);
    // Counted from the end of its delay, not from its post.
    const auto sinceDue = seen - posted - std::chrono::milliseconds(DELAY_MS);
    EXPECT_LE(stats[2].waitNsMax, static_cast<uint64_t>(std::chrono::nanoseconds(sinceDue).count()));
    EXPECT_EQ(stats[3].msg, MSG_SYNC);
    const std::string dump = thread.Dump();
    EXPECT_TRUE(
        std::regex_search(dump, std::regex("\n  msg\\(3\\): 2 handled, 0 failed; ran \\d+ us in all, \\d+ us "
                                           "at most; waited \\d+ us in all, \\d+ us at most\n")))
        << dump;
    // One head line and one line for each of the four numbers.
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 5) << dump;
}

// A handler that starts while Dump waits for the lock shows as just started,
// never as running for longer than it has.
TEST_F(MsgThreadTest, DumpNeverShowsARunLongerThanTheHandlersOwn) {
    WorkerGate first;
    WorkerGate second;
    int runs = 0;  // one number, so that the worker looks up no handler under the lock
    // The first run stops at one gate and the second at the other, so the test decides when the
    // worker passes from one run to the next.
    ASSERT_EQ(thread.RegisterHandler(MSG_WORK,
                                     [&](std::shared_ptr<MediaMeta> &) {
                                         (runs++ == 0 ? first : second).Hold();
                                         return 0;
                                     }),
              0);
    ASSERT_EQ(thread.PostMsg(Message(MSG_WORK)), 0);  // both taken in one step
    ASSERT_EQ(thread.PostMsg(Message(MSG_WORK)), 0);
    // Start cannot be used, as its Sync would wait behind the two held handlers. Both messages are
    // queued beforehand so that the worker takes them together and needs no lock between them
    // while the test holds it.
    ASSERT_EQ(thread.CreatThread("DumpRace"), 0);
    first.WaitEntered();
    std::string dump;
    const auto before = std::chrono::steady_clock::now();
    {
        // With the lock held by the test, Dump has begun but cannot read the state yet. The loop
        // below waits until it has arrived there.
        std::unique_lock<std::mutex> held(MsgThreadTestPeer::Mutex(thread));
        std::thread dumper([this, &dump] { dump = thread.Dump(); });
        while (MsgThreadTestPeer::Arriving(thread) == 0) {
            std::this_thread::yield();
        }
        // Past a whole millisecond after the call began, which a clock read
        // before the lock would show as a run of minus one.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        first.Release();
        second.WaitEntered();  // started while Dump waits
        // Must come before the join: Dump needs the lock to finish, so joining first would never
        // return.
        held.unlock();
        dumper.join();
    }
    // Measured from before Dump was called until after it returned, so it is at least as long as
    // the second run can have lasted when it was shown.
    const auto shownLimit =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before);
    std::smatch shown;
    const bool found = std::regex_search(dump, shown, std::regex("handling msg\\(1\\) for (\\d+) ms"));
    EXPECT_TRUE(found) << dump;
    // Without a match there is no group to convert, so 0 is compared and the failure is left to
    // the check above.
    EXPECT_LE(found ? std::stoll(shown[1].str()) : 0, shownLimit.count()) << dump;
    second.Release();
    Sync();  // the gates outlive the handler
}

}  // namespace
