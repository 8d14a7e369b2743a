/*
 * Feeds IVF files, built byte by byte and stored in temporary files, to GetFrameInfo and checks
 * its result, its three output values, the stream position and the log lines it leaves. When a
 * frame is ready the stream stands at its payload; the caller reads that payload, and the next
 * call with headerParsed set goes on from there. Outputs start from marker values, so one left
 * alone can be told from one that was set. Expected log lines take their line numbers from the
 * source text at run time.
 */
#include "StreamFileHeaderParser.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <hilog/log.h>

#include <climits>
#include <string>
#include <vector>

#include "IvfTestFile.h"
#include "RecordingLog.h"

using namespace Vendor::Taluvo;
using TaluvoTest::IvfBytes;
using TaluvoTest::LogFormat;
using TaluvoTest::TempFile;

namespace {

// The formats below are searched for in this source to find the line a message comes from, so they
// must stay letter for letter as written there, with their %{public} marks.
constexpr const char *SOURCE = "src/stream/StreamFileHeaderParser.cpp";
constexpr const char *SHORT_HEADER = "less than 12 byte(%{public}d), stream send over";
constexpr const char *INVALID_SIZE = "frame len(%{public}d) invalid, stream send over";
constexpr const char *BAD_FILE = "input bs file error";
constexpr const char *BAD_VERSION = "Error: Unrecognized IVF version, this file may not decode properly";

// Output values that the reader never writes, to tell "untouched" from "set".
constexpr uint8_t UNTOUCHED_EOS = 9;
constexpr int32_t UNTOUCHED_FLAG = 9;
constexpr int32_t UNTOUCHED_LENGTH = 12345;

struct ExpectedLog {
    int level;
    const char *function;
    const char *format;  // the message format as written in the source
    std::string text;    // the formatted message after the prefix
};

// Table rows fill this in declaration order: {0, 1, UNTOUCHED_FLAG, 0} means success, end of
// stream, ready flag not written and a length of 0.
struct Outputs {
    int32_t result = 0;
    uint8_t endOfStream = UNTOUCHED_EOS;
    int32_t frameReady = UNTOUCHED_FLAG;
    int32_t frameLength = UNTOUCHED_LENGTH;
};

Outputs Call(std::ifstream &file, bool headerParsed) {
    // Fresh start values keep a result of the previous call from passing for one that this call
    // wrote.
    Outputs out;
    out.result = StreamFileHeaderParser::GetFrameInfo(file, out.endOfStream, out.frameReady, out.frameLength,
                                                      headerParsed);
    return out;
}

// The next frame, expected to be ready with a payload of size bytes of fill,
// which is read as a caller does.
void ExpectFrame(std::ifstream &file, bool headerParsed, int32_t size, char fill) {
    const Outputs out = Call(file, headerParsed);
    ASSERT_EQ(out.result, 0);
    ASSERT_EQ(out.frameReady, 1);
    EXPECT_EQ(out.endOfStream, UNTOUCHED_EOS);
    ASSERT_EQ(out.frameLength, size);
    std::string payload(static_cast<size_t>(size), '\0');
    // Reading the payload also moves the stream to the next frame header, where a following call
    // with headerParsed set has to find it.
    file.read(payload.data(), size);
    EXPECT_EQ(payload, std::string(static_cast<size_t>(size), fill));
}

class StreamFileHeaderParserTest : public TaluvoTest::RecordingLogTest {
protected:
    void ExpectLogs(const std::vector<ExpectedLog> &expected) {
        const auto logs = Logs();
        // Stops here when the counts differ, since the loop indexes expected by the position in
        // logs.
        ASSERT_EQ(logs.size(), expected.size());
        for (size_t i = 0; i < logs.size(); ++i) {
            // A line of 0 stands for a format that was not found, so a message reworded in the
            // source shows up here.
            const int line = TaluvoTest::SourceLine(SOURCE, expected[i].format);
            ASSERT_NE(line, 0) << expected[i].format;
            EXPECT_EQ(logs[i].type, LOG_CORE);
            EXPECT_EQ(logs[i].domain, 0xD002B90u);
            EXPECT_EQ(logs[i].tag, "TALUVO");
            EXPECT_EQ(logs[i].level, expected[i].level);
            EXPECT_EQ(logs[i].format, LogFormat(expected[i].format));
            EXPECT_EQ(logs[i].function, expected[i].function);
            EXPECT_EQ(logs[i].line, line);
            EXPECT_EQ(logs[i].message, "VIDEO:[" + std::string(expected[i].function) + "]:[" +
                                           std::to_string(line) + "] " + expected[i].text);
        }
    }
};

struct FirstCallCase {
    const char *name;
    std::string bytes;
    Outputs expected;
    std::vector<ExpectedLog> logs;
};

TEST_F(StreamFileHeaderParserTest, FirstCallOnEachKindOfFile) {
    const IvfBytes header = IvfBytes().FileHeader();
    // A file shorter than the 32-byte file header is the one row with result -1; the other endings
    // return 0 with endOfStream 1. A refused size is still stored in frameLength: 0x80000000 comes
    // back as INT32_MIN. The size 0x7FFFFFFF is reported as ready although no payload follows, so
    // the reader does not compare it with the bytes left. Cutting at 32 + 5 leaves 5 of the 12
    // frame header bytes, the number the log names.
    const FirstCallCase cases[] = {
        {"20 bytes",
         IvfBytes(header).CutTo(20).Bytes(),
         {-1, UNTOUCHED_EOS, UNTOUCHED_FLAG, UNTOUCHED_LENGTH},
         {{LOG_ERROR, "GetFrameInfo", BAD_FILE, BAD_FILE}}},
        {"header only",
         header.Bytes(),
         {0, 1, UNTOUCHED_FLAG, UNTOUCHED_LENGTH},
         {{LOG_ERROR, "GetFrameInfo", SHORT_HEADER, "less than 12 byte(0), stream send over"}}},
        {"not DKIF, version not examined",
         IvfBytes().FileHeader("RIFF", 1).Frame(100, 'a').Bytes(),
         {0, UNTOUCHED_EOS, 1, 100},
         {}},
        {"DKIF version 1",
         IvfBytes().FileHeader("DKIF", 1).Frame(100, 'a').Bytes(),
         {0, UNTOUCHED_EOS, 1, 100},
         {{LOG_ERROR, "DecodeIvfFileHeader", BAD_VERSION, BAD_VERSION}}},
        {"zero-size frame",
         IvfBytes(header).FrameHeader(0).Frame(100, 'a').Bytes(),
         {0, 1, UNTOUCHED_FLAG, 0},
         {{LOG_INFO, "GetFrameInfo", INVALID_SIZE, "frame len(0) invalid, stream send over"}}},
        {"stored size 2^31 reads negative",
         IvfBytes(header).FrameHeader(0x80000000u).Bytes(),
         {0, 1, UNTOUCHED_FLAG, INT32_MIN},
         {{LOG_INFO, "GetFrameInfo", INVALID_SIZE, "frame len(-2147483648) invalid, stream send over"}}},
        {"largest size passed on",
         IvfBytes(header).FrameHeader(0x7FFFFFFFu).Bytes(),
         {0, UNTOUCHED_EOS, 1, INT32_MAX},
         {}},
        {"frame header cut after 5 bytes",
         IvfBytes(header).Frame(100, 'a').CutTo(32 + 5).Bytes(),
         {0, 1, UNTOUCHED_FLAG, UNTOUCHED_LENGTH},
         {{LOG_ERROR, "GetFrameInfo", SHORT_HEADER, "less than 12 byte(5), stream send over"}}},
    };
    for (const FirstCallCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Lines logged for the previous row would otherwise count against this one in ExpectLogs.
        TaluvoTest::ClearRecordedLogs();
        TempFile temp(c.bytes);
        std::ifstream file(temp.Path(), std::ios::binary);
        const Outputs out = Call(file, false);
        EXPECT_EQ(out.result, c.expected.result);
        EXPECT_EQ(out.endOfStream, c.expected.endOfStream);
        EXPECT_EQ(out.frameReady, c.expected.frameReady);
        EXPECT_EQ(out.frameLength, c.expected.frameLength);
        ExpectLogs(c.logs);
    }
}

TEST_F(StreamFileHeaderParserTest, ShortFileLeavesStreamClearedAtStart) {
    const IvfBytes bytes = IvfBytes().FileHeader().CutTo(20);
    TempFile temp(bytes.Bytes());
    std::ifstream file(temp.Path(), std::ios::binary);
    ASSERT_EQ(Call(file, false).result, -1);
    // The short read must leave no eof or fail bit behind, or the read below would deliver
    // nothing.
    EXPECT_TRUE(file.good());
    EXPECT_EQ(file.tellg(), 0);
    std::string content(bytes.Size(), '\0');
    file.read(content.data(), static_cast<std::streamsize>(content.size()));
    EXPECT_EQ(content, bytes.Bytes());
}

TEST_F(StreamFileHeaderParserTest, WalksFramesAndEndsWithShortHeaderWhateverTheTimestamps) {
    // The last pair has the top bit set in both values, so a reader that took timestamps as signed
    // and judged them would stop here.
    const uint64_t timestamps[][2] = {{0, 0}, {1, 2}, {UINT64_MAX, 0x8000000000000000u}};
    for (const auto &ts : timestamps) {
        SCOPED_TRACE(ts[0]);
        TaluvoTest::ClearRecordedLogs();
        TempFile temp(IvfBytes().FileHeader().Frame(100, 'a', ts[0]).Frame(200, 'b', ts[1]).Bytes());
        std::ifstream file(temp.Path(), std::ios::binary);
        ExpectFrame(file, false, 100, 'a');
        ExpectFrame(file, true, 200, 'b');
        const Outputs end = Call(file, true);
        EXPECT_EQ(end.result, 0);
        EXPECT_EQ(end.endOfStream, 1);
        EXPECT_EQ(end.frameReady, UNTOUCHED_FLAG);
        EXPECT_EQ(end.frameLength, UNTOUCHED_LENGTH);
        // The short read at the end leaves the stream failed, and a caller that goes on using it
        // has to clear it or call with headerParsed false.
        EXPECT_TRUE(file.fail());
        ExpectLogs({{LOG_ERROR, "GetFrameInfo", SHORT_HEADER, "less than 12 byte(0), stream send over"}});
    }
}

TEST_F(StreamFileHeaderParserTest, HeaderNotParsedRewindsToFirstFrame) {
    TempFile temp(IvfBytes().FileHeader().Frame(100, 'a').Frame(200, 'b').Bytes());
    std::ifstream file(temp.Path(), std::ios::binary);
    ExpectFrame(file, false, 100, 'a');
    // The stream stands at frame 'b' after the first payload, yet a call without headerParsed goes
    // back and delivers 'a' again.
    ExpectFrame(file, false, 100, 'a');
    ExpectFrame(file, true, 200, 'b');
    // Also once the stream has ended and is failed.
    ASSERT_EQ(Call(file, true).endOfStream, 1);
    // Seeking does nothing on a failed stream, so this passes only if the reader clears the state
    // before it rewinds.
    ExpectFrame(file, false, 100, 'a');
    ExpectFrame(file, true, 200, 'b');
}

// Each runtime mangles std::ifstream in its own way (libc++ in its inline
// namespace).
#if defined(_LIBCPP_VERSION)
constexpr char GET_FRAME_INFO_SYMBOL[] =
    "_ZN6Vendor6Taluvo22StreamFileHeaderParser12GetFrameInfoERNSt3__114basic_"
    "ifstreamIcNS2_11char_traitsIcEEEERhRiS9_b";
constexpr char DECODE_IVF_FILE_HEADER_SYMBOL[] =
    "_ZN6Vendor6Taluvo22StreamFileHeaderParser19DecodeIvfFileHeaderERNSt3__114basic_"
    "ifstreamIcNS2_11char_traitsIcEEEE";
#else
// S8_ here and S9_ in the libc++ name both repeat the int32_t reference; the inline namespace
// takes up one more substitution number there.
constexpr char GET_FRAME_INFO_SYMBOL[] =
    "_ZN6Vendor6Taluvo22StreamFileHeaderParser12GetFrameInfoERSt14basic_"
    "ifstreamIcSt11char_traitsIcEERhRiS8_b";
// This name is expected to be absent, and a stale one would be absent too, so a change to the
// method's signature has to be carried over here by hand.
constexpr char DECODE_IVF_FILE_HEADER_SYMBOL[] =
    "_ZN6Vendor6Taluvo22StreamFileHeaderParser19DecodeIvfFileHeaderERSt14basic_"
    "ifstreamIcSt11char_traitsIcEE";
#endif

TEST(StreamFileHeaderParserSymbolsTest, OnlyGetFrameInfoIsExported) {
    // Finding this symbol also shows that the mangling above fits the runtime in use, which the
    // null result below cannot show.
    EXPECT_NE(dlsym(RTLD_DEFAULT, GET_FRAME_INFO_SYMBOL), nullptr);
    EXPECT_EQ(dlsym(RTLD_DEFAULT, DECODE_IVF_FILE_HEADER_SYMBOL), nullptr);
}

}  // namespace
