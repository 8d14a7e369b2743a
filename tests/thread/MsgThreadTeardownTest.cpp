// The message thread at its end on its own worker (a handler or a handled
// message drops the last owner, also while CreatThread still starts it), a
// call that still waits for the lock when the destructor ends, and a request
// that a timed sender gave up on.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "MsgThread.h"
#include "MsgThreadTestSupport.h"
#include "RecordingLog.h"

using namespace Vendor::Taluvo;
using namespace TaluvoTest;

namespace {
// Runs, while a test sets it, after the worker that CreatThread started has
// been named: the moment between the start and CreatThread's last step.
std::function<void(pthread_t)> *gAfterNaming = nullptr;
}  // namespace

// Names the thread as the C library does, then runs the test's step.
extern "C" int pthread_setname_np(pthread_t thread, const char *name) noexcept {
    using Naming = int (*)(pthread_t, const char *);
    static const auto real = reinterpret_cast<Naming>(dlsym(RTLD_NEXT, "pthread_setname_np"));
    const int result = real(thread, name);
    if (gAfterNaming != nullptr) {
        (*gAfterNaming)(thread);
    }
    return result;
}

namespace {

constexpr uint32_t MSG_WORK = 1;
constexpr uint32_t MSG_HOLD = 2;
constexpr uint32_t MSG_SYNC = 99;

// Far above any honest time: what is waited for takes microseconds.
constexpr auto AT_ONCE = std::chrono::seconds(5);

// Tells when the object holding it is released.
class ReleaseWitness : public MediaMeta::MetaBase {
public:
    explicit ReleaseWitness(std::promise<void> &released) : mReleased(released) {}
    ~ReleaseWitness() override { mReleased.set_value(); }

private:
    std::promise<void> &mReleased;
};

std::shared_ptr<MediaMeta> Witnessed(uint32_t number, std::promise<void> &released) {
    auto meta = Message(number);
    meta->SetValue("witness",
                   std::shared_ptr<MediaMeta::MetaBase>(std::make_shared<ReleaseWitness>(released)));
    return meta;
}

// A "release" handler drops the last owner of its own thread while posted,
// delayed and sent messages wait behind it: the senders get -1, the messages
// go unhandled, and the handler goes on with its closure and its message.
TEST(MsgThreadTeardownTest, HandlerMayDestroyItsOwnThread) {
    constexpr uint32_t MSG_RELEASE = 3;
    auto owner = std::make_shared<MsgThread>();
    MsgThread *target = owner.get();
    WorkerGate gate;
    std::atomic<int> handled{0};
    std::promise<void> closureEnded;
    std::promise<void> postedReleased;
    std::promise<void> delayedReleased;
    std::atomic<bool> closureIntact{false};
    std::atomic<bool> messageIntact{false};
    ASSERT_EQ(owner->RegisterHandler(MSG_WORK,
                                     [&handled](std::shared_ptr<MediaMeta> &) {
                                         ++handled;
                                         return 0;
                                     }),
              0);
    const std::vector<int32_t> state(64, 7);  // the closure's own data, read after the release
    ASSERT_EQ(
        owner->RegisterHandler(MSG_RELEASE,
                               [&, state, witness = std::make_shared<ReleaseWitness>(closureEnded)](
                                   std::shared_ptr<MediaMeta> &meta) {
                                   gate.Hold();
                                   owner.reset();  // the last owner: the destructor runs here, on the worker
                                   int32_t sum = 0;
                                   for (int32_t value : state) {
                                       sum += value;
                                   }
                                   closureIntact = sum == 7 * 64 && witness != nullptr;
                                   messageIntact = meta->SetValue("after", 1);
                                   return 0;
                               }),
        0);
    ASSERT_EQ(owner->CreatThread("SelfRelease"), 0);
    ASSERT_EQ(owner->PostMsg(Message(MSG_RELEASE)), 0);
    gate.WaitEntered();
    ASSERT_EQ(owner->PostMsg(Witnessed(MSG_WORK, postedReleased)), 0);
    ASSERT_EQ(owner->PostMsg(Witnessed(MSG_WORK, delayedReleased), 60000), 0);
    std::vector<std::future<bool>> senders;
    for (bool timed : {false, true}) {
        senders.push_back(std::async(std::launch::async, [target, timed] {
            auto request = Message(MSG_WORK);
            std::shared_ptr<MediaMeta> reply = request;
            const int32_t result =
                timed ? target->SendMsg(request, reply, 60000) : target->SendMsg(request, reply);
            return result == -1 && reply == nullptr && request.use_count() == 1;
        }));
    }
    while (MsgThreadTestPeer::WaitingSenders(*target) != senders.size()) {
        std::this_thread::yield();
    }
    gate.Release();
    for (auto &sender : senders) {
        ASSERT_EQ(sender.wait_for(AT_ONCE), std::future_status::ready);
        EXPECT_TRUE(sender.get());
    }
    auto ended = closureEnded.get_future();
    ASSERT_EQ(ended.wait_for(AT_ONCE), std::future_status::ready) << "the worker never ended";
    EXPECT_EQ(postedReleased.get_future().wait_for(AT_ONCE), std::future_status::ready);
    EXPECT_EQ(delayedReleased.get_future().wait_for(AT_ONCE), std::future_status::ready);
    EXPECT_TRUE(closureIntact);
    EXPECT_TRUE(messageIntact);
    EXPECT_EQ(handled.load(), 0);
}

// Holds an owner of a thread inside a message.
class ThreadOwner : public MediaMeta::MetaBase {
public:
    explicit ThreadOwner(std::shared_ptr<MsgThread> thread) : mThread(std::move(thread)) {}

private:
    std::shared_ptr<MsgThread> mThread;
};

// The last owner travels in a posted message: the worker ends the object when
// it lets the handled message go, outside any handler, and then ends itself.
TEST(MsgThreadTeardownTest, LastOwnerInAHandledMessageEndsTheThreadOnItsWorker) {
    auto owner = std::make_shared<MsgThread>();
    MsgThread *target = owner.get();
    WorkerGate gate;
    std::promise<void> closureEnded;
    ASSERT_EQ(owner->RegisterHandler(MSG_WORK,
                                     [&gate, witness = std::make_shared<ReleaseWitness>(closureEnded)](
                                         std::shared_ptr<MediaMeta> &) {
                                         gate.Hold();
                                         return 0;
                                     }),
              0);
    ASSERT_EQ(owner->CreatThread("LastMessage"), 0);
    auto message = Message(MSG_WORK);
    message->SetValue("owner", std::shared_ptr<MediaMeta::MetaBase>(std::make_shared<ThreadOwner>(owner)));
    owner.reset();
    ASSERT_EQ(target->PostMsg(message), 0);
    gate.WaitEntered();
    message.reset();  // the worker's reference is the last
    gate.Release();
    EXPECT_EQ(closureEnded.get_future().wait_for(AT_ONCE), std::future_status::ready)
        << "the worker never ended";
}

// Once a timed sender has given up on a running handler, the request is left
// alone: no "ret" is written into it, the worker's reference goes, and a
// replacement the handler made is freed.
TEST(MsgThreadTeardownTest, GivenUpRequestGetsNothingMoreFromTheWorker) {
    MsgThread thread;
    std::unique_ptr<WorkerGate> gate;
    std::promise<void> replacementReleased;
    ASSERT_EQ(thread.RegisterHandler(MSG_SYNC, [](std::shared_ptr<MediaMeta> &) { return 0; }), 0);
    ASSERT_EQ(thread.RegisterHandler(MSG_HOLD,
                                     [&](std::shared_ptr<MediaMeta> &meta) {
                                         gate->Hold();
                                         if (meta->ContainsKey("replace")) {
                                             meta = Witnessed(MSG_HOLD, replacementReleased);
                                         }
                                         return 4;
                                     }),
              0);
    ASSERT_EQ(thread.CreatThread("GiveUp"), 0);
    for (bool replace : {false, true}) {
        gate = std::make_unique<WorkerGate>();
        auto request = Message(MSG_HOLD);
        if (replace) {
            request->SetValue("replace", true);
        }
        std::thread sender([&] {
            std::shared_ptr<MediaMeta> reply;
            EXPECT_EQ(thread.SendMsg(request, reply, 20), MsgThread::SEND_STILL_RUNNING);
        });
        gate->WaitEntered();
        sender.join();
        gate->Release();
        // The caller's again once its handler has returned, which a later
        // round trip shows.
        std::shared_ptr<MediaMeta> reply;
        ASSERT_EQ(thread.SendMsg(Message(MSG_SYNC), reply), 0);
        EXPECT_TRUE(request->SetValue("after", 1));
        EXPECT_FALSE(request->ContainsKey("ret")) << "replace " << replace;
        EXPECT_EQ(request.use_count(), 1) << "replace " << replace;
    }
    EXPECT_EQ(replacementReleased.get_future().wait_for(std::chrono::seconds(0)), std::future_status::ready);
}

}  // namespace

