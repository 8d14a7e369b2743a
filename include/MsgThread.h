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

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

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
// stopped by the owner. Every public operation may be called from any thread.
class MsgThread {
public:
    // What the timed SendMsg returns when no reply came within its limit.
    static constexpr int32_t SEND_TIMED_OUT = -2;

    TALUVO_EXPORT MsgThread();
    // Stops and joins a running worker, then releases every sender still
    // waiting (each returns -1 with an empty reply) and returns once the last
    // of them has left SendMsg.
    TALUVO_EXPORT ~MsgThread();
    MsgThread(const MsgThread &) = delete;
    MsgThread &operator=(const MsgThread &) = delete;

    // Starts the worker under name (applied unchanged; a name the system
    // refuses, such as one of 16 characters or more, leaves the inherited one).
    // 0 also when a worker already runs; -1 when the thread cannot be created.
    // CreatThread and DestroyThread may be called from any threads at once:
    // they take turns, and each sees the state the previous one left.
    TALUVO_EXPORT int32_t CreatThread(const char *name);
    // Stores a copy of handler; may be called while messages flow. -1 for an
    // empty handler or a number that already has one (which stays).
    TALUVO_EXPORT int32_t RegisterHandler(uint32_t msg, const MsgHandler &handler);
    // Queues msg; it is handled once a worker runs, and dropped silently when
    // its number has no handler. -1 for an empty pointer.
    TALUVO_EXPORT int32_t PostMsg(const std::shared_ptr<MediaMeta> &msg);
    // Queues in and waits until the worker has handled it; reply receives the
    // handled metadata (with "ret"). -1 without waiting when in is empty, holds
    // no "msg", its number has no handler, the caller is this worker, or the
    // queue is out of memory; -1 with an empty reply when the handler left the
    // message empty or threw, when "ret" could not be stored, or when the
    // object is destroyed meanwhile.
    TALUVO_EXPORT int32_t SendMsg(const std::shared_ptr<MediaMeta> &in, std::shared_ptr<MediaMeta> &reply);
    // The same, waiting at most timeoutMs: SEND_TIMED_OUT with an empty reply
    // when no reply has come by then. The message is still handled once and
    // its late reply dropped on the worker; until then in belongs to the
    // worker, so leave it alone. A limit of 0 never waits: the reply cannot be
    // there yet, so it always gives SEND_TIMED_OUT.
    TALUVO_EXPORT int32_t SendMsg(const std::shared_ptr<MediaMeta> &in, std::shared_ptr<MediaMeta> &reply,
                                  uint32_t timeoutMs);
    // Stops the worker after the handler in progress and joins it; waiting
    // messages and their senders stay for the next worker. -1 when called by
    // the worker.
    TALUVO_EXPORT int32_t DestroyThread();

private:
    friend class MsgThreadTestPeer;

    // One queued message. Held by value: queueing allocates nothing beyond the
    // queue's own storage, and no record crosses threads through the heap.
    struct MsgInfo {
        MsgInfo(uint32_t id, const std::shared_ptr<MediaMeta> &message) : replyId(id), meta(message) {}
        uint32_t replyId;  // 0 for a posted message
        std::shared_ptr<MediaMeta> meta;
        uint32_t number = 0;  // read by the worker from "msg"
    };
    // How the handling of a sent message ended, for its sender.
    enum class Outcome {
        WAITING,    // not handled yet
        REPLIED,    // the reply is in the slot
        EMPTIED,    // the handler left the message empty
        FAILED,     // the handler threw or "ret" was lost (logged on the worker), or no handler was found
        ABANDONED,  // the object is being destroyed
    };

    // A sender's place for its reply, on the sender's own stack: filing a reply
    // allocates nothing and cannot fail. Linked into mWaitingSenders while the
    // sender waits; whoever unlinks it under mMutex is the last to touch it.
    struct ReplySlot {
        explicit ReplySlot(uint32_t id) : replyId(id) {}
        uint32_t replyId;
        Outcome outcome = Outcome::WAITING;
        std::shared_ptr<MediaMeta> reply;
        std::condition_variable answered;
        // Set by whoever answered once it no longer touches the slot.
        std::atomic<bool> woken{false};
        ReplySlot *prev = nullptr;
        ReplySlot *next = nullptr;
    };
    struct WaitLimit {
        bool timed;
        uint32_t timeoutMs;
    };

    using HandlerMap = std::unordered_map<uint32_t, MsgHandler>;

    int32_t SendMsg(const std::shared_ptr<MediaMeta> &in, std::shared_ptr<MediaMeta> &reply,
                    const WaitLimit &limit);
    void ThreadFunc();
    Outcome RunHandler(MsgInfo &record, const MsgHandler &handler);
    // The handler of meta's "msg" (read into number); null for none. Run by
    // the worker without mMutex, which it takes only for a number it has not
    // just looked up.
    const MsgHandler *FindHandler(const MediaMeta &meta, uint32_t &number);
    void PostReponse(uint32_t replyId, Outcome outcome, std::shared_ptr<MediaMeta> &reply);
    // The following run with mMutex held.
    bool TakeWaitingMessages(std::unique_lock<std::mutex> &lock);
    bool Enqueue(uint32_t replyId, const std::shared_ptr<MediaMeta> &meta);
    void BeginLifecycleCall(std::unique_lock<std::mutex> &lock);
    void EndLifecycleCall();
    void LinkWaitingSender(ReplySlot &slot);
    void UnlinkWaitingSender(ReplySlot &slot);
    ReplySlot *FindWaitingSender(uint32_t replyId) const;

    // The members that the worker reads for every message come first, a cache
    // line apart from the lock and the queue that posters write
    // (MsgThreadBench, BM_PostMsgReusedThroughput).
    static constexpr size_t CACHE_LINE = 64;

    // Written under mMutex; the worker also reads it between two messages
    // without the lock.
    std::atomic<bool> mStopped{true};
    // What the worker took from mMsgQueue in one locked step and handles
    // without the lock; a stop leaves the rest for the next worker.
    std::deque<MsgInfo> mBatch;
    // The worker's own: the handler it found last and its number.
    const MsgHandler *mLastHandler = nullptr;
    uint32_t mLastHandlerNumber = 0;
    unsigned char mWorkerLineEnd[CACHE_LINE] = {};
    // Guards mStopped and every member below.
    // Never held while a handler runs, a thread is joined or named.
    std::mutex mMutex;
    std::thread mThread;  // touched only inside a lifecycle call
    std::condition_variable mQueueCond;
    // Lifecycle calls wait here for one another, the destructor for the last
    // sender to leave.
    std::condition_variable mStateCond;
    bool mLifecycleBusy = false;
    bool mWorkerSleeping = false;  // the worker waits on mQueueCond
    bool mClosing = false;
    uint32_t mSendersInside = 0;
    uint32_t mLastReplyId = 0;
    // Senders waiting for their reply, each with its own place for it and its
    // own condition: a reply wakes its sender alone.
    ReplySlot *mWaitingSenders = nullptr;
    std::deque<MsgInfo> mMsgQueue;
    // Never replaced or removed, so a handler's address stays valid while it
    // runs unlocked (the nodes of the map do not move).
    HandlerMap mHandlers;
    // The running worker, to refuse the calls that would make it wait for itself.
    std::thread::id mWorkerId;
};

}  // namespace Taluvo
}  // namespace Vendor

#endif
