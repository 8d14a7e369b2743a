// Shared pieces of the GraBufferProcessor tests: options records with a
// distinct value in every word, the fixture and log-line expectations.
#ifndef TALUVO_TEST_GRA_BUFFER_TEST_SUPPORT_H
#define TALUVO_TEST_GRA_BUFFER_TEST_SUPPORT_H

#include <gralloc_standin/GrallocTestKit.h>
#include <gtest/gtest.h>
#include <hilog/log.h>

#include <cstring>
#include <memory>
#include <string>

#include "GraBufferProcessor.h"
#include "RecordingLog.h"

namespace TaluvoTest {

inline constexpr char GRA_SOURCE[] = "src/buffer/GraBufferProcessor.cpp";
inline constexpr char GRA_TAG[] = "GraBufferProcessor";

// Every 32-bit word of a distinct options record holds this value; the two
// 64-bit words at 0x08 and 0x30 hold DistinctWord64.
constexpr uint32_t DistinctWord(size_t offset) {
    return 0xC0DE0000u | static_cast<uint32_t>(offset);
}
constexpr uint64_t DistinctWord64(size_t offset) {
    return (uint64_t{0x5EED0000u | offset} << 32) | (0xF00D0000u | offset);
}

constexpr size_t OPT_LAYOUT_SELECTOR = 0x58;

inline gralloc::BufferOptions DistinctOptions(uint32_t layoutSelector = 0) {
    gralloc_standin::OptionsRecord record;
    for (size_t offset = 0; offset + sizeof(uint32_t) <= gralloc::BUFFER_OPTIONS_SIZE;
         offset += sizeof(uint32_t)) {
        record.Set32(offset, DistinctWord(offset));
    }
    return record.Set64(0x08, DistinctWord64(0x08))
        .Set64(0x30, DistinctWord64(0x30))
        .Set32(OPT_LAYOUT_SELECTOR, layoutSelector)
        .Get();
}

// A zeroed BufferHandle that the allocator does not know.
class ForeignHandle {
public:
    BufferHandle *Get() const { return mHandle.get(); }

private:
    std::unique_ptr<BufferHandle> mHandle{new BufferHandle()};
};

// Bytes of a record, to show that a failed call left it as it was.
template <typename T>
std::string Bytes(const T &record) {
    return std::string(reinterpret_cast<const char *>(&record), sizeof record);
}

template <typename T>
void FillBytes(T &record, unsigned char value) {
    std::memset(static_cast<void *>(&record), value, sizeof record);
}

// The line of GraBufferProcessor.cpp that holds sourceText, searched from the
// line that holds after (from the top when empty).
inline int GraSourceLine(const std::string &sourceText, const std::string &after = "") {
    const int line = SourceLine(GRA_SOURCE, sourceText, after);
    EXPECT_NE(line, 0) << sourceText << " after " << after;
    return line;
}

// The line of the handle validation in the operation whose definition begins
// with GraBufferProcessor::signature.
inline int ValidationLine(const std::string &signature) {
    return GraSourceLine("VALIDATE_HANDLE_OR_RETURN(", "GraBufferProcessor::" + signature);
}

// One error line of a failed check in GraBufferProcessor.cpp, written at line.
inline void ExpectCheckLine(const LogRecord &log, const std::string &function, const std::string &condition,
                            int line) {
    EXPECT_EQ(log.level, LOG_ERROR);
    EXPECT_EQ(log.tag, GRA_TAG);
    EXPECT_EQ(log.format, CheckFormat());
    EXPECT_EQ(log.function, function);
    EXPECT_EQ(log.line, line) << condition;
    const std::string number = std::to_string(line);
    EXPECT_EQ(log.message, "VIDEO:[" + function + "]:[" + number + "] GraBufferProcessor.cpp:" + number +
                               " check(" + condition + ") error");
}

// Exactly one line was logged: the check line of condition, written at line.
inline void ExpectOnlyCheckLine(const std::string &function, const std::string &condition, int line) {
    const auto logs = RecordedLogs();
    ASSERT_EQ(logs.size(), 1u) << function;
    ExpectCheckLine(logs[0], function, condition, line);
}

// Exactly one line was logged: a plain line of the given level and message.
inline void ExpectOnlyLine(int level, const std::string &function, const std::string &format,
                           const std::string &text) {
    const auto logs = RecordedLogs();
    ASSERT_EQ(logs.size(), 1u) << function;
    EXPECT_EQ(logs[0].level, level);
    EXPECT_EQ(logs[0].tag, GRA_TAG);
    EXPECT_EQ(logs[0].function, function);
    EXPECT_EQ(logs[0].format, LogFormat(format));
    EXPECT_EQ(logs[0].message, "VIDEO:[" + function + "]:[" + std::to_string(logs[0].line) + "] " + text);
}

class GraBufferTest : public RecordingLogTest {
protected:
    void SetUp() override {
        RecordingLogTest::SetUp();
        gralloc_standin::ClearCalls();
    }

private:
    gralloc_standin::CallRecording mRecording;
};

}  // namespace TaluvoTest

#endif
