// Message loop on a dedicated worker thread: one handler per message number,
// messages posted (fire and forget) or sent (the caller waits for the handled
// message as its reply).
//
// A message is a MediaMeta that names its number under "msg" (uint32_t); the
// worker writes the handler's result under "ret" (int32_t). Messages travel as
// shared pointers and are never copied; a client leaves a sent message alone
// until its reply has come and does not touch a posted message again.
//
//     constexpr uint32_t MSG_DECODE = 1;  // "msg" is an unsigned 32-bit value
//     MsgThread thread;
//     thread.RegisterHandler(MSG_DECODE, [](std::shared_ptr<MediaMeta> &meta) { return Decode(*meta); });
//     thread.CreatThread("VdecWorker");
//     auto request = MediaMeta::Create();
//     request->SetValue("msg", MSG_DECODE);
//     std::shared_ptr<MediaMeta> reply;
//     if (thread.SendMsg(request, reply) == 0) { int32_t ret = 0; reply->GetValue("ret", ret); }
//     thread.DestroyThread();
#ifndef TALUVO_MSG_THREAD_H
#define TALUVO_MSG_THREAD_H

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "MediaMeta.h"
#include "TaluvoExport.h"

namespace Vendor {
namespace Taluvo {

// Runs on the worker with a reference to the message record's own pointer: it
// may change the metadata or replace it, and the replacement travels on as the
// reply. Its result is stored under "ret".
using MsgHandler = std::function<int32_t(std::shared_ptr<MediaMeta> &)>;

class MsgThreadTestPeer;

// The message loop: handlers registered by number, one worker started and
// stopped by the owner. Every public operation may be called from any thread,
// the handlers included where a call says so, until the destructor has
// returned: calling into a destroyed object is the caller's fault.
class MsgThread {
public:
    // What the timed SendMsg returns when its limit passed before the handler
    // started: the message was withdrawn and will never be handled.
    static constexpr int32_t SEND_TIMED_OUT = -2;
    // What the timed SendMsg returns when its limit passed while the handler
    // ran: the handler finishes on the worker and its reply is dropped.
    static constexpr int32_t SEND_STILL_RUNNING = -3;
    // The worker's stack size, set explicitly rather than left to the C
    // library's default for new threads (128 KiB on musl, 8 MiB on glibc):
    // room for handlers that keep several hundred KiB of codec state on it,
    // and for the static TLS that glibc carves out of it (ThreadSanitizer's
    // takes about 800 KiB there).
    static constexpr size_t WORKER_STACK_SIZE = 2 * 1024 * 1024;

    // A loop with no handlers and no worker: register handlers, then start the
    // worker with CreatThread. Allocates nothing.
    TALUVO_EXPORT MsgThread();
    // Refuses new senders (SendMsg returns -1 at once), stops and joins a
    // running worker, releases every sender still waiting (each returns -1
    // with an empty reply) and returns once the last of them has left
    // SendMsg; queued and delayed messages are released unhandled. Any call
    // made once it has returned is the caller's fault.
    TALUVO_EXPORT ~MsgThread();
    MsgThread(const MsgThread &) = delete;
    MsgThread &operator=(const MsgThread &) = delete;

