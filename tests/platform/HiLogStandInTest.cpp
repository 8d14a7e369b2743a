/*
 * Checks the formatter HiLogFormatMessage and the line writer HiLogPrint. The formatter is reached
 * through small variadic wrappers that turn their arguments into a va_list and hand back the text,
 * the length or both. The print tests capture stderr instead, so they judge finished lines with
 * level, domain and tag, first from one thread and then from four at once.
 */
#include <gtest/gtest.h>
#include <hilog/log.h>

#include <cstdarg>
#include <string>
#include <thread>
#include <vector>

#include "hilog_standin/HiLogFormat.h"

namespace {

// The text passes through a 256-byte buffer, so a longer message would come back cut. Each
// argument must have the type its conversion names, as with printf.
std::string Format(const char *fmt, ...) {
    char out[256];
    va_list args;
    va_start(args, fmt);
    HiLogFormatMessage(out, sizeof(out), fmt, args);
    va_end(args);
    return out;
}

TEST(HiLogFormatTest, DropsPrivacyFlags) {
    EXPECT_EQ(Format("%{public}s:%{public}d %{public}u", "f", -3, 4000000000u), "f:-3 4000000000");
    EXPECT_EQ(Format("%{public}.3f %{public}f", 0.1704, 1000.0), "0.170 1000.000000");
    // Hidden arguments still have to be taken from the list: 6 comes out right only if "secret"
    // and 5 were consumed on the way.
    EXPECT_EQ(Format("%{private}s and %{private}d then %{public}d", "secret", 5, 6),
              "<private> and <private> then 6");
    EXPECT_EQ(Format("100%% %{public}d %{public}s %{public}lu %{public}5.1f", 1, "plain", 7ul, 2.25),
              "100% 1 plain 7   2.2");
    // A release build shows a value only when its conversion says {public}.
    EXPECT_EQ(Format("%d %s %lu %5.1f, then %{public}s", 1, "plain", 7ul, 2.25, "shown"),
              "<private> <private> <private> <private>, then shown");
    EXPECT_EQ(Format("%{public}s", static_cast<const char *>(nullptr)), "(null)");
}

TEST(HiLogFormatTest, ToleratesNullAndTruncates) {
    // Starts full of x, so the empty string below proves that a terminator is written even for a
    // null format.
    char out[8] = "xxxxxxx";
    va_list none{};
    EXPECT_EQ(HiLogFormatMessage(out, sizeof(out), nullptr, none), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(Format("%"), "");
    EXPECT_EQ(Format("%{public"), "");

    auto formatShort = [](const char *fmt, ...) {
        char small[6];
        va_list args;
        va_start(args, fmt);
        int length = HiLogFormatMessage(small, sizeof(small), fmt, args);
        va_end(args);
        return std::make_pair(length, std::string(small));
    };
    // As with snprintf, the length is that of the uncut text: eight letters and "!" make 9, while
    // six bytes hold five letters and the terminator.
    EXPECT_EQ(formatShort("%{public}s!", "abcdefgh"), std::make_pair(9, std::string("abcde")));
}

TEST(HiLogFormatTest, LongValuesKeepTheRoomOfTheWholeMessage) {
    const std::string key(700, 'k');
    char out[1024];
    auto format = [&out](const char *fmt, ...) {
        va_list args;
        va_start(args, fmt);
        int length = HiLogFormatMessage(out, sizeof(out), fmt, args);
        va_end(args);
        return length;
    };
    // The fixed text takes 16 characters and the key 700, hence 716.
    EXPECT_EQ(format("cannot find key %{public}s", key.c_str()), 716);
    EXPECT_EQ(std::string(out), "cannot find key " + key);
    // A width too long to rebuild is dropped, the value shown all the same.
    EXPECT_EQ(format("[%{public}000000000000000000000000000000000000001d] %{public}d", 5, 6), 5);
    EXPECT_STREQ(out, "[5] 6");
}

TEST(HiLogPrintTest, WritesOneLinePerCallWithLevelDomainAndTag) {
    testing::internal::CaptureStderr();
    // The expected line shows the last five hex digits of the domain, 02B90.
    HiLogPrint(LOG_CORE, LOG_WARN, 0xD002B90, "Tag", "VIDEO:[%{public}s]:[%{public}d] n=%{public}d", "Fn", 12,
               3);
    HiLogPrint(LOG_CORE, LOG_ERROR, 0xD002B90, nullptr, nullptr);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "W 02B90/Tag: VIDEO:[Fn]:[12] n=3\nE 02B90/: \n");
}

TEST(HiLogPrintTest, LinesOfThreadsNeverInterleave) {
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                HiLogPrint(LOG_CORE, LOG_INFO, 1, "T", "%{public}d-%{public}s", t, "0123456789abcdefghij");
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    std::string out = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    for (size_t start = 0; start < out.size();) {
        size_t end = out.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        std::string line = out.substr(start, end - start);
        // Each thread number is one digit, so every whole line has the same length and a mixed one
        // stands out.
        EXPECT_EQ(line.size(), std::string("I 00001/T: 0-0123456789abcdefghij").size()) << line;
        start = end + 1;
        ++lines;
    }
    EXPECT_EQ(lines, 800u);
}

}  // namespace
