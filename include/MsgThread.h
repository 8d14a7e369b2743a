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
#ifndef MSG_THREAD_H
#define MSG_THREAD_H

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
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
    TALUVO_EXPORT MsgThread();
    // Stops and joins a running worker.
    TALUVO_EXPORT ~MsgThread();
    MsgThread(const MsgThread &) = delete;
    MsgThread &operator=(const MsgThread &) = delete;

    // Starts the worker under name (applied unchanged; a name the system
    // refuses, such as one of 16 characters or more, leaves the inherited one).
    // 0 also when a worker already runs; -1 when the thread cannot be created.
    TALUVO_EXPORT int32_t CreatThread(const char *name);
    // Stores a copy of handler; may be called while messages flow. -1 for an
    // empty handler or a number that already has one (which stays).
    TALUVO_EXPORT int32_t RegisterHandler(uint32_t msg, const MsgHandler &handler);
    // Queues msg; it is handled once a worker runs, and dropped silently when
    // its number has no handler. -1 for an empty pointer.
    TALUVO_EXPORT int32_t PostMsg(const std::shared_ptr<MediaMeta> &msg);
    // Queues in and waits until the worker has handled it; reply receives the
    // handled metadata (with "ret"). -1 without waiting when in is empty, holds
    // no "msg", its number has no handler, or the caller is this worker; -1
    // with an empty reply when the handler left the message empty.
    TALUVO_EXPORT int32_t SendMsg(const std::shared_ptr<MediaMeta> &in, std::shared_ptr<MediaMeta> &reply);
    // Stops the worker after the handler in progress and joins it; waiting
    // messages stay queued for the next worker. -1 when called by the worker.
    TALUVO_EXPORT int32_t DestroyThread();

private:
    friend class MsgThreadTestPeer;

    // One queued message. Held by value: queueing allocates nothing beyond the
    // queue's own storage, and no record crosses threads through the heap.
    struct MsgInfo {
        MsgInfo(uint32_t id, const std::shared_ptr<MediaMeta> &message) : replyId(id), meta(message) {}
        uint32_t replyId;  // 0 for a posted message
        std::shared_ptr<MediaMeta> meta;
    };

    using HandlerMap = std::unordered_map<uint32_t, MsgHandler>;

    void ThreadFunc();
    int32_t PostReponse(uint32_t replyId, std::shared_ptr<MediaMeta> &reply);
    // The following run with mMutex held.
    bool WaitForMessage(std::unique_lock<std::mutex> &lock);
    const MsgHandler *FindHandler(const MediaMeta &meta) const;
    bool Enqueue(uint32_t replyId, const std::shared_ptr<MediaMeta> &meta);

    bool mStopped = true;
    // Guards mStopped and every member below but mThread (which only the
    // lifecycle calls touch); never held while a handler runs.
    std::mutex mMutex;
    std::thread mThread;
    std::condition_variable mQueueCond;
    std::condition_variable mReplyCond;
    uint32_t mLastReplyId = 0;
    std::map<uint32_t, std::shared_ptr<MediaMeta>> mReplies;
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