    // Starts the worker under name (applied unchanged; a name the system
    // refuses, such as one of 16 characters or more, leaves the inherited one)
    // on a stack of WORKER_STACK_SIZE. 0 also when a worker already runs; -1
    // when the thread cannot be created.
    // CreatThread and DestroyThread may be called from any threads at once:
    // they take turns, and each sees the state the previous one left.
    // \param name the worker's name
    // \retval 0 a worker runs
    // \retval -1 the thread cannot be created
    TALUVO_EXPORT int32_t CreatThread(const char *name);
    // Stores a copy of handler; may be called while messages flow. -1 for an
    // empty handler or a number that already has one (which stays).
    // \param msg the message number
    // \param handler runs for each message numbered msg
    // \retval 0 the handler is registered
    // \retval -1 it is not, as above
    TALUVO_EXPORT int32_t RegisterHandler(uint32_t msg, const MsgHandler &handler);
    // Queues msg; it is handled once a worker runs, and dropped silently when
    // its number has no handler. -1 for an empty pointer or when the queue is
    // out of memory. A handler may post to its own thread.
    // \param msg the message, which the worker owns from now on
    // \retval 0 msg is queued
    // \retval -1 it is not, as above
    TALUVO_EXPORT int32_t PostMsg(const std::shared_ptr<MediaMeta> &msg);
    // Queues msg to be handled no earlier than delayMs from now on the
    // monotonic clock. Due messages are handled in the order of their due
    // times, messages due at the same time in the order they were posted; a
    // delay of 0 is due at once. Results as PostMsg.
    // \param msg the message, which the worker owns from now on
    // \param delayMs the delay in milliseconds
    // \retval 0 msg is queued
    // \retval -1 it is not, as PostMsg says
    TALUVO_EXPORT int32_t PostMsg(const std::shared_ptr<MediaMeta> &msg, uint32_t delayMs);
    // Queues in and waits until the worker has handled it; reply receives the
    // handled metadata (with "ret"). -1 without waiting when in is empty, holds
    // no "msg", its number has no handler, the caller is this worker, the
    // object is being destroyed, or the queue is out of memory; -1 with an
    // empty reply when the handler left the message empty or threw, when "ret"
    // could not be stored, when RemoveMsgs took the message back, or when the
    // object is destroyed meanwhile.
    // \param in the message, the worker's until the call returns
    // \param reply receives the handled message, or is emptied
    // \retval 0 the message was handled; reply holds it
    // \retval -1 it was not handled, or its reply was lost, as above
    TALUVO_EXPORT int32_t SendMsg(const std::shared_ptr<MediaMeta> &in, std::shared_ptr<MediaMeta> &reply);
    // The same, waiting at most timeoutMs, after which reply is empty and the
    // result is SEND_TIMED_OUT (in is the caller's again) or SEND_STILL_RUNNING
    // (in is the worker's until its handler returns). A limit of 0 never
    // queues: it gives SEND_TIMED_OUT at once.
    // \param in the message, as above
    // \param reply receives the handled message, or is emptied
    // \param timeoutMs the longest wait in milliseconds
    // \retval 0 the message was handled; reply holds it
    // \retval -1 as the untimed SendMsg
    // \retval SEND_TIMED_OUT the limit passed before the handler started
    // \retval SEND_STILL_RUNNING the limit passed while the handler ran
    TALUVO_EXPORT int32_t SendMsg(const std::shared_ptr<MediaMeta> &in, std::shared_ptr<MediaMeta> &reply,
                                  uint32_t timeoutMs);
    // Takes back every queued or delayed message numbered msg whose handler has
    // not started, and returns how many: a posted one is dropped, the sender of
    // a sent one returns -1 at once. A handler may call it.
    // \param msg the message number
    // \return the number of messages taken back, 0 for none
    TALUVO_EXPORT int32_t RemoveMsgs(uint32_t msg);
    // Whether a message numbered msg is queued or delayed, its handler not
    // started. A handler may call it.
    // \param msg the message number
    // \return true when such a message waits
    TALUVO_EXPORT bool HasMsgs(uint32_t msg);
    // From the next message on, a handler that runs longer than ms is reported
    // by one warning line with its number, its run time and how many messages
    // wait behind it; 0 (the default) turns the reports off.
    // \param ms the threshold in milliseconds
    TALUVO_EXPORT void SetSlowHandlerThreshold(uint32_t ms);
    // Stops the worker after the handler in progress and joins it; waiting
    // messages and their senders stay for the next worker.
    // \retval 0 no worker runs (also when none ran)
    // \retval -1 the caller is the worker, which keeps running
    TALUVO_EXPORT int32_t DestroyThread();

private:
    friend class MsgThreadTestPeer;

    // A sender's place for the outcome of its message, on its own stack.
    struct ReplySlot;
    // Where a queued message stands. Only the records that the worker took in
    // one batch change it without the lock, and only by exchanges: whoever
    // moves a record from WAITING owns its metadata.
    enum class State : uint8_t {
        WAITING,   // its handler has not started
        RUNNING,   // its handler runs
        ANSWERED,  // its sender still waited when the handler returned
        REMOVED,   // taken back before its handler started; never handled
        DETACHED,  // its sender gave up while the handler ran
    };
    // How the handling of a sent message ended, for its sender.
    enum class Outcome : uint8_t {
        REPLIED,    // the reply is in the slot
        EMPTIED,    // the handler left the message empty
        FAILED,     // the handler threw or "ret" was lost (logged on the worker), or no handler was found
        REMOVED,    // RemoveMsgs took the message back
        ABANDONED,  // the object is being destroyed
    };

    // One queued message. Held by value: queueing allocates nothing beyond the
    // queue's own storage.
    struct MsgInfo {
        MsgInfo(uint32_t id, ReplySlot *waiting, const std::shared_ptr<MediaMeta> &message)
            : replyId(id), meta(message), slot(waiting) {}
        // Moved only under the lock, out of structures the worker does not walk.
        MsgInfo(MsgInfo &&other) noexcept;
        MsgInfo &operator=(MsgInfo &&other) noexcept;
        ~MsgInfo() = default;

