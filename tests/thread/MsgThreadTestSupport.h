// Shared pieces of the message thread tests: a look at the object's private
// state, message builders and the check of one logged line.
#ifndef TALUVO_TEST_MSG_THREAD_TEST_SUPPORT_H
#define TALUVO_TEST_MSG_THREAD_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <future>
#include <iterator>
#include <string>

#include "MsgThread.h"
#include "RecordingLog.h"

namespace Vendor {
namespace Taluvo {

// Befriended by MsgThread; reads and seeds its state under its own lock.
class MsgThreadTestPeer {
public:
    static uint32_t LastReplyId(MsgThread &thread) {
        std::lock_guard<std::mutex> lock(thread.mMutex);
        return thread.mLastReplyId;
    }
    static void SetLastReplyId(MsgThread &thread, uint32_t id) {
        std::lock_guard<std::mutex> lock(thread.mMutex);
        thread.mLastReplyId = id;
    }
    // Messages queued whose handler has not started, delayed ones apart.
    static size_t QueuedCount(MsgThread &thread) {
        std::lock_guard<std::mutex> lock(thread.mMutex);
        const MsgThread::MsgQueue &queue = thread.SyncedQueue();
        size_t count = static_cast<size_t>(std::distance(queue.begin(), queue.end()));
        for (const MsgThread::MsgInfo &record : thread.mBatch) {
            count += Waiting(record) ? 1u : 0u;
        }
        return count;
    }
    static size_t DelayedCount(MsgThread &thread) {
        std::lock_guard<std::mutex> lock(thread.mMutex);
        return thread.mDelayed.size();
    }
    // Senders waiting for their message's outcome.
    static size_t WaitingSenders(MsgThread &thread) {
        std::lock_guard<std::mutex> lock(thread.mMutex);
        size_t count = 0;
        for (const MsgThread::MsgInfo &record : thread.SyncedQueue()) {
            count += record.slot != nullptr ? 1u : 0u;
        }
        for (const MsgThread::MsgInfo &record : thread.mBatch) {
            const MsgThread::State state = record.state.load();
            count += record.slot != nullptr &&
                             (state == MsgThread::State::WAITING || state == MsgThread::State::RUNNING)
                         ? 1u
                         : 0u;
        }
        return count;
    }
    // Gives every delayed message the due time dueNs (monotonic clock). Their
    // heap stays valid where they were posted in the order of their due times:
    // the posting order then alone tells them apart, as it did before.
    static void SetDueTimes(MsgThread &thread, int64_t dueNs) {
        std::lock_guard<std::mutex> lock(thread.mMutex);
        for (MsgThread::DelayedMsg &delayed : thread.mDelayed) {
            delayed.dueNs = dueNs;
        }
    }
    // The lock itself, for a test that keeps a call waiting for it.
    static std::mutex &Mutex(MsgThread &thread) { return thread.mMutex; }
    // Public calls waiting for the lock.
    static uint32_t Arriving(MsgThread &thread) { return thread.mArriving.load(); }
    // Where the first queued record lies; null for none.
    static const void *FirstQueued(MsgThread &thread) {
        std::lock_guard<std::mutex> lock(thread.mMutex);
        return thread.mMsgQueue.empty() ? nullptr : &*thread.mMsgQueue.begin();
    }
    // Whether the worker holds no block of taken messages any more.
    static bool BatchEmpty(MsgThread &thread) {
        std::lock_guard<std::mutex> lock(thread.mMutex);
        return thread.mBatch.empty();
    }
    static constexpr size_t QUEUE_BLOCK_SIZE = sizeof(MsgThread::MsgQueue::Block);
    static bool Closing(MsgThread &thread) {
        std::lock_guard<std::mutex> lock(thread.mMutex);
        return thread.mClosing;
    }
    static bool Stopped(MsgThread &thread) {
        std::lock_guard<std::mutex> lock(thread.mMutex);
        return thread.mStopped;
    }

private:
    static bool Waiting(const MsgThread::MsgInfo &record) {
        return record.state.load() == MsgThread::State::WAITING;
    }
};

}  // namespace Taluvo
}  // namespace Vendor

