#define VIDEO_LOG_TAG "MsgThread"
#include "MsgThread.h"

#include <pthread.h>
#include <sys/resource.h>

#include <chrono>
#include <limits>
#include <system_error>

namespace Vendor {
namespace Taluvo {

namespace {
constexpr int WORKER_NICE = -20;  // the strongest priority of the nice scale
constexpr const char *MSG_KEY = "msg";
constexpr const char *RET_KEY = "ret";
}  // namespace

MsgThread::MsgThread() = default;

MsgThread::~MsgThread() {
    (void)DestroyThread();
    std::unique_lock<std::mutex> lock(mMutex);
    mClosing = true;
    while (mWaitingSenders != nullptr) {
        ReplySlot &slot = *mWaitingSenders;
        UnlinkWaitingSender(slot);
        slot.outcome = Outcome::ABANDONED;
        slot.answered.notify_one();
        slot.woken.store(true, std::memory_order_release);
    }
    // The members stay until no sender can touch them any more.
    mStateCond.wait(lock, [this] { return mSendersInside == 0; });
}

int32_t MsgThread::CreatThread(const char *name) {
    std::unique_lock<std::mutex> lock(mMutex);
    if (mWorkerId == std::this_thread::get_id()) {
        return 0;  // the caller is the running worker
    }
    BeginLifecycleCall(lock);
    if (!mStopped) {
        EndLifecycleCall();
        return 0;
    }
    mStopped = false;
    lock.unlock();
    std::thread worker;
    try {
        // Through a lambda, so that the thread's state type stays out of the
        // library's exported symbols.
        worker = std::thread([this] { ThreadFunc(); });
    } catch (const std::system_error &) {
    } catch (const std::bad_alloc &) {
    }
    const bool started = worker.joinable();
    if (started && name != nullptr) {
        (void)pthread_setname_np(worker.native_handle(), name);
    }
    lock.lock();
    if (started) {
        mThread = std::move(worker);
    } else {
        mStopped = true;  // Stopped again, so that the next call tries anew.
    }
    EndLifecycleCall();
    return started ? 0 : -1;
}

int32_t MsgThread::RegisterHandler(uint32_t msg, const MsgHandler &handler) {
    if (!handler) {
        VIDEO_LOGE("msg(%{public}u) handler is empty", msg);
        return -1;
    }
    bool inserted = false;
    try {
        // The callable's copy and destruction are client code: made, and a
        // refused copy destroyed, outside the lock.
        MsgHandler copy(handler);
        std::lock_guard<std::mutex> lock(mMutex);
        inserted = mHandlers.try_emplace(msg, std::move(copy)).second;
    } catch (const std::bad_alloc &) {
        VIDEO_LOGE("msg(%{public}u) handler cannot be stored", msg);
        return -1;
    }
    if (!inserted) {
        VIDEO_LOGE("msg(%{public}d) handle is exist", static_cast<int32_t>(msg));
        return -1;
    }
    return 0;
}

int32_t MsgThread::PostMsg(const std::shared_ptr<MediaMeta> &msg) {
    CHECK_NULL_RETURN_VAL(msg, -1);
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!Enqueue(0, msg)) {
            return -1;
        }
        wake = mWorkerSleeping;
        mWorkerSleeping = false;  // one wake-up is enough until it sleeps again
    }
    // Only a sleeping worker is woken, and after the unlock, so that it finds
    // the lock free (MsgThreadBench, BM_PostMsgReusedThroughput).
    if (wake) {
        mQueueCond.notify_one();
    }
    return 0;
}

int32_t MsgThread::SendMsg(const std::shared_ptr<MediaMeta> &in, std::shared_ptr<MediaMeta> &reply) {
    return SendMsg(in, reply, WaitLimit{false, 0});
}

int32_t MsgThread::SendMsg(const std::shared_ptr<MediaMeta> &in, std::shared_ptr<MediaMeta> &reply,
                           uint32_t timeoutMs) {
    return SendMsg(in, reply, WaitLimit{true, timeoutMs});
}

