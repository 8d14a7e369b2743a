#define VIDEO_LOG_TAG "MsgThread"
#include <vector>

#include "MsgThreadInternal.h"

namespace Vendor {
namespace Taluvo {

MsgThread::~MsgThread() {
    std::unique_lock<std::mutex> lock(mMutex);
    mClosing = true;          // from here on every call is refused
    mStateCond.notify_all();  // lifecycle calls waiting for their turn leave
    if (mWorkerId == std::this_thread::get_id()) {
        CloseOnWorker();
    } else {
        CloseFromOutside(lock);
    }
    // Senders get -1; the messages go unhandled, after the unlock (their
    // metadata may hold client objects). The worker, joined or told to end,
    // walks none of them again.
    std::vector<std::shared_ptr<MediaMeta>> unused;  // only senders' messages are taken back
    for (MsgInfo &record : SyncedQueue()) {
        if (record.slot != nullptr) {
            TakeBack(record, Outcome::ABANDONED, unused);
        }
    }
    for (MsgInfo &record : mBatch) {
        State waiting = State::WAITING;
        State running = State::RUNNING;
        if (record.slot != nullptr && (record.state.compare_exchange_strong(waiting, State::REMOVED) ||
                                       record.state.compare_exchange_strong(running, State::DETACHED))) {
            TakeBack(record, Outcome::ABANDONED, unused);
        }
    }
    MsgQueue queued;
    MsgQueue taken;
    std::vector<DelayedMsg> delayed;
    queued.swap(mMsgQueue);
    mBackEnd = 0;
    taken.swap(mBatch);
    delayed.swap(mDelayed);
    MsgQueue::Block *const spare = mSpareBlock;
    mSpareBlock = nullptr;
    lock.unlock();
    queued.clear();
    taken.clear();
    delayed.clear();
    MsgQueue::Free(spare);
    lock.lock();
    // The members stay until no call can touch them any more, also none that
    // still waits for the lock; a DestroyThread that joins this very worker
    // learns from the join that the object is gone.
    mStateCond.wait(lock, [this] { return mCallsInside == (mJoining ? 1u : 0u) && mArriving.load() == 0; });
}

void MsgThread::CloseOnWorker() {
    mStopped = true;
    WorkerFrame &frame = *mWorkerFrame;
    frame.objectGone = true;
    if (mHandlingSinceNs.load(std::memory_order_relaxed) != 0) {
        frame.handler = mHandlers.extract(mHandlingNumber.load(std::memory_order_relaxed));
    }
    // Else a DestroyThread joins it, or the CreatThread that starts it
    // detaches it once it has the lock again.
    if (mThreadJoinable) {
        (void)pthread_detach(mThread);
        mThreadJoinable = false;
    }
}

void MsgThread::CloseFromOutside(std::unique_lock<std::mutex> &lock) {
    mStateCond.wait(lock, [this] { return !mLifecycleBusy; });
    mLifecycleBusy = true;
    mStopped = true;
    const bool wake = WakeWorker();
    const bool joinable = mThreadJoinable;
    const pthread_t worker = mThread;
    mThreadJoinable = false;
    lock.unlock();
    if (wake) {
        Futex::WakeAll(&mWorkerWake);
    }
    if (joinable) {
        (void)pthread_join(worker, nullptr);
    }
    lock.lock();
    mLifecycleBusy = false;
}

}  // namespace Taluvo
}  // namespace Vendor
