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
#include <string>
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
// returned: calling into a destroyed object is the caller's fault. A call that
// arrives while the destructor runs returns its failure value at once (no
// worker starts, no message is kept); the destructor returns once every call
// that entered the object has left it.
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
    // worker with CreatThread. Allocates nothing and never throws: the queues
    // take memory when the first message comes, and a lack of it is reported
    // there.
    TALUVO_EXPORT MsgThread();
    // Refuses new calls (each returns its failure value at once), stops and
    // joins a running worker, releases every sender still waiting (each
    // returns -1 with an empty reply) and returns once the last call inside
    // the object has left it; queued and delayed messages are released
    // unhandled. Any call made once it has returned is the caller's fault.
    // A handler may drop the last owner of its own thread: the destructor then
    // does all of that on the worker but the join (the sender of the running
    // message, too, gets -1), and the worker ends once the handler has
    // returned, touching the object no more; the handler's own closure stays
    // valid until then.
    TALUVO_EXPORT ~MsgThread();
    MsgThread(const MsgThread &) = delete;
    MsgThread &operator=(const MsgThread &) = delete;

    // Starts the worker under name (applied unchanged; a name the system
    // refuses, such as one of 16 characters or more, leaves the inherited one)
    // on a stack of WORKER_STACK_SIZE. CreatThread and DestroyThread may be
    // called from any threads at once: they take turns, and each sees the
    // state the previous one left.
    // \param name the worker's name, which Dump also shows (its first 15
    // bytes); null keeps the inherited one
    // \retval 0 the worker runs, also when one already ran
    // \retval -1 the thread cannot be created, or the object is being destroyed
    TALUVO_EXPORT int32_t CreatThread(const char *name);
    // Stores a copy of handler; may be called while messages flow.
    // \param msg the message number
    // \param handler runs for each message numbered msg
    // \retval 0 the handler is registered
    // \retval -1 an empty handler, a number that already has one (which
    // stays), a lack of memory or an object being destroyed
    TALUVO_EXPORT int32_t RegisterHandler(uint32_t msg, const MsgHandler &handler);
    // Queues msg; it is handled once a worker runs, and dropped silently when
    // its number has no handler (logged when it has no "msg"). A handler may
    // post to its own thread.
    // \param msg the message, which the worker owns from now on
    // \retval 0 msg is queued
    // \retval -1 nothing is kept: an empty pointer, a "msg" that is not a
    // uint32_t (logged), a queue out of memory or an object being destroyed
    TALUVO_EXPORT int32_t PostMsg(const std::shared_ptr<MediaMeta> &msg);
    // Queues msg to be handled no earlier than delayMs from now on the
    // monotonic clock. Due messages are handled in the order of their due
    // times, messages due at the same time in the order they were posted; a
    // delay of 0 is due at once.
    // \param msg the message, which the worker owns from now on
    // \param delayMs the delay in milliseconds
    // \retval 0 msg is queued
    // \retval -1 it is not, as PostMsg says
    TALUVO_EXPORT int32_t PostMsg(const std::shared_ptr<MediaMeta> &msg, uint32_t delayMs);
    // Queues in and waits until the worker has handled it; reply receives the
    // handled metadata (with "ret").
    // \param in the message, the worker's until the call returns
    // \param reply receives the handled message, or is emptied
    // \retval 0 handled; reply holds the handled message
    // \retval -1 without waiting when in is empty, holds no "msg" or one that
    // is not a uint32_t (logged with the type it must hold), its number has no
    // handler, the caller is this worker, the object is being destroyed, or
    // the queue is out of memory; with an empty reply when the handler left
    // the message empty or threw, when "ret" could not be stored, when
    // RemoveMsgs took the message back, or when the object is destroyed
    // meanwhile
    TALUVO_EXPORT int32_t SendMsg(const std::shared_ptr<MediaMeta> &in, std::shared_ptr<MediaMeta> &reply);
    // The same, waiting at most timeoutMs, after which reply is empty. A limit
    // of 0 never queues: it gives SEND_TIMED_OUT at once.
    // \param in the message, as above
    // \param reply receives the handled message, or is emptied
    // \param timeoutMs the longest wait in milliseconds
    // \retval 0 handled; reply holds the handled message
    // \retval -1 as SendMsg without a limit
    // \retval SEND_TIMED_OUT withdrawn unhandled: in is the caller's again
    // \retval SEND_STILL_RUNNING the handler still runs with in, which is the
    // caller's again once that handler has returned (any later message of
    // this thread handled, a SendMsg that returned 0 say, shows it has): the
    // worker then writes nothing into in, "ret" included, drops its
    // reference and frees a replacement the handler made
    TALUVO_EXPORT int32_t SendMsg(const std::shared_ptr<MediaMeta> &in, std::shared_ptr<MediaMeta> &reply,
                                  uint32_t timeoutMs);
    // Takes back every queued or delayed message numbered msg whose handler has
    // not started: a posted one is dropped, the sender of a sent one returns
    // -1 at once. A handler may call it.
    // \param msg the message number
    // \return how many were taken back; 0 for none, and while the object is
    // being destroyed
    TALUVO_EXPORT int32_t RemoveMsgs(uint32_t msg);
    // Whether a message numbered msg is queued or delayed, its handler not
    // started. A handler may call it.
    // \param msg the message number
    // \return true when such a message waits; false also while the object is
    // being destroyed
    TALUVO_EXPORT bool HasMsgs(uint32_t msg);
    // From the next message on, a handler that runs longer than ms is reported
    // by one warning line with its number, its run time and how many messages
    // wait behind it; 0 (the default) turns the reports off.
    // \param ms the threshold in milliseconds
    TALUVO_EXPORT void SetSlowHandlerThreshold(uint32_t ms);
    // Stops the worker after the handler in progress and joins it; waiting
    // messages and their senders stay for the next worker.
    // \retval 0 no worker runs (also when none ran)
    // \retval -1 the caller is the worker, which keeps running, or the object
    // is being destroyed
    TALUVO_EXPORT int32_t DestroyThread();
    // What the thread does, for a debug command; any thread may call it, a
    // handler included. The first line names the thread (the name given to
    // CreatThread), whether a worker runs, the message being handled as
    // msg(N) with how long its handler has run, and how many messages wait in
    // all; then one line per waiting message in the order the worker will
    // take them: "posted", "sent" (how long its sender has waited, timed or
    // not) or "delayed" (how long until it is due), at most 100 of them, then
    // one line with how many more wait. The lock is held only to copy a
    // bounded snapshot.
    // \return the text, each line ended by a newline; empty when memory runs out
    TALUVO_EXPORT std::string Dump() noexcept;