namespace TaluvoTest {

constexpr const char *MSG_THREAD_SOURCE = "src/thread/MsgThread.cpp";
// The message thread's sources that log, the public calls' first.
constexpr const char *MSG_THREAD_SOURCES[] = {MSG_THREAD_SOURCE, "src/thread/MsgThreadWorker.cpp",
                                              "src/thread/MsgThreadStats.cpp"};

// The source of the thread that holds text.
inline std::string ThreadSourceOf(const std::string &text) {
    for (const char *path : MSG_THREAD_SOURCES) {
        if (SourceLine(path, text) != 0) {
            return path;
        }
    }
    return MSG_THREAD_SOURCE;
}

inline std::shared_ptr<Vendor::Taluvo::MediaMeta> Message(uint32_t number) {
    auto meta = Vendor::Taluvo::MediaMeta::Create();
    meta->SetValue("msg", number);
    return meta;
}

inline int32_t RetOf(const std::shared_ptr<Vendor::Taluvo::MediaMeta> &meta) {
    int32_t ret = -12345;
    return meta != nullptr && meta->GetValue("ret", ret) ? ret : -12345;
}

// What one logged line must be: level, tag, message format, function, source
// line and the message after the prefix. The line is looked up when the
// expectation is made.
struct ExpectedLog {
    int level;
    std::string tag;
    std::string format;
    std::string function;
    int line;
    std::string text;
};

inline ExpectedLog LogAt(int level, const std::string &tag, const std::string &format,
                         const std::string &function, const std::string &sourcePath,
                         const std::string &sourceText, const std::string &text) {
    const int line = SourceLine(sourcePath, sourceText);
    EXPECT_NE(line, 0) << sourceText;
    return {level, tag, LogFormat(format), function, line, text};
}

// A line of the thread's sources; its format is also the source text to find.
inline ExpectedLog MsgThreadLog(int level, const std::string &function, const std::string &format,
                                const std::string &text) {
    const std::string sourceText = "\"" + format + "\"";
    return LogAt(level, "MsgThread", format, function, ThreadSourceOf(sourceText), sourceText, text);
}

inline ExpectedLog ErrorLog(const std::string &function, const std::string &format, const std::string &text) {
    return MsgThreadLog(6, function, format, text);
}

// A check line of MsgThread.cpp written by the source line holding sourceText.
inline ExpectedLog CheckLog(const std::string &function, const std::string &sourceText,
                            const std::string &condition) {
    const int line = SourceLine(MSG_THREAD_SOURCE, sourceText);
    EXPECT_NE(line, 0) << sourceText;
    return {
        6,        "MsgThread", CheckFormat(),
        function, line,        "MsgThread.cpp:" + std::to_string(line) + " check(" + condition + ") error"};
}

// The line that MediaMeta::GetValue writes for a missing key.
inline ExpectedLog MissingKeyLog(const std::string &key) {
    return LogAt(6, "MsgQueueThread", "cannot find key %{public}s", "GetValue", "include/MediaMeta.h",
                 "\"cannot find key", "cannot find key " + key);
}

inline void ExpectLog(const LogRecord &record, const ExpectedLog &expected) {
    EXPECT_EQ(record.type, 3);
    EXPECT_EQ(record.domain, 0xD002B90u);
    EXPECT_EQ(record.level, expected.level);
    EXPECT_EQ(record.tag, expected.tag);
    EXPECT_EQ(record.format, expected.format);
    EXPECT_EQ(record.function, expected.function);
    EXPECT_EQ(record.line, expected.line);
    EXPECT_EQ(record.message,
              "VIDEO:[" + expected.function + "]:[" + std::to_string(expected.line) + "] " + expected.text);
}

inline void ExpectOnlyLog(const std::vector<LogRecord> &records, const ExpectedLog &expected) {
    ASSERT_EQ(records.size(), 1u) << expected.format;
    ExpectLog(records[0], expected);
}

// A handler that holds the worker until the test lets it go.
class WorkerGate {
public:
    void Hold() {
        mEntered.set_value();
        mRelease.wait();
    }
    void WaitEntered() { mEnteredFuture.wait(); }
    void Release() { mReleasePromise.set_value(); }

private:
    std::promise<void> mEntered;
    std::future<void> mEnteredFuture = mEntered.get_future();
    std::promise<void> mReleasePromise;
    std::shared_future<void> mRelease = mReleasePromise.get_future().share();
};

// A handler that holds the worker at gate.
inline Vendor::Taluvo::MsgHandler Holding(WorkerGate &gate) {
    return [&gate](std::shared_ptr<Vendor::Taluvo::MediaMeta> &) {
        gate.Hold();
        return 0;
    };
}

}  // namespace TaluvoTest

#endif
