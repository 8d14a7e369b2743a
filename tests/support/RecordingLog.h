// Recording log fixture: the test program defines HiLogPrint itself, so every
// line the library writes is kept here instead of going to the log stand-in.
#ifndef TALUVO_TEST_RECORDING_LOG_H
#define TALUVO_TEST_RECORDING_LOG_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TaluvoTest {

struct LogRecord {
    int type = 0;
    int level = 0;
    unsigned int domain = 0;
    std::string tag;
    std::string format;   // the format text exactly as passed
    std::string message;  // formatted as the log stand-in formats it
    // For lines in the library's prefix format: its first two arguments.
    std::string function;
    int line = 0;
};

// Everything recorded since the last Clear (thread-safe).
std::vector<LogRecord> RecordedLogs();
void ClearRecordedLogs();

// Line number of the first line of the source file (path relative to the
// source tree) that contains text; 0 when none does. With after, the search
// starts at the first line that contains after (a function's definition, say).
int SourceLine(const std::string &relativePath, const std::string &text, const std::string &after = "");

// The full format of a library log line with the given message format.
inline std::string LogFormat(const std::string &message) {
    return "VIDEO:[%{public}s]:[%{public}d] " + message;
}
// The full format of a check line.
inline std::string CheckFormat() {
    return LogFormat("%{public}s:%{public}d check(%{public}s) error");
}

// Clears the recorder before each test.
class RecordingLogTest : public ::testing::Test {
protected:
    void SetUp() override { ClearRecordedLogs(); }
    static std::vector<LogRecord> Logs() { return RecordedLogs(); }
};

}  // namespace TaluvoTest

#endif
