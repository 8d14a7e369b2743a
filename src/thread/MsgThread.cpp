#define VIDEO_LOG_TAG "MsgThread"
#include "MsgThread.h"

#include <pthread.h>
#include <sys/resource.h>

#include <limits>
#include <system_error>

namespace Vendor {
namespace Taluvo {

namespace {
constexpr int WORKER_NICE = -20;  // the strongest priority of the nice scale
constexpr const char *MSG_KEY = "msg";
constexpr const char *RET_KEY = "ret";
constexpr int LOCK_SPINS = 64;

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

// Locks on the message path try briefly before sleeping: a holder keeps the
// lock for a few queue operations only, while a sleeping waiter costs two
// system calls and, with posters and the worker taking turns, a convoy.
std::unique_lock<std::mutex> LockBriefly(std::mutex &mutex) {
    std::unique_lock<std::mutex> lock(mutex, std::try_to_lock);
    for (int spin = 0; !lock.owns_lock() && spin < LOCK_SPINS; ++spin) {
        CpuRelax();
        (void)lock.try_lock();
    }
    if (!lock.owns_lock()) {
        lock.lock();
    }
    return lock;
}
}  // namespace

MsgThread::MsgThread() = default;

MsgThread::~MsgThread() {
    (void)DestroyThread();
}

int32_t MsgThread::CreatThread(const char *name) {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mStopped) {
            return 0;
        }
        mStopped = false;
    }
    std::thread worker;
    try {
        // Through a lambda, so that the thread's state type stays out of the
        // library's exported symbols.
        worker = std::thread([this] { ThreadFunc(); });
    } catch (const std::system_error &) {
    } catch (const std::bad_alloc &) {
    }
    if (!worker.joinable()) {
        // Stopped again, so that the next call tries anew.
        std::lock_guard<std::mutex> lock(mMutex);
        mStopped = true;
        return -1;
    }
    if (name != nullptr) {
        (void)pthread_setname_np(worker.native_handle(), name);
    }
    mThread = std::move(worker);
    return 0;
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
    std::unique_lock<std::mutex> lock = LockBriefly(mMutex);
    if (!Enqueue(0, msg)) {
        return -1;
    }
    mQueueCond.notify_one();
    return 0;
}

int32_t MsgThread::SendMsg(const std::shared_ptr<MediaMeta> &in, std::shared_ptr<MediaMeta> &reply) {
    CHECK_NULL_RETURN_VAL(in, -1);
    uint32_t number = 0;
    if (!in->GetValue(MSG_KEY, number)) {
        return -1;
    }
    std::shared_ptr<MediaMeta> answer;
    {
        std::unique_lock<std::mutex> lock = LockBriefly(mMutex);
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
        const uint32_t serial = mLastReplyId == std::numeric_limits<uint32_t>::max() ? 1 : mLastReplyId + 1;
        mLastReplyId = serial;
        if (!Enqueue(serial, in)) {
            return -1;
        }
        mQueueCond.notify_one();
        auto found = mReplies.find(serial);
        while (found == mReplies.end()) {
            mReplyCond.wait(lock);
            found = mReplies.find(serial);
        }
        answer = std::move(found->second);
        mReplies.erase(found);
    }
    if (answer == nullptr) {
        VIDEO_LOGE("msg(%{public}u) handler left no reply", number);
        reply = nullptr;
        return -1;
    }
    reply = std::move(answer);
    return 0;
}

int32_t MsgThread::DestroyThread() {
    bool fromWorker = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        fromWorker = mWorkerId == std::this_thread::get_id();
        if (!fromWorker) {
            mStopped = true;
            mQueueCond.notify_one();
        }
    }
    if (fromWorker) {
        VIDEO_LOGE("the worker cannot be stopped from its own handler");
        return -1;
    }
    if (mThread.joinable()) {
        mThread.join();
    }
    return 0;
}

void MsgThread::ThreadFunc() {
    if (setpriority(PRIO_PROCESS, 0, WORKER_NICE) != 0) {
        VIDEO_LOGW("failed to set thread priority");
    }
    std::unique_lock<std::mutex> lock(mMutex);
    mWorkerId = std::this_thread::get_id();
    while (WaitForMessage(lock)) {
        MsgInfo record = std::move(mMsgQueue.front());
        mMsgQueue.pop_front();
        const MsgHandler *handler = FindHandler(*record.meta);
        lock.unlock();
        if (handler != nullptr) {
            const int32_t ret = (*handler)(record.meta);
            if (record.meta != nullptr) {
                (void)record.meta->SetValue(RET_KEY, ret);
            }
            (void)PostReponse(record.replyId, record.meta);
        }
        record.meta.reset();  // a posted message may end here, outside the lock
        lock = LockBriefly(mMutex);
    }
    mWorkerId = std::thread::id();
}

int32_t MsgThread::PostReponse(uint32_t replyId, std::shared_ptr<MediaMeta> &reply) {
    if (replyId == 0) {
        return 0;
    }
    std::unique_lock<std::mutex> lock = LockBriefly(mMutex);
    try {
        mReplies[replyId] = reply;
    } catch (const std::bad_alloc &) {
        VIDEO_LOGE("reply(%{public}u) cannot be filed", replyId);
        return -1;
    }
    mReplyCond.notify_all();
    return 0;
}

bool MsgThread::WaitForMessage(std::unique_lock<std::mutex> &lock) {
    // A stop request wins over waiting messages, which stay for the next worker.
    mQueueCond.wait(lock, [this] { return mStopped || !mMsgQueue.empty(); });
    return !mStopped;
}

const MsgHandler *MsgThread::FindHandler(const MediaMeta &meta) const {
    uint32_t number = 0;
    if (!meta.GetValue(MSG_KEY, number)) {
        return nullptr;
    }
    auto found = mHandlers.find(number);
    return found == mHandlers.end() ? nullptr : &found->second;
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

}  // namespace Taluvo
}  // namespace Vendor
