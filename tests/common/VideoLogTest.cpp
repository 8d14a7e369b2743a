// Runs the log macros, the check macros, FuncTracker and MakeSharedNoThrow, and compares the log
// records they leave with the expected level, tag, function, line and message. Small helpers wrap
// one check macro each and leave traces in globals, such as the line of the check or the number of
// evaluations, which the tests read after the call. Expected positions come from __LINE__, so the
// spacing of some lines is part of the tests. The tag defined here is the one the records must
// carry.
#define VIDEO_LOG_TAG "VideoLogTest"
#include "VideoLog.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>

#include "AllocHooks.h"
#include "RecordingLog.h"

using namespace Vendor::Taluvo;
using TaluvoTest::CheckFormat;
using TaluvoTest::LogFormat;

namespace {

// Line of the check in the helper called last. The helper sets it on entry, so it is valid only
// after the call.
int gCheckLine = 0;

int CheckedHalf(int value) {
    // Names the line directly below, so nothing, not even a blank line or a comment, may come
    // between this assignment and the check. The same holds in the next two helpers.
    gCheckLine = __LINE__ + 1;
    CHECK_RETURN_VAL(value < 0, -1);
    return value / 2;
}

// Tells whether CheckedVoid ran past its check, as it has no return value to show it.
bool gReachedEnd = false;

void CheckedVoid(const int *pointer) {
    gCheckLine = __LINE__ + 1;
    CHECK_RETURN_VOID(pointer == nullptr);
    gReachedEnd = true;
}

const char *CheckedNull(const char *in) {
    gCheckLine = __LINE__ + 1;
    CHECK_NULL_RETURN_VAL(in, "none");
    return in;
}

class VideoLogTest : public TaluvoTest::RecordingLogTest {};

TEST_F(VideoLogTest, LogMacrosJoinPrefixAndPassFunctionAndLine) {
    // The three log calls must stay on consecutive lines right after this one: record i is
    // expected at line + i.
    const int line = __LINE__ + 1;
    VIDEO_LOGI("value %{public}d of %{public}s", 7, "x");
    VIDEO_LOGW("plain");
    VIDEO_LOGE("unsigned %{public}u, %{public}.3f", 4000000000u, 0.5);
    auto logs = Logs();
    ASSERT_EQ(logs.size(), 3u);
    const int levels[] = {LOG_INFO, LOG_WARN, LOG_ERROR};
    for (size_t i = 0; i < logs.size(); ++i) {
        EXPECT_EQ(logs[i].type, LOG_CORE);
        EXPECT_EQ(logs[i].level, levels[i]);
        EXPECT_EQ(logs[i].domain, 0xD002B90u);
        EXPECT_EQ(logs[i].tag, "VideoLogTest");
        // TEST_F puts the body into a member function named TestBody, and that is the name the
        // macros pick up.
        EXPECT_EQ(logs[i].function, "TestBody");
        EXPECT_EQ(logs[i].line, line + static_cast<int>(i));
    }
    EXPECT_EQ(logs[0].format, LogFormat("value %{public}d of %{public}s"));
    EXPECT_EQ(logs[0].message, "VIDEO:[TestBody]:[" + std::to_string(line) + "] value 7 of x");
    EXPECT_EQ(logs[1].format, LogFormat("plain"));
    // 4000000000 does not fit a signed 32-bit int; printed as one it would read -294967296.
    EXPECT_EQ(logs[2].message,
              "VIDEO:[TestBody]:[" + std::to_string(line + 2) + "] unsigned 4000000000, 0.500");
}

TEST_F(VideoLogTest, FalseChecksLogNothingAndGoOn) {
    EXPECT_EQ(CheckedHalf(8), 4);
    // Reset first, since the global may still be true from another call.
    gReachedEnd = false;
    int value = 1;
    CheckedVoid(&value);
    EXPECT_TRUE(gReachedEnd);
    EXPECT_STREQ(CheckedNull("in"), "in");
    EXPECT_TRUE(Logs().empty());
}

TEST_F(VideoLogTest, TrueChecksLogOnceAndReturn) {
    struct Case {
        std::function<void()> call;
        const char *function;
        // The condition as the macro turns it into text. For the null check that includes the
        // macro's own parentheses and comparison, "(in) == nullptr".
        const char *condition;
    };
    const Case cases[] = {
        {[] { EXPECT_EQ(CheckedHalf(-2), -1); }, "CheckedHalf", "value < 0"},
        {[] {
             gReachedEnd = false;
             CheckedVoid(nullptr);
             EXPECT_FALSE(gReachedEnd);
         },
         "CheckedVoid", "pointer == nullptr"},
        {[] { EXPECT_STREQ(CheckedNull(nullptr), "none"); }, "CheckedNull", "(in) == nullptr"},
    };
    for (const Case &c : cases) {
        // Cleared for each case, so that the single record found below belongs to this call.
        TaluvoTest::ClearRecordedLogs();
        c.call();
        auto logs = Logs();
        ASSERT_EQ(logs.size(), 1u) << c.function;
        EXPECT_EQ(logs[0].level, LOG_ERROR);
        EXPECT_EQ(logs[0].tag, "VideoLogTest");
        EXPECT_EQ(logs[0].format, CheckFormat());
        EXPECT_EQ(logs[0].function, c.function);
        EXPECT_EQ(logs[0].line, gCheckLine);
        const std::string line = std::to_string(gCheckLine);
        // The line appears twice, in the prefix and after the file's base name. With N for the
        // line, the first case gives "VIDEO:[CheckedHalf]:[N] VideoLogTest.cpp:N check(value < 0)
        // error".
        EXPECT_EQ(logs[0].message, "VIDEO:[" + std::string(c.function) + "]:[" + line +
                                       "] VideoLogTest.cpp:" + line + " check(" + c.condition + ") error");
    }
}

// Arguments as module code writes them: a lambda called in place (evaluated
// once, by the log call), bit-fields, which go out promoted, and the 64-bit
// types the device tells apart.
TEST_F(VideoLogTest, LambdaBitFieldAndLongArgumentsArePrintedAsPassed) {
    struct Flags {
        uint64_t small : 4;
        uint64_t wide : 40;
    };
    // 9 fits the 4 bits of small. 1 << 35 is 34359738368, which needs more than 32 bits: cut to 32
    // it would print as 0.
    const Flags flags{9, 1ull << 35};
    int evaluations = 0;
    const int64_t pts = -40;
    const long long total = 1ll << 40;
    VIDEO_LOGI("lambda %{public}d", [&evaluations] { return ++evaluations; }());
    VIDEO_LOGI("small %{public}d wide %{public}lu", flags.small, flags.wide);
    VIDEO_LOGI("pts %{public}" PRId64 " total %{public}lld", pts, total);
    // An argument expanded twice by the macro would leave 2 here, even if the printed value were
    // 1.
    EXPECT_EQ(evaluations, 1);
    auto logs = Logs();
    ASSERT_EQ(logs.size(), 3u);
    const std::string expected[] = {"] lambda 1", "] small 9 wide 34359738368",
                                    "] pts -40 total 1099511627776"};
    for (size_t i = 0; i < logs.size(); ++i) {
        const std::string &message = logs[i].message;
        // Only the end of each message is compared, from the bracket that closes the prefix, so
        // these calls may move to other lines. The size check keeps the unsigned subtraction below
        // from wrapping around.
        ASSERT_GE(message.size(), expected[i].size());
        EXPECT_EQ(message.substr(message.size() - expected[i].size()), expected[i]);
    }
}

// Conditions with a side effect: each check must evaluate its condition once,
// whether it fires or not.
int gEvaluations = 0;

bool Counted(bool condition) {
    ++gEvaluations;
    return condition;
}

// Passes the pointer through and counts, so a null check that names its argument twice, once to
// test and once more, would count 2.
const char *CountedPointer(const char *pointer) {
    ++gEvaluations;
    return pointer;
}

int CountedValCheck(bool fail) {
    CHECK_RETURN_VAL(Counted(fail), -1);
    return 0;
}

void CountedVoidCheck(bool fail) {
    CHECK_RETURN_VOID(Counted(fail));
}

const char *CountedNullCheck(const char *in) {
    CHECK_NULL_RETURN_VAL(CountedPointer(in), "none");
    return in;
}

TEST_F(VideoLogTest, ChecksEvaluateTheirConditionOnce) {
    struct Case {
        const char *name;
        std::function<void()> call;
        // Log records expected: 1 when the check fires, 0 when it passes.
        size_t lines;
    };
    const Case cases[] = {
        {"CHECK_RETURN_VAL failing", [] { EXPECT_EQ(CountedValCheck(true), -1); }, 1},
        {"CHECK_RETURN_VAL passing", [] { EXPECT_EQ(CountedValCheck(false), 0); }, 0},
        {"CHECK_RETURN_VOID failing", [] { CountedVoidCheck(true); }, 1},
        {"CHECK_RETURN_VOID passing", [] { CountedVoidCheck(false); }, 0},
        {"CHECK_NULL_RETURN_VAL failing", [] { EXPECT_STREQ(CountedNullCheck(nullptr), "none"); }, 1},
        {"CHECK_NULL_RETURN_VAL passing", [] { EXPECT_STREQ(CountedNullCheck("in"), "in"); }, 0},
    };
    for (const Case &c : cases) {
        TaluvoTest::ClearRecordedLogs();
        // Reset after the previous case, so the count expected below is 1 for a failing and for a
        // passing check alike.
        gEvaluations = 0;
        c.call();
        EXPECT_EQ(gEvaluations, 1) << c.name;
        EXPECT_EQ(Logs().size(), c.lines) << c.name;
    }
}

TEST(FuncTrackerTest, KeepsFunctionNameAndBaseNameOfPath) {
    struct Case {
        const char *path;
        const char *fileName;
    };
    // The file name is what follows the last slash: the whole path if there is none, nothing if
    // the path ends in one. A null path gives the fixed name "TALUVO".
    const Case cases[] = {
        {nullptr, "TALUVO"},
        {"/a/b/MsgThread.cpp", "MsgThread.cpp"},
        {"MediaMeta.cpp", "MediaMeta.cpp"},
        {"src/dir/", ""},
        {"", ""},
    };
    // This test has no recording fixture, so it drops records left by earlier tests itself before
    // expecting none at the end.
    TaluvoTest::ClearRecordedLogs();
    for (const Case &c : cases) {
        FuncTracker tracker(c.path, "Func", 12);
        EXPECT_STREQ(tracker.FileName(), c.fileName);
        EXPECT_STREQ(tracker.FuncName(), "Func");
    }
    const char *path = "/x/y.cpp";
    FuncTracker pointsIntoCaller(path, nullptr, 0);
    // Compares addresses, not text: path + 3 is the "y" after the second slash. The tracker points
    // into the caller's string, which must therefore outlive it.
    EXPECT_EQ(pointsIntoCaller.FileName(), path + 3);
    EXPECT_EQ(pointsIntoCaller.FuncName(), nullptr);
    EXPECT_TRUE(TaluvoTest::RecordedLogs().empty());
}

// The size decides how construction ends: 3 characters fit inside the string object and need no
// allocation of their own, while more than max_size() throws std::length_error.
struct Sized {
    explicit Sized(size_t n) : text(n, 'x') {}
    std::string text;
};

// Throws something that is neither an allocation failure nor a length error.
struct Throws {
    Throws() { throw std::runtime_error("boom"); }
};

TEST_F(VideoLogTest, MakeSharedNoThrowTurnsAllocationFailuresIntoEmptyPointers) {
    auto made = MakeSharedNoThrow<Sized>(3u);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->text, "xxx");
    EXPECT_TRUE(Logs().empty());

    // The first allocation from here on is the one for the shared object. Failing is switched off
    // again before the checks, which may allocate themselves.
    TaluvoTest::FailNthAllocation(1);
    auto failed = MakeSharedNoThrow<Sized>(3u);
    TaluvoTest::StopFailing();
    EXPECT_EQ(failed, nullptr);
    auto logs = Logs();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].level, LOG_ERROR);
    EXPECT_EQ(logs[0].format, LogFormat("Make shared bad alloc"));
    EXPECT_EQ(logs[0].function, "MakeSharedNoThrow");
    EXPECT_EQ(logs[0].tag, "VideoLogTest");
}

TEST_F(VideoLogTest, MakeSharedNoThrowReportsLengthErrorsAndPassesOtherFailures) {
    // Needed only for max_size(); one character more makes Sized's constructor throw.
    std::string probe;
    EXPECT_EQ(MakeSharedNoThrow<Sized>(probe.max_size() + 1), nullptr);
    auto logs = Logs();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].format, LogFormat("Make shared length error"));
    // Other exceptions are not turned into an empty pointer but reach the caller.
    EXPECT_THROW(MakeSharedNoThrow<Throws>(), std::runtime_error);
}

}  // namespace