int32_t MsgThread::SendMsg(const std::shared_ptr<MediaMeta> &in, std::shared_ptr<MediaMeta> &reply,
                           const WaitLimit &limit) {
    CHECK_NULL_RETURN_VAL(in, -1);
    uint32_t number = 0;
    if (!in->GetValue(MSG_KEY, number)) {
        return -1;
    }
    ReplySlot slot(0);
    {
        std::unique_lock<std::mutex> lock(mMutex);
        if (mWorkerId == std::this_thread::get_id()) {
            lock.unlock();
            VIDEO_LOGE("msg(%{public}u) cannot be sent from its own worker", number);
            return -1;
        }
        if (mHandlers.find(number) == mHandlers.end()) {
            lock.unlock();
            VIDEO_LOGE("msg(%{public}u) has no handler", number);
            return -1;
        }
        slot.replyId = mLastReplyId == std::numeric_limits<uint32_t>::max() ? 1 : mLastReplyId + 1;
        if (!Enqueue(slot.replyId, in)) {
            return -1;  // nothing queued, no serial used
        }
        mLastReplyId = slot.replyId;
        mQueueCond.notify_one();
        LinkWaitingSender(slot);
        ++mSendersInside;
        auto filed = [&slot] { return slot.outcome != Outcome::WAITING; };
        if (!limit.timed) {
            slot.answered.wait(lock, filed);
        } else if (!slot.answered.wait_for(lock, std::chrono::milliseconds(limit.timeoutMs), filed)) {
            UnlinkWaitingSender(slot);  // the late reply finds no one and is dropped
            slot.woken.store(true, std::memory_order_relaxed);
        }
        --mSendersInside;
        if (mClosing && mSendersInside == 0) {
            mStateCond.notify_all();
        }
    }
    // Past this point the object may be gone: only the slot is used.
    while (!slot.woken.load(std::memory_order_acquire)) {
        std::this_thread::yield();  // the worker is still inside the wake-up call
    }
    reply = std::move(slot.reply);
    switch (slot.outcome) {
        case Outcome::REPLIED:
            return 0;
        case Outcome::WAITING:
            VIDEO_LOGW("msg(%{public}u) got no reply within %{public}u ms", number, limit.timeoutMs);
            return SEND_TIMED_OUT;
        case Outcome::EMPTIED:
            VIDEO_LOGE("msg(%{public}u) handler left no reply", number);
            return -1;
        case Outcome::ABANDONED:
            VIDEO_LOGE("msg(%{public}u) got no reply: the thread was destroyed", number);
            return -1;
        case Outcome::FAILED:
            break;
    }
    return -1;
}

int32_t MsgThread::DestroyThread() {
    std::unique_lock<std::mutex> lock(mMutex);
    if (mWorkerId == std::this_thread::get_id()) {
        lock.unlock();
        VIDEO_LOGE("the worker cannot be stopped from its own handler");
        return -1;
    }
    BeginLifecycleCall(lock);
    mStopped = true;
    mQueueCond.notify_one();
    std::thread worker = std::move(mThread);
    lock.unlock();
    if (worker.joinable()) {
        worker.join();
    }
    lock.lock();
    EndLifecycleCall();
    return 0;
}

void MsgThread::ThreadFunc() {
    if (setpriority(PRIO_PROCESS, 0, WORKER_NICE) != 0) {
        VIDEO_LOGW("failed to set thread priority");
    }
    std::unique_lock<std::mutex> lock(mMutex);
    mWorkerId = std::this_thread::get_id();
    lock.unlock();
    // A stop request wins over waiting messages, which stay for the next worker.
    while (!mStopped) {
        if (mBatch.empty()) {
            lock.lock();
            const bool taken = TakeWaitingMessages(lock);
            lock.unlock();
            if (!taken) {
                break;
            }
            continue;
        }
        MsgInfo record = std::move(mBatch.front());
        mBatch.pop_front();
        // Without "msg" (logged when it was read) or a handler the message is
        // dropped; a sender, which checked for the handler, cannot meet that
        // unless its request changed meanwhile, and is not left waiting.
        const MsgHandler *handler = FindHandler(*record.meta, record.number);
        const Outcome outcome = handler != nullptr ? RunHandler(record, *handler) : Outcome::FAILED;
        PostReponse(record.replyId, outcome, record.meta);
        record.meta.reset();  // a posted message may end here, outside the lock
    }
    lock.lock();
    mWorkerId = std::thread::id();
}