// A call that waits for the lock while the destructor takes it is waited for:
// the object outlives it (under AddressSanitizer, or with freed memory
// scribbled on, the call met a freed lock when the destructor went first).
TEST(MsgThreadTeardownTest, CallWaitingForTheLockIsWaitedFor) {
    for (int round = 0; round < 200; ++round) {
        auto *thread = new MsgThread();
        std::unique_lock<std::mutex> held(MsgThreadTestPeer::Mutex(*thread));
        std::thread destroyer([thread] { delete thread; });
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the destructor waits for the lock first
        std::thread caller([thread] { EXPECT_FALSE(thread->HasMsgs(MSG_WORK)); });
        while (MsgThreadTestPeer::Arriving(*thread) == 0) {
            std::this_thread::yield();
        }
        held.unlock();
        caller.join();
        destroyer.join();
    }
}

namespace {

// A message posted before the start whose handler drops the last owner while
// CreatThread has not yet recorded the worker: nobody will join that worker,
// so CreatThread detaches it.
TEST(MsgThreadTeardownTest, StartThatAHandlerOvertakesByDestroyingTheThreadDetachesTheWorker) {
    auto *target = new MsgThread;
    std::promise<void> closing;
    std::future<void> closingSeen = closing.get_future();
    WorkerGate afterDestruction;
    std::promise<void> closureEnded;  // the worker touches nothing of the test's after this
    std::shared_ptr<void> closure(nullptr, [&closureEnded](void *) { closureEnded.set_value(); });
    ASSERT_EQ(target->RegisterHandler(MSG_WORK,
                                      [&, closure](std::shared_ptr<MediaMeta> &) {
                                          closing.set_value();
                                          delete target;
                                          afterDestruction.Hold();  // the worker lives on, to be looked at
                                          return 0;
                                      }),
              0);
    closure.reset();
    ASSERT_EQ(target->PostMsg(Message(MSG_WORK)), 0);
    pthread_t worker = {};
    std::function<void(pthread_t)> overtaken = [&](pthread_t named) {
        worker = named;
        closingSeen.wait();
        while (!MsgThreadTestPeer::Closing(*target)) {  // alive until CreatThread has returned
            std::this_thread::yield();
        }
    };
    gAfterNaming = &overtaken;
    ASSERT_EQ(target->CreatThread("Overtaken"), 0);
    gAfterNaming = nullptr;
    afterDestruction.WaitEntered();
    pthread_attr_t attributes;
    int detachState = -1;
    ASSERT_EQ(pthread_getattr_np(worker, &attributes), 0);
    EXPECT_EQ(pthread_attr_getdetachstate(&attributes, &detachState), 0);
    EXPECT_EQ(pthread_attr_destroy(&attributes), 0);
    EXPECT_EQ(detachState, PTHREAD_CREATE_DETACHED);
    afterDestruction.Release();
    if (detachState == PTHREAD_CREATE_JOINABLE) {
        (void)pthread_join(worker, nullptr);  // the leak, cleaned up
    }
    closureEnded.get_future().wait();
}

}  // namespace
