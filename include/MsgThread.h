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
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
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
// reply. Its result is stored under "ret", but for a posted message that
// nobody but the worker holds once it has returned (nobody could read it).
using MsgHandler = std::function<int32_t(std::shared_ptr<MediaMeta> &)>;

class MsgThreadTestPeer;

// What one message number has cost, as MsgThread::GetStats reports it; times in
// nanoseconds on the monotonic clock.
struct MsgStats {
    uint32_t msg;          // the message number
    uint64_t handled;      // handler runs
    uint64_t failed;       // runs whose handler returned non-zero or threw
    uint64_t waitNsTotal;  // from due to handler start, summed over the runs
    uint64_t waitNsMax;
    uint64_t runNsTotal;  // the handler's own time, summed over the runs
    uint64_t runNsMax;
};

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
    // worker with CreatThread. Allocates nothing and never throws: the queue
    // takes memory in blocks as messages come, a lack of it reported there,
    // never moves a waiting message to grow, and gives each block back once
    // the worker has passed it.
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
    // state the previous one left. A worker whose handler destroys the object
    // before this call has returned is detached, so that nothing of it leaks.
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
    // uint32_t (logged), a queue at its limit (SetQueueLimit) or out of
    // memory, or an object being destroyed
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
    // the queue is at its limit (SetQueueLimit) or out of memory; with an
    // empty reply when the handler left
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
    // Refuses new messages once count wait (posted, sent and delayed alike,
    // their handlers not started): PostMsg and SendMsg then return -1 at once,
    // with one warning line for each run of refusals, and take messages again
    // once fewer wait. 0 (the default) sets no limit.
    // \param count the most messages that may wait
    TALUVO_EXPORT void SetQueueLimit(size_t count);
    // What each message number has cost since the object was made or
    // ResetStats last ran: one entry per number whose handler ran, by number
    // ascending. A run counts whether the message was posted, sent or delayed;
    // it failed when its handler returned non-zero or threw; its wait runs from
    // when the message was due (posted, sent, or the end of its delay) to its
    // handler's start; its run time is the handler's own (run straight after
    // a posted message's handler, with the worker's step between the two:
    // that message's "ret" stored and its metadata released). The worker
    // keeps the figures itself: posting and sending share nothing new with it.
    // Any thread may call it, a handler included.
    // \return a copy; empty while the object is being destroyed and when
    // memory runs out (logged)
    TALUVO_EXPORT std::vector<MsgStats> GetStats() noexcept;
    // Starts the figures of GetStats and Dump anew, from the next handler run on.
    TALUVO_EXPORT void ResetStats();
    // What the thread does, for a debug command; any thread may call it, a
    // handler included. The first line names the thread (the name given to
    // CreatThread), whether a worker runs, the message being handled as
    // msg(N) with how long its handler has run, and how many messages wait in
    // all; then one line per waiting message in the order the worker will
    // take them: "posted", "sent" (how long its sender has waited, timed or
    // not) or "delayed" (how long until it is due), at most 100 of them, then
    // one line with how many more wait; then one line per message number of
    // GetStats, at most 100, the largest total run time first. The run time
    // shown never exceeds how long the handler has run. The lock is held only
    // to copy a bounded snapshot.
    // \return the text, each line ended by a newline; empty when memory runs
    // out and, at once, while the object is being destroyed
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
        int64_t dueNs = 0;      // when it was posted or sent, or its delay ended (monotonic clock)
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
    // First in, first out, in blocks of a fixed number of records linked front
    // to back: growing adds a block and moves nothing that waits, and a block
    // goes as soon as its last record has been taken. Allocates nothing until
    // the first record comes. Changed only under mMutex (MsgQueue.cpp).
    class MsgQueue {
    public:
        // 64 records (about 3 KiB): below glibc's mmap threshold, so a
        // drained queue's blocks go back with the heap's trimming, and one
        // growth is one short allocation (MsgThreadBacklogBench).
        struct Block {
            static constexpr uint32_t RECORDS = 64;

            MsgInfo &At(uint32_t at) { return *std::launder(reinterpret_cast<MsgInfo *>(storage) + at); }
            // Ends the records from first on.
            // \param first the index of the first record to end
            void EndFrom(uint32_t first);

            Block *next = nullptr;
            uint32_t end = 0;  // one past the last record; a linked block holds one at least
            alignas(MsgInfo) unsigned char storage[RECORDS * sizeof(MsgInfo)];
        };
        class Iterator {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = MsgInfo;
            using difference_type = std::ptrdiff_t;
            using pointer = MsgInfo *;
            using reference = MsgInfo &;

            Iterator() = default;
            Iterator(Block *block, uint32_t at) : mBlock(block), mAt(at) {}
            MsgInfo &operator*() const { return mBlock->At(mAt); }
            MsgInfo *operator->() const { return &**this; }
            Iterator &operator++() {
                if (++mAt == mBlock->end) {
                    mBlock = mBlock->next;
                    mAt = 0;
                }
                return *this;
            }
            bool operator==(const Iterator &other) const {
                return mBlock == other.mBlock && mAt == other.mAt;
            }
            bool operator!=(const Iterator &other) const { return !(*this == other); }

        private:
            friend class MsgQueue;
            Block *mBlock = nullptr;
            uint32_t mAt = 0;
        };

        MsgQueue() = default;
        ~MsgQueue();
        MsgQueue(const MsgQueue &) = delete;
        MsgQueue &operator=(const MsgQueue &) = delete;

        bool empty() const { return mFront == nullptr; }
        Iterator begin() const { return mFront != nullptr ? Iterator(mFront, 0) : end(); }
        Iterator end() const { return Iterator(); }
        // Appends record in the back block, or in a new one (spare when it is
        // not null, else allocated); false when none can be had. backEnd
        // counts the back block's records in place of its end, which falls
        // behind, so that a post touches no block header under the lock
        // (MsgThreadBench, BM_PostMsgReusedThroughput); SyncBack brings the
        // block up to date.
        bool PushBack(MsgInfo &&record, Block *&spare, uint32_t &backEnd);
        // Stores backEnd as the back block's end, before the queue is walked
        // or changed otherwise than by PushBack.
        void SyncBack(uint32_t backEnd) {
            if (mBack != nullptr) {
                mBack->end = backEnd;
            }
        }
        // What PushBack's count is once the queue changed otherwise.
        uint32_t BackEnd() const { return mBack != nullptr ? mBack->end : 0; }
        // Ends the records from first on and frees the blocks left empty.
        void Truncate(Iterator first);
        // Unlinks the front blocks before kept (all for null), whose records
        // have all been taken, and returns the first of them, the others
        // linked behind it.
        Block *PopFrontBlocks(Block *kept);
        Block *Front() const { return mFront; }
        void swap(MsgQueue &other) noexcept;
        // Ends every record and frees every block.
        void clear();
        // Ends the records of first and of the blocks linked behind it, and
        // frees them (none for null).
        static void Free(Block *first);

    private:
        Block *mFront = nullptr;
        Block *mBack = nullptr;
    };
    // A registered handler with its figures for GetStats, which the worker
    // alone writes and others read as one consistent set (MsgThreadStats.cpp).
    struct HandlerEntry {
        explicit HandlerEntry(MsgHandler &&callable) : handler(std::move(callable)) {}
        MsgHandler handler;
        std::atomic<uint32_t> sequence{0};  // odd while the worker writes the figures
        std::atomic<uint32_t> epoch{0};     // the mStatsEpoch the figures count in
        std::atomic<uint64_t> handled{0};
        std::atomic<uint64_t> failed{0};
        std::atomic<uint64_t> waitNsTotal{0};
        std::atomic<uint64_t> waitNsMax{0};
        std::atomic<uint64_t> runNsTotal{0};
        std::atomic<uint64_t> runNsMax{0};
    };

    using HandlerMap = std::unordered_map<uint32_t, HandlerEntry>;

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
    // (the worker must not touch it again). lastNs is the worker's last clock
    // read, at the end of the handler before when it ran just before (0 when
    // not), and receives the one at this handler's end.
    bool HandleMessage(MsgInfo &record, WorkerFrame &frame, int64_t &lastNs);
    // Runs handler on meta; ret receives its result when it returned.
    Outcome RunHandler(std::shared_ptr<MediaMeta> &meta, const MsgHandler &handler, uint32_t number,
                       int32_t &ret);
    // The handler of the record's number (read into number from "msg" when it
    // was not); null for none. Run by the worker without mMutex, which it takes
    // only for a number it has not just looked up.
    HandlerEntry *FindHandler(const MsgInfo &record, uint32_t &number);
    // Stores ret in meta and files the outcome of a sent message for its
    // sender, unless the sender gave up (then nothing is stored); a posted
    // message's outcome goes nowhere. meta is the record's, ended or handed on.
    void PostReponse(MsgInfo &record, std::shared_ptr<MediaMeta> &meta, Outcome outcome, int32_t ret);
    void ReportSlowHandler(uint32_t number, int64_t ranNs);
    // Adds a handler's run to its entry's figures (the worker's alone).
    void CountRun(HandlerEntry &entry, int64_t waitNs, int64_t runNs, bool failed);
    // Copies entry's figures as one set; false when they count for none.
    bool ReadStats(const HandlerEntry &entry, uint32_t epoch, MsgStats &stats) const;
    // Moves the worker on to the next block of its batch, or to the next
    // batch; false when it is to stop. Takes mMutex as it needs it.
    bool NextBlock(std::unique_lock<std::mutex> &lock);
    // Under mMutex: unlinks the batch's blocks before kept (all for null),
    // which the worker has finished, keeps one for the queue's next growth
    // and counts the worker's started messages; returns the others, for the
    // caller to free with MsgQueue::Free once the lock is free.
    MsgQueue::Block *ReleaseFinishedBlocks(MsgQueue::Block *kept);
    // The following run with mMutex held.
    // finished are blocks to free (MsgQueue::Free), freed before the
    // worker sleeps (then null).
    bool TakeWaitingMessages(std::unique_lock<std::mutex> &lock, MsgQueue::Block *&finished);
    // Queues record, or delays it until its dueNs; false, logged, when the
    // limit or memory refuses it.
    bool Enqueue(MsgInfo &&record, bool delayed);
    // Messages whose handler has not started, the limit's count.
    size_t WaitingCount() const;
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
    // Copies the figures of at most room numbers, the largest total run time
    // first; returns how many it copied.
    size_t CopyTopStats(MsgStats *stats, size_t room) const;

    // The members that the worker reads for every message come first, a cache
    // line apart from the lock and the queue that posters write
    // (MsgThreadBench, BM_PostMsgReusedThroughput).
    static constexpr size_t CACHE_LINE = 64;

    // Written under mMutex; the worker also reads it between two messages
    // without the lock.
    std::atomic<bool> mStopped{true};
    std::atomic<uint32_t> mSlowHandlerMs{0};
    // What the worker took from mMsgQueue in one locked step and handles
    // without the lock, from record mBatchNext of mBatchBlock on; a stop leaves
    // the rest for the next worker. Its structure changes only under mMutex.
    MsgQueue mBatch;
    MsgQueue::Block *mBatchBlock = nullptr;  // the worker's own: its block, and
    uint32_t mBatchNext = 0;                 // the record it takes next there
    // The worker's own: the handler it found last and its number.
    uint32_t mLastHandlerNumber = 0;
    HandlerEntry *mLastHandler = nullptr;
    // What the worker runs, for Dump: the number of the message being handled
    // and when its handler started (0 for none), stored by the worker for
    // every message, so on its own cache line.
    std::atomic<uint32_t> mHandlingNumber{0};
    // Raised by ResetStats: figures of an older epoch count as none.
    std::atomic<uint32_t> mStatsEpoch{0};
    std::atomic<int64_t> mHandlingSinceNs{0};
    // Under mMutex: mMsgQueue with its back block brought up to date, to walk
    // it or change it otherwise than by PushBack (then mBackEnd follows).
    MsgQueue &SyncedQueue() {
        mMsgQueue.SyncBack(mBackEnd);
        return mMsgQueue;
    }
    // Messages the worker started since its last locked step, which mWaiting
    // still counts: stored by the worker alone.
    std::atomic<uint32_t> mClaimed{0};
    // A block the worker gave back, linked to none, for the next one the
    // queue needs (under mMutex; once per block, so beside the worker's
    // members).
    MsgQueue::Block *mSpareBlock = nullptr;
    unsigned char mWorkerLineEnd[CACHE_LINE - sizeof(mSpareBlock) - sizeof(mBatchBlock)] = {};
    // Guards mStopped and every member below.
    // Never held while a handler runs, a thread is joined or named.
    std::mutex mMutex;
    pthread_t mThread = {};  // touched only inside a lifecycle call
    bool mThreadJoinable = false;
    // A limit refused a message since one was last taken: one warning a burst.
    bool mRefusing = false;
    // Changed to wake a sleeping worker, which sleeps on it until its next
    // delayed message is due.
    std::atomic<uint32_t> mWorkerWake{0};
    // Lifecycle calls wait here for one another, the destructor for the last
    // call inside the object to leave.
    std::condition_variable mStateCond;
    bool mLifecycleBusy = false;
    bool mWorkerSleeping = false;
    bool mClosing = false;
    bool mJoining = false;  // a DestroyThread joins the worker
    // The records in mMsgQueue's back block (MsgQueue::PushBack), in the
    // alignment gap before the next member.
    uint32_t mBackEnd = 0;
    int64_t mWorkerDeadline = 0;  // when a sleeping worker wakes by itself
    // Timed senders and lifecycle calls that will take the lock again.
    uint32_t mCallsInside = 0;
    uint32_t mLastReplyId = 0;
    uint64_t mLastPostOrder = 0;
    MsgQueue mMsgQueue;
    // Messages queued, taken or delayed whose handler has not started, but
    // for mClaimed of them; and the most SetQueueLimit allows (0: no limit).
    size_t mWaiting = 0;
    size_t mQueueLimit = 0;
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
    // allocate when constructed): the room they leave less the members after
    // the queue, the count and limit, and the 8 bytes by which the worker's
    // members grew (the mHandling pair, less the alignment gap they fill
    // before mWorkerLineEnd).
    [[maybe_unused]] unsigned char mReserved[2 * sizeof(std::deque<MsgInfo>) - sizeof(MsgQueue) -
                                             sizeof(std::vector<MsgInfo>) - 8 - sizeof(mWaiting) -
                                             sizeof(mQueueLimit) - sizeof(mWorkerFrame) - sizeof(mName) -
                                             sizeof(mArriving)] = {};
};

}  // namespace Taluvo
}  // namespace Vendor

#endif
