#define VIDEO_LOG_TAG "MsgThread"
#include <sys/prctl.h>
#include <sys/resource.h>

#include "MsgThreadInternal.h"

namespace Vendor {
namespace Taluvo {

using namespace MsgThreadParts;

namespace {
constexpr int WORKER_NICE = -20;  // the strongest priority of the nice scale
// The worker wakes for a delayed message within this of its due time instead
// of the 50 us a normal thread's timed sleeps may be late by default
// (MsgThreadDelayBench, lateness_p50_us of BM_PostMsgDelayed).
constexpr unsigned long WORKER_TIMER_SLACK_NS = 1;
// How long a worker that could not move a due message into the queue (out of
// memory) sleeps before it tries again.
constexpr int64_t RETRY_NS = NS_PER_MS;
}  // namespace

void MsgThread::ThreadFunc(WorkerFrame &frame) {
    if (setpriority(PRIO_PROCESS, 0, WORKER_NICE) != 0) {
        VIDEO_LOGW("failed to set thread priority");
    }
    (void)prctl(PR_SET_TIMERSLACK, WORKER_TIMER_SLACK_NS);
    std::unique_lock<std::mutex> lock(mMutex);
    mWorkerId = std::this_thread::get_id();
    mWorkerFrame = &frame;
    lock.unlock();
    // A stop request wins over waiting messages, which stay for the next worker.
    int64_t lastNs = 0;
    while (!mStopped) {
        if (mBatchBlock == nullptr || mBatchNext == mBatchBlock->end) {
            lastNs = 0;  // the next handler's start is read anew
            if (!NextBlock(lock)) {
                break;
            }
            continue;
        }
        MsgInfo &record = mBatchBlock->At(mBatchNext++);
        State waiting = State::WAITING;
        // Lost to RemoveMsgs or a sender that gave up, which then took the metadata.
        if (!record.state.compare_exchange_strong(waiting, State::RUNNING)) {
            continue;
        }
        mClaimed.store(mClaimed.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        if (!HandleMessage(record, frame, lastNs)) {
            return;  // the object is gone
        }
    }
    lock.lock();
    mWorkerId = std::thread::id();
    mWorkerFrame = nullptr;
}

bool MsgThread::HandleMessage(MsgInfo &record, WorkerFrame &frame, int64_t &lastNs) {
    // Without "msg" (logged when it was read) or a handler the message is
    // dropped; a sender, which checked for the handler, cannot meet that
    // unless its request changed meanwhile, and is not left waiting.
    uint32_t number = record.number;
    const HandlerEntry *const cached = mLastHandler;
    HandlerEntry *const entry = FindHandler(record, number);
    // On the worker's stack while the handler runs: a handler that destroys
    // the object takes the record with it, not the message.
    std::shared_ptr<MediaMeta> meta = std::move(record.meta);
    if (entry == nullptr) {
        lastNs = 0;
        PostReponse(record, meta, Outcome::FAILED, 0);
        return !frame.objectGone;  // the message's end may have ended the object
    }
    const int64_t dueNs = record.dueNs;
    // Back to back after a posted message, the last handler's end serves as
    // this one's start: one clock read per message, as before the statistics
    // (MsgThreadBench, BM_PostMsgReusedThroughput); the run then includes the
    // worker's step between the two ("ret" stored, the message released).
    // Not after a lookup that took the lock, which may have waited.
    const int64_t startNs = lastNs != 0 && entry == cached ? lastNs : Futex::NowNs();
    mHandlingNumber.store(number, std::memory_order_relaxed);
    mHandlingSinceNs.store(startNs, std::memory_order_relaxed);
    int32_t ret = 0;
    const Outcome outcome = RunHandler(meta, entry->handler, number, ret);
    if (frame.objectGone) {
        return false;  // its sender was released; meta ends with this frame
    }
    lastNs = Futex::NowNs();
    const int64_t ranNs = lastNs - startNs;
    mHandlingSinceNs.store(0, std::memory_order_relaxed);
    CountRun(*entry, startNs - dueNs, ranNs, outcome == Outcome::FAILED || ret != 0);
    if (record.slot != nullptr) {
        lastNs = 0;  // waking its sender is a system call
    }
    PostReponse(record, meta, outcome, ret);
    if (frame.objectGone) {
        return false;
    }
    const uint32_t slowMs = mSlowHandlerMs.load(std::memory_order_relaxed);
    if (slowMs != 0 && ranNs > int64_t{slowMs} * NS_PER_MS) {
        lastNs = 0;
        ReportSlowHandler(number, ranNs);
    }
    return true;
}

MsgThread::Outcome MsgThread::RunHandler(std::shared_ptr<MediaMeta> &meta, const MsgHandler &handler,
                                         uint32_t number, int32_t &ret) {
    try {
        ret = handler(meta);
    } catch (...) {
        VIDEO_LOGE("msg(%{public}u) handler threw", number);
        return Outcome::FAILED;
    }
    return meta == nullptr ? Outcome::EMPTIED : Outcome::REPLIED;
}

MsgThread::HandlerEntry *MsgThread::FindHandler(const MsgInfo &record, uint32_t &number) {
    if (!record.numbered && !record.meta->GetValue(MSG_KEY, number)) {
        return nullptr;
    }
    // Handlers are never replaced or removed, so the last one found stays
    // valid and is reused without the lock for the same number: the worker
    // keeps the lock for taking messages alone (MsgThreadBench,
    // BM_PostMsgReusedThroughput).
    if (mLastHandler == nullptr || number != mLastHandlerNumber) {
        std::lock_guard<std::mutex> lock(mMutex);
        auto found = mHandlers.find(number);
        if (found == mHandlers.end()) {
            return nullptr;
        }
        mLastHandler = &found->second;
        mLastHandlerNumber = number;
    }
    return mLastHandler;
}

void MsgThread::PostReponse(MsgInfo &record, std::shared_ptr<MediaMeta> &meta, Outcome outcome, int32_t ret) {
    ReplySlot *const slot = record.slot;
    const uint32_t number = record.number;
    State running = State::RUNNING;
    // Claimed before "ret" is written: a sender that gave up has the message
    // back and gets nothing more written into it.
    if (slot != nullptr && !record.state.compare_exchange_strong(running, State::ANSWERED)) {
        meta.reset();  // it ends here, on the worker, with a replacement the handler made
        return;
    }
    // The record is not touched again: the end of a message may end the object.
    // A posted message that only the worker holds gets no "ret": nobody could
    // read it (MsgThreadBench, allocs_per_msg of BM_PostMsgFreshThroughput).
    const bool readable = slot != nullptr || meta.use_count() > 1;
    if (outcome == Outcome::REPLIED && readable && !meta->SetValue(RET_KEY, ret)) {
        VIDEO_LOGE("msg(%{public}u) result cannot be stored", number);
        outcome = Outcome::FAILED;
    }
    if (slot == nullptr) {
        meta.reset();  // a posted message ends here, on the worker, outside the lock
        return;
    }
    if (outcome == Outcome::REPLIED) {
        slot->reply = std::move(meta);
    } else {
        meta.reset();
    }
    slot->File(outcome);
}

void MsgThread::ReportSlowHandler(uint32_t number, int64_t ranNs) {
    // Messages delayed but due count as queued: the figure tells how far
    // behind the worker is.
    size_t waiting = 0;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mDelayed.empty()) {
            MoveDueMessages(Futex::NowNs());
        }
        waiting = WaitingCount() - mDelayed.size();
    }
    const uint32_t ran = ToMs(ranNs);
    const uint32_t behind = ToUint32(waiting);
    VIDEO_LOGW("msg(%{public}u) handler ran %{public}u ms, %{public}u messages waiting", number, ran, behind);
}

bool MsgThread::NextBlock(std::unique_lock<std::mutex> &lock) {
    MsgQueue::Block *const next = mBatchBlock != nullptr ? mBatchBlock->next : nullptr;
    if (next != nullptr) {
        // More of the batch: its finished blocks go when the lock is free, so
        // that a worker behind busy posters does not wait for it between
        // blocks (MsgThreadBench, BM_PostMsgReusedThroughput); the batch's
        // links change only under the lock, and only here.
        MsgQueue::Block *finished = nullptr;
        if (lock.try_lock()) {
            finished = ReleaseFinishedBlocks(next);
            lock.unlock();
        }
        MsgQueue::Free(finished);
        mBatchBlock = next;
        mBatchNext = 0;
        return true;
    }
    lock.lock();
    MsgQueue::Block *finished = ReleaseFinishedBlocks(nullptr);
    const bool taken = TakeWaitingMessages(lock, finished);
    mBatchBlock = mBatch.Front();
    mBatchNext = 0;
    lock.unlock();
    MsgQueue::Free(finished);
    return taken;
}

MsgThread::MsgQueue::Block *MsgThread::ReleaseFinishedBlocks(MsgQueue::Block *kept) {
    // The messages the worker started since its last locked step wait no more.
    mWaiting -= mClaimed.load(std::memory_order_relaxed);
    mClaimed.store(0, std::memory_order_relaxed);
    // One finished block is kept for the queue's next growth; the others are
    // freed by the caller once the lock is free, so that a poster never waits
    // for the heap (MsgThreadBench, BM_PostMsgReusedThroughput).
    MsgQueue::Block *finished = mBatch.PopFrontBlocks(kept);
    if (finished != nullptr && mSpareBlock == nullptr) {
        mSpareBlock = finished;
        finished = finished->next;
        mSpareBlock->next = nullptr;
    }
    return finished;
}

bool MsgThread::TakeWaitingMessages(std::unique_lock<std::mutex> &lock, MsgQueue::Block *&finished) {
    for (;;) {
        if (mStopped) {
            return false;
        }
        int64_t deadlineNs = Futex::NO_DEADLINE;
        if (!mDelayed.empty()) {
            const int64_t nowNs = Futex::NowNs();
            MoveDueMessages(nowNs);
            if (!mDelayed.empty()) {
                const int64_t dueNs = mDelayed.front().dueNs;
                deadlineNs = dueNs > nowNs ? dueNs : nowNs + RETRY_NS;  // not moved for lack of memory
            }
        }
        if (!mMsgQueue.empty()) {
            SyncedQueue().swap(mBatch);
            mBackEnd = 0;
            return true;
        }
        mWorkerSleeping = true;
        mWorkerDeadline = deadlineNs;
        const uint32_t seen = mWorkerWake.load(std::memory_order_relaxed);
        lock.unlock();
        MsgQueue::Free(finished);  // not kept while the worker sleeps
        finished = nullptr;
        Futex::Wait(mWorkerWake, seen, deadlineNs);
        lock.lock();
        mWorkerSleeping = false;
    }
}

}  // namespace Taluvo
}  // namespace Vendor
