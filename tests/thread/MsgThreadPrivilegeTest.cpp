// The worker without the rights it asks for: run in a child process that gave
// them up, so the test program itself keeps its own.
#include <gtest/gtest.h>

#include <grp.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "MsgThread.h"
#include "MsgThreadTestSupport.h"
#include "RecordingLog.h"

using namespace Vendor::Taluvo;
using namespace TaluvoTest;

namespace {

// Runs the message thread in a forked child that has given up its rights, and turns the child's
// exit status into the parent test's result. RunUnprivileged forks, lets DropPrivileges run first
// and calls the test body only if that worked. The worker has to be started inside the body, since
// fork copies only the calling thread. The handler count and the recorded logs therefore change in
// the child's memory, and are checked there.
constexpr uint32_t MSG_COUNT = 1;
constexpr int CHILD_SKIPPED = 77;
constexpr uid_t UNPRIVILEGED_ID = 65534;

// An ordinary user: no capabilities, and no nice value below the current one.
bool DropPrivileges() {
    // The groups go before the user: after setuid the process would no longer have the right to
    // change them. A process that is not root skips this and only lowers its limit.
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(UNPRIVILEGED_ID) != 0 || setuid(UNPRIVILEGED_ID) != 0)) {
        return false;
    }
    // The lowest nice value allowed is 20 minus this limit, so 0 permits no raise at all. The hard
    // limit is 0 too, which keeps an ordinary user from lifting it again.
    const rlimit noRaise = {0, 0};
    return setrlimit(RLIMIT_NICE, &noRaise) == 0;
}

// Runs body in an unprivileged child process; the child's assertions print as
// usual and its exit status tells the parent whether they held.
void RunUnprivileged(const std::function<void()> &body) {
    // Text still buffered here would be copied into the child and printed twice.
    std::fflush(stdout);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        int status = CHILD_SKIPPED;
        if (DropPrivileges()) {
            body();
            // A failed ASSERT or a skip only leaves body, so control comes back here. A failure
            // counts before a skip.
            status = ::testing::Test::HasFailure() ? 1 : ::testing::Test::IsSkipped() ? CHILD_SKIPPED : 0;
        }
        std::fflush(stdout);
        // Leaves without the exit handlers and static destructors inherited from the parent; it
        // does not flush stdio, hence the flush before it.
        _exit(status);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status and fails here.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == CHILD_SKIPPED) {
        GTEST_SKIP() << "the child process could not give up the right";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's failures are printed above";
}

class MsgThreadPrivilegeTest : public RecordingLogTest {
protected:
    void SetUp() override {
        RecordingLogTest::SetUp();
        ASSERT_EQ(thread.RegisterHandler(MSG_COUNT,
                                         [this](std::shared_ptr<MediaMeta> &) {
                                             ++handled;
                                             return 0;
                                         }),
                  0);
    }

    int handled = 0;  // by the worker; read after a reply or a join
    MsgThread thread;
};

TEST_F(MsgThreadPrivilegeTest, WorkerWithoutTheRightToRaiseItsPriorityWarnsOnceAndWorks) {
    const ExpectedLog warning =
        MsgThreadLog(5, "ThreadFunc", "failed to set thread priority", "failed to set thread priority");
    RunUnprivileged([&] {
        if (setpriority(PRIO_PROCESS, 0, -20) == 0) {
            GTEST_SKIP() << "raising the priority is still allowed";
        }
        ClearRecordedLogs();
        ASSERT_EQ(thread.CreatThread("NoNice"), 0);
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(thread.PostMsg(Message(MSG_COUNT)), 0);
        }
        std::shared_ptr<MediaMeta> reply;
        ASSERT_EQ(thread.SendMsg(Message(MSG_COUNT), reply), 0);
        ASSERT_EQ(thread.DestroyThread(), 0);
        EXPECT_EQ(handled, 4);
        ExpectOnlyLog(Logs(), warning);
    });
}

TEST_F(MsgThreadPrivilegeTest, RefusedThreadLeavesTheObjectStoppedForTheNextTry) {
    RunUnprivileged([&] {
        rlimit saved = {};
        ASSERT_EQ(getrlimit(RLIMIT_NPROC, &saved), 0);
        // Only the soft limit drops to 0; with the hard limit kept, the child may restore the
        // saved value later.
        const rlimit none = {0, saved.rlim_max};
        ASSERT_EQ(setrlimit(RLIMIT_NPROC, &none), 0);
        pthread_t probe;
        if (pthread_create(
                &probe, nullptr, [](void *) -> void * { return nullptr; }, nullptr) == 0) {
            pthread_join(probe, nullptr);
            GTEST_SKIP() << "the system still grants threads";
        }
        // Queued while no worker exists; it must outlast the refused start, so the count at the
        // end is 2: this post and the later send.
        ASSERT_EQ(thread.PostMsg(Message(MSG_COUNT)), 0);
        EXPECT_EQ(thread.CreatThread("Refused"), -1);
        EXPECT_TRUE(MsgThreadTestPeer::Stopped(thread));
        EXPECT_TRUE(Logs().empty());

        ASSERT_EQ(setrlimit(RLIMIT_NPROC, &saved), 0);
        ASSERT_EQ(thread.CreatThread("Granted"), 0);
        std::shared_ptr<MediaMeta> reply;
        ASSERT_EQ(thread.SendMsg(Message(MSG_COUNT), reply), 0);
        EXPECT_EQ(handled, 2);
    });
}

}  // namespace