MsgThread::Outcome MsgThread::RunHandler(MsgInfo &record, const MsgHandler &handler) {
    int32_t ret = 0;
    try {
        ret = handler(record.meta);
    } catch (...) {
        VIDEO_LOGE("msg(%{public}u) handler threw", record.number);
        return Outcome::FAILED;
    }
    if (record.meta == nullptr) {
        return Outcome::EMPTIED;
    }
    if (!record.meta->SetValue(RET_KEY, ret)) {
        VIDEO_LOGE("msg(%{public}u) result cannot be stored", record.number);
        return Outcome::FAILED;
    }
    return Outcome::REPLIED;
}

void MsgThread::PostReponse(uint32_t replyId, Outcome outcome, std::shared_ptr<MediaMeta> &reply) {
    if (replyId == 0) {
        return;
    }
    std::unique_lock<std::mutex> lock(mMutex);
    ReplySlot *slot = FindWaitingSender(replyId);
    if (slot == nullptr) {
        return;  // its sender stopped waiting; the caller drops the reply
    }
    UnlinkWaitingSender(*slot);
    slot->outcome = outcome;
    if (outcome == Outcome::REPLIED) {
        slot->reply = std::move(reply);
    }
    // Woken after the unlock, the sender finds the lock free instead of
    // sleeping on it once more (MsgThreadBench, BM_SendMsgRoundTrip with 2 to
    // 8 senders: about 15 us per trip before, 6 us after). It keeps its slot
    // until told that the wake-up call is done.
    lock.unlock();
    slot->answered.notify_one();
    slot->woken.store(true, std::memory_order_release);
}

bool MsgThread::TakeWaitingMessages(std::unique_lock<std::mutex> &lock) {
    mWorkerSleeping = true;
    mQueueCond.wait(lock, [this] { return mStopped || !mMsgQueue.empty(); });
    mWorkerSleeping = false;
    if (mStopped) {
        return false;
    }
    mMsgQueue.swap(mBatch);
    return true;
}

const MsgHandler *MsgThread::FindHandler(const MediaMeta &meta, uint32_t &number) {
    if (!meta.GetValue(MSG_KEY, number)) {
        return nullptr;
    }
    // Handlers are never replaced or removed, so the last one found stays
    // valid and is reused without the lock for the same number: the worker
    // keeps the lock for the swap alone (MsgThreadBench,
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

bool MsgThread::Enqueue(uint32_t replyId, const std::shared_ptr<MediaMeta> &meta) {
    try {
        mMsgQueue.emplace_back(replyId, meta);
    } catch (const std::bad_alloc &) {
        VIDEO_LOGE("msg queue is out of memory");
        return false;
    }
    return true;
}

void MsgThread::BeginLifecycleCall(std::unique_lock<std::mutex> &lock) {
    mStateCond.wait(lock, [this] { return !mLifecycleBusy; });
    mLifecycleBusy = true;
}

void MsgThread::EndLifecycleCall() {
    mLifecycleBusy = false;
    mStateCond.notify_all();
}

void MsgThread::LinkWaitingSender(ReplySlot &slot) {
    slot.next = mWaitingSenders;
    if (mWaitingSenders != nullptr) {
        mWaitingSenders->prev = &slot;
    }
    mWaitingSenders = &slot;
}

void MsgThread::UnlinkWaitingSender(ReplySlot &slot) {
    (slot.prev != nullptr ? slot.prev->next : mWaitingSenders) = slot.next;
    if (slot.next != nullptr) {
        slot.next->prev = slot.prev;
    }
    slot.prev = nullptr;
    slot.next = nullptr;
}

MsgThread::ReplySlot *MsgThread::FindWaitingSender(uint32_t replyId) const {
    ReplySlot *slot = mWaitingSenders;
    while (slot != nullptr && slot->replyId != replyId) {
        slot = slot->next;
    }
    return slot;
}

}  // namespace Taluvo
}  // namespace Vendor