        uint32_t replyId;  // 0 for a posted message
        uint32_t number = 0;
        std::shared_ptr<MediaMeta> meta;
        ReplySlot *slot;        // the waiting sender's; null for a posted message
        bool numbered = false;  // number holds "msg", read when it was queued
        std::atomic<State> state{State::WAITING};
    };
    // A message that waits for its due time.
    struct DelayedMsg {
        int64_t dueNs;   // on the monotonic clock
        uint64_t order;  // posting order, for equal due times
        MsgInfo info;
    };
    struct WaitLimit {
        bool timed;
        uint32_t timeoutMs;
    };

    using HandlerMap = std::unordered_map<uint32_t, MsgHandler>;

    int32_t SendMsg(const std::shared_ptr<MediaMeta> &in, std::shared_ptr<MediaMeta> &reply,
                    const WaitLimit &limit);
    // A timed sender's wait for its queued message: 0 once the outcome is
    // filed or being filed, else what the limit's passing gave: SEND_TIMED_OUT
    // (withdrawn) or SEND_STILL_RUNNING. The last touch of the object.
    int32_t WaitWithin(ReplySlot &slot, uint32_t replyId, int64_t deadlineNs);
    // The same under mMutex, once the limit has passed.
    int32_t TakeBackOnTimeout(ReplySlot &slot, uint32_t replyId);
    static void *RunWorker(void *self);
    void ThreadFunc();
    void HandleMessage(MsgInfo &record);
    Outcome RunHandler(MsgInfo &record, const MsgHandler &handler, uint32_t number);
    // The handler of the record's number (read into number from "msg" when it
    // was not); null for none. Run by the worker without mMutex, which it takes
    // only for a number it has not just looked up.
    const MsgHandler *FindHandler(const MsgInfo &record, uint32_t &number);
    // Files the outcome of a sent message for its sender, unless the sender
    // gave up; a posted message's outcome goes nowhere.
    void PostReponse(MsgInfo &record, Outcome outcome);
    void ReportSlowHandler(uint32_t number, int64_t ranNs);
    // The following run with mMutex held.
    bool TakeWaitingMessages(std::unique_lock<std::mutex> &lock);
    // Queues record, or with a due time (not 0) delays it.
    bool Enqueue(MsgInfo &&record, int64_t dueNs);
    void MoveDueMessages(int64_t nowNs);
    bool WakeWorker();
    // Ends a message whose handler has not started: a sender gets outcome, a
    // posted message's metadata goes to released, to end after the unlock.
    static void TakeBack(MsgInfo &record, Outcome outcome, std::vector<std::shared_ptr<MediaMeta>> &released);
    void BeginLifecycleCall(std::unique_lock<std::mutex> &lock);
    void EndLifecycleCall();

    // The members that the worker reads for every message come first, a cache
    // line apart from the lock and the queue that posters write
    // (MsgThreadBench, BM_PostMsgReusedThroughput).
    static constexpr size_t CACHE_LINE = 64;

    // Written under mMutex; the worker also reads it between two messages
    // without the lock.
    std::atomic<bool> mStopped{true};
    std::atomic<uint32_t> mSlowHandlerMs{0};
    // What the worker took from mMsgQueue in one locked step and handles
    // without the lock, from mBatchNext on; a stop leaves the rest for the
    // next worker. Its structure changes only under mMutex.
    std::deque<MsgInfo> mBatch;
    size_t mBatchNext = 0;  // the worker's own
    // The worker's own: the handler it found last and its number.
    const MsgHandler *mLastHandler = nullptr;
    uint32_t mLastHandlerNumber = 0;
    unsigned char mWorkerLineEnd[CACHE_LINE] = {};
    // Guards mStopped and every member below.
    // Never held while a handler runs, a thread is joined or named.
    std::mutex mMutex;
    pthread_t mThread = {};  // touched only inside a lifecycle call
    bool mThreadJoinable = false;
    // Changed to wake a sleeping worker, which sleeps on it until its next
    // delayed message is due.
    std::atomic<uint32_t> mWorkerWake{0};
    // Lifecycle calls wait here for one another, the destructor for the last
    // timed sender to leave.
    std::condition_variable mStateCond;
    bool mLifecycleBusy = false;
    bool mWorkerSleeping = false;
    bool mClosing = false;
    int64_t mWorkerDeadline = 0;  // when a sleeping worker wakes by itself
    uint32_t mSendersInside = 0;  // timed senders that will take the lock again
    uint32_t mLastReplyId = 0;
    uint64_t mLastPostOrder = 0;
    std::deque<MsgInfo> mMsgQueue;
    std::vector<DelayedMsg> mDelayed;  // a heap: the first due on top
    // Never replaced or removed, so a handler's address stays valid while it
    // runs unlocked (the nodes of the map do not move).
    HandlerMap mHandlers;
    // The running worker, to refuse the calls that would make it wait for itself.
    std::thread::id mWorkerId;
};

}  // namespace Taluvo
}  // namespace Vendor

#endif
