// The worker's stack does not depend on the C library's default for new
// threads (128 KiB on musl, 8 MiB on glibc): a handler may use several hundred
// KiB of it.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "MsgThread.h"
#include "MsgThreadTestSupport.h"

using namespace Vendor::Taluvo;
using namespace TaluvoTest;

namespace {

constexpr uint32_t MSG_DEEP = 1;
constexpr size_t MUSL_DEFAULT_STACK = 128 * 1024;
constexpr size_t HANDLER_STACK_USE = 512 * 1024;
constexpr size_t PAGE = 4096;
// What the handler's callers and the guard around the stack may take.
constexpr size_t MARGIN = 64 * 1024;

struct StackRoom {
    size_t size = 0;  // of the whole stack
    size_t left = 0;  // below the caller's frame
};

__attribute__((noinline)) StackRoom OwnStack() {
    StackRoom room;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void *lowest = nullptr;
        pthread_attr_getstack(&attr, &lowest, &room.size);
        pthread_attr_destroy(&attr);
        const unsigned char here = 0;
        room.left = static_cast<size_t>(&here - static_cast<const unsigned char *>(lowest));
    }
    return room;
}

// Touches every page of a local array of HANDLER_STACK_USE bytes.
__attribute__((noinline)) int32_t UseStack() {
    volatile unsigned char frame[HANDLER_STACK_USE];
    for (size_t at = 0; at < sizeof(frame); at += PAGE) {
        frame[at] = static_cast<unsigned char>(at / PAGE);
    }
    return frame[sizeof(frame) - PAGE];
}

// Makes new threads of this process default to musl's stack size while it lives.
class SmallDefaultStack {
public:
    SmallDefaultStack() {
        pthread_getattr_default_np(&mSaved);
        pthread_attr_t small;
        pthread_attr_init(&small);
        pthread_attr_setstacksize(&small, MUSL_DEFAULT_STACK);
        mApplied = pthread_setattr_default_np(&small) == 0;
        pthread_attr_destroy(&small);
    }
    ~SmallDefaultStack() {
        pthread_setattr_default_np(&mSaved);
        pthread_attr_destroy(&mSaved);
    }
    SmallDefaultStack(const SmallDefaultStack &) = delete;
    SmallDefaultStack &operator=(const SmallDefaultStack &) = delete;
    bool Applied() const { return mApplied; }

private:
    pthread_attr_t mSaved;
    bool mApplied = false;
};

TEST(MsgThreadStackTest, HandlerUsingHundredsOfKilobytesOfStackRunsWhateverTheDefault) {
    SmallDefaultStack smallDefault;
    ASSERT_TRUE(smallDefault.Applied());
    StackRoom worker;
    MsgThread thread;
    ASSERT_EQ(thread.RegisterHandler(MSG_DEEP,
                                     [&worker](std::shared_ptr<MediaMeta> &) {
                                         worker = OwnStack();
                                         // Only where it fits, so that a small stack fails the
                                         // test instead of crashing it.
                                         return worker.left >= HANDLER_STACK_USE + MARGIN ? UseStack() : -1;
                                     }),
              0);
    ASSERT_EQ(thread.CreatThread("DeepStack"), 0);
    std::shared_ptr<MediaMeta> reply;
    ASSERT_EQ(thread.SendMsg(Message(MSG_DEEP), reply), 0);
    EXPECT_GE(worker.size, MsgThread::WORKER_STACK_SIZE);
    EXPECT_GE(worker.left, HANDLER_STACK_USE + MARGIN);
    EXPECT_EQ(RetOf(reply), static_cast<int32_t>((HANDLER_STACK_USE - PAGE) / PAGE % 256));
}

}  // namespace