private:
    friend class MsgThreadTestPeer;

    // A sender's place for the outcome of its message, on its own stack.
    struct ReplySlot;
    // The worker's own state on its stack, which outlives the object when a
    // handler destroys it.
    struct WorkerFrame;
    // One line of Dump, copied under the lock.
    struct DumpLine;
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
        int64_t sentNs = 0;     // when a sent message was queued (monotonic clock)
        bool numbered = false;  // number holds "msg", read when it was queued
        bool timed = false;     // its sender waits within a limit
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
    void ThreadFunc(WorkerFrame &frame);
    // Runs the record's handler; false when the object was destroyed meanwhile
    // (the worker must not touch it again).
    bool HandleMessage(MsgInfo &record, WorkerFrame &frame);
    // Runs handler on meta; ret receives its result when it returned.
    Outcome RunHandler(std::shared_ptr<MediaMeta> &meta, const MsgHandler &handler, uint32_t number,
                       int32_t &ret);
    // The handler of the record's number (read into number from "msg" when it
    // was not); null for none. Run by the worker without mMutex, which it takes
    // only for a number it has not just looked up.
    const MsgHandler *FindHandler(const MsgInfo &record, uint32_t &number);
    // Stores ret in meta and files the outcome of a sent message for its
    // sender, unless the sender gave up (then nothing is stored); a posted
    // message's outcome goes nowhere. meta is the record's, ended or handed on.
    void PostReponse(MsgInfo &record, std::shared_ptr<MediaMeta> &meta, Outcome outcome, int32_t ret);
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
    // Waits for the turn of a lifecycle call; false, without the turn, when
    // the object is being destroyed.
    bool BeginLifecycleCall(std::unique_lock<std::mutex> &lock);
    void EndLifecycleCall();
    // Leaves a call that was counted in mCallsInside.
    void LeaveCall();
    // Takes mMutex for a public call, which counts in mArriving until it
    // holds the lock.
    std::unique_lock<std::mutex> Arrive();
    // The destructor's part on the worker itself: the stop without a join.
    void CloseOnWorker();
    // The destructor's part on another thread: the stop and the join.
    void CloseFromOutside(std::unique_lock<std::mutex> &lock);
    // Copies at most the lines' size of waiting messages in the order the
    // worker takes them; returns how many wait in all.
    size_t CopyWaiting(DumpLine *lines, size_t room, size_t &copied, int64_t nowNs) const;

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
    std::vector<MsgInfo> mBatch;
    size_t mBatchNext = 0;  // the worker's own
    // The worker's own: the handler it found last and its number.
    const MsgHandler *mLastHandler = nullptr;
    uint32_t mLastHandlerNumber = 0;
    // What the worker runs, for Dump: the number of the message being handled
    // and when its handler started (0 for none), stored by the worker for
    // every message, so on its own cache line.
    std::atomic<uint32_t> mHandlingNumber{0};
    std::atomic<int64_t> mHandlingSinceNs{0};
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
    // call inside the object to leave.
    std::condition_variable mStateCond;
    bool mLifecycleBusy = false;
    bool mWorkerSleeping = false;
    bool mClosing = false;
    bool mJoining = false;        // a DestroyThread joins the worker
    int64_t mWorkerDeadline = 0;  // when a sleeping worker wakes by itself
    // Timed senders and lifecycle calls that will take the lock again.
    uint32_t mCallsInside = 0;
    uint32_t mLastReplyId = 0;
    uint64_t mLastPostOrder = 0;
    std::vector<MsgInfo> mMsgQueue;
    std::vector<DelayedMsg> mDelayed;  // a heap: the first due on top
    // Never replaced or removed, so a handler's address stays valid while it
    // runs unlocked (the nodes of the map do not move).
    HandlerMap mHandlers;
    // The running worker, to refuse the calls that would make it wait for itself.
    std::thread::id mWorkerId;
    WorkerFrame *mWorkerFrame = nullptr;  // the running worker's
    char mName[16] = {};                  // given to CreatThread, for Dump
    // Public calls waiting for mMutex: a destructor that has taken its last
    // turn meanwhile waits for them to take theirs (and find it closing).
    std::atomic<uint32_t> mArriving{0};
    // Keeps the object's size of 1.1.0, whose two queues were deques (which
    // allocate when constructed): the room they leave less the three members
    // above and the 8 bytes by which the worker's members grew (the
    // mHandling pair, less the alignment gap they fill before mWorkerLineEnd).
    [[maybe_unused]] unsigned char
        mReserved[2 * (sizeof(std::deque<MsgInfo>) - sizeof(std::vector<MsgInfo>)) - 8 -
                  sizeof(mWorkerFrame) - sizeof(mName) - sizeof(mArriving)] = {};
};

}  // namespace Taluvo
}  // namespace Vendor

#endif
