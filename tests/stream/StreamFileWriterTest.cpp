/*
 * Checks StreamFileWriter from outside: its return values, the bytes of the file it leaves and the
 * one error line that a refusal or failure logs. Tests write generated frames, close the writer
 * and compare the file with one built separately by IvfBytes; some also read it back through the
 * library's parser or ffprobe. Faults come from the system itself: /dev/full, a closed descriptor,
 * a file size limit, a FIFO without a reader. Recorded log lines add up until cleared, so a test
 * clears them before the call it judges.
 */
#include "StreamFileWriter.h"

#include <dirent.h>
#include <fcntl.h>
#include <hilog/log.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "IvfTestFile.h"
#include "RecordingLog.h"
#include "StreamFileHeaderParser.h"

using namespace Vendor::Taluvo;
using TaluvoTest::IvfBytes;
using TaluvoTest::IvfHeaderFields;
using TaluvoTest::ReadWholeFile;
using TaluvoTest::TempFile;

namespace {

constexpr const char *SOURCE = "src/stream/StreamFileWriter.cpp";
// These formats repeat the writer's source text, privacy flags included, because ExpectOneLine
// both searches the source for them and compares them with the recorded format. Changing a message
// in the writer means changing it here too.
constexpr const char *NOT_OPEN = "cannot write a frame: the writer is not open";
constexpr const char *CLOSE_NOT_OPEN = "cannot close: the writer is not open";
constexpr const char *ALREADY_OPEN = "cannot open %{public}s: the writer is open, Close it first";
constexpr const char *CANNOT_CREATE = "cannot create %{public}s: errno %{public}d";
constexpr const char *CANNOT_WRITE_HEADER = "cannot write the file header of %{public}s: errno %{public}d";
constexpr const char *SIZE_REFUSED = "frame size %{public}u refused: readers end the stream at it";
constexpr const char *FAILED_EARLIER = "frame refused: a write failed earlier";
constexpr const char *WRITE_ERROR =
    "write error %{public}d: the file keeps its header and %{public}u whole frames";
constexpr const char *COUNT_NOT_WRITTEN = "cannot write the frame count into the header: errno %{public}d";
constexpr const char *CLOSED_AFTER_FAILURE =
    "closed with the %{public}u frames that reached the file before a write failed";
constexpr const char *CHECK = "%{public}s:%{public}d check(%{public}s) error";
// Larger than the writer's buffer, so written straight from the caller's memory.
constexpr uint32_t LARGE_FRAME = 300000;

// The payload size is not kept separately; Write and ExpectedFile both take it from the string.
struct Frame {
    std::string payload;
    uint64_t timestamp;
};

// Payload bytes that differ from frame to frame.
std::string Payload(uint32_t size, uint32_t seed) {
    // The standard fixes the output of mt19937, so the same size and seed give the same bytes on
    // every run and a failure can be repeated.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char &byte : bytes) {
        byte = static_cast<char>(random());
    }
    return bytes;
}

// Must agree with the arguments in OpenAsFields; if only one of the two changes, the comparisons
// with ExpectedFile fail. Version and header length keep their defaults, 0 and 32.
IvfHeaderFields Fields(uint32_t frameCount) {
    IvfHeaderFields fields;
    fields.fourcc = "AV01";
    fields.width = 640;
    fields.height = 360;
    fields.timeBaseRate = 90000;
    fields.timeBaseScale = 1;
    fields.frameCount = frameCount;
    return fields;
}

// Passes no frame count, so the header holds 0 until Close stores the real one.
int32_t OpenAsFields(StreamFileWriter &writer, const std::string &path) {
    return writer.Open(path.c_str(), "AV01", 640, 360, 90000, 1);
}

int32_t Write(StreamFileWriter &writer, const Frame &frame) {
    return writer.WriteFrame(reinterpret_cast<const uint8_t *>(frame.payload.data()),
                             static_cast<uint32_t>(frame.payload.size()), frame.timestamp);
}

// The file a writer must leave: the header claiming frameCount, then frames.
std::string ExpectedFile(uint32_t frameCount, const std::vector<Frame> &frames) {
    // The count is a parameter of its own because it can differ from the number of frames: after a
    // failure that also blocks the header, the file has two frames and a count of 0.
    IvfBytes bytes;
    bytes.FileHeader(Fields(frameCount));
    for (const Frame &frame : frames) {
        bytes.FrameHeader(static_cast<uint32_t>(frame.payload.size()), frame.timestamp).Append(frame.payload);
    }
    return bytes.Bytes();
}

uint64_t LoadLittleEndianAt(const std::string &bytes, size_t offset, size_t count) {
    uint64_t value = 0;
    // Goes from the last byte to the first, so the most significant one is shifted furthest. For
    // the width 640, stored as 80 02, value becomes 0x02 and then 0x0280.
    for (size_t i = count; i > 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[offset + i - 1]);
    }
    return value;
}

// The frames of a file as the library's reader delivers them, with the
// timestamp of each frame header read beside it.
std::vector<Frame> ReadBack(const std::string &path) {
    // The file is read twice: whole, to pick out the timestamps, which GetFrameInfo does not
    // return, and as a stream for the parser.
    const std::string bytes = ReadWholeFile(path);
    std::ifstream file(path, std::ios::binary);
    std::vector<Frame> frames;
    // headerParsed is false for the first call alone, when the 32-byte file header still lies
    // ahead of the first frame.
    for (bool headerParsed = false;; headerParsed = true) {
        uint8_t endOfStream = 0;
        int32_t frameReady = 0;
        int32_t frameLength = 0;
        EXPECT_EQ(
            StreamFileHeaderParser::GetFrameInfo(file, endOfStream, frameReady, frameLength, headerParsed),
            0);
        if (endOfStream != 0 || frameReady == 0) {
            return frames;
        }
        // The parser leaves the stream at the start of the payload, so the 12-byte frame header
        // lies just behind it. For the first frame the position is 44, the header is at 32 and the
        // timestamp, after the 4-byte size, at 36.
        const auto headerAt = static_cast<size_t>(file.tellg()) - 12;
        Frame frame{std::string(static_cast<size_t>(frameLength), '\0'),
                    LoadLittleEndianAt(bytes, headerAt + 4, 8)};
        // Also moves the stream to the next frame header, where the next GetFrameInfo call has to
        // start.
        file.read(frame.payload.data(), frameLength);
        frames.push_back(frame);
    }
}

// The descriptor of this process that has path open.
int DescriptorOf(const std::string &path) {
    // The links in /proc/self/fd name resolved paths, so a temporary directory reached through a
    // symbolic link would not match without this.
    const std::string wanted = std::filesystem::canonical(path).string();
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // With an error_code a link that cannot be read gives an empty path, which matches
        // nothing, instead of an exception that ends the search.
        if (std::filesystem::read_symlink(entry.path(), error).string() == wanted) {
            return std::stoi(entry.path().filename().string());
        }
    }
    return -1;
}

// The frame sizes of a dump: tiny, typical, about a buffer's worth of small
// ones, and large frames written straight through.
std::vector<Frame> SampleFrames() {
    std::vector<Frame> frames;
    uint32_t seed = 1;
    for (uint32_t size : {1u, 200u, 16384u, LARGE_FRAME, 7u}) {
        frames.push_back({Payload(size, seed), uint64_t{seed} * 3000});
        ++seed;
    }
    for (int i = 0; i < 1500; ++i) {
        // Sizes run from 200 to 249 with the seed: seed 6 gives 206 bytes and timestamp 18000.
        // Changing sizes keep the frame boundaries from falling at regular offsets.
        frames.push_back({Payload(200 + seed % 50, seed), uint64_t{seed} * 3000});
        ++seed;
    }
    // The largest timestamp fills all eight bytes of its field, and the 0 after it shows that the
    // writer accepts timestamps that go backwards.
    frames.push_back({Payload(LARGE_FRAME, seed), UINT64_MAX});
    frames.push_back({Payload(300, seed + 1), 0});
    return frames;
}

class StreamFileWriterTest : public TaluvoTest::RecordingLogTest {
protected:
    // One error line of the writer, with the message format as written in the
    // source and the message as formatted.
    // sourceText finds the line of the macro (the format itself by default).
    void ExpectOneLine(const char *format, const std::string &text, const char *function,
                       const char *sourceText = nullptr) {
        // Counts everything recorded since the last clear, so two refusals in one test need a
        // clear between them. A failed ASSERT here leaves only this helper; the calling test goes
        // on.
        const auto logs = Logs();
        ASSERT_EQ(logs.size(), 1u);
        // The expected line number is looked up in the writer's source, so moving a log call does
        // not break the tests, while rewording it or moving it to another method does.
        const int line = TaluvoTest::SourceLine(SOURCE, sourceText != nullptr ? sourceText : format,
                                                "StreamFileWriter::" + std::string(function) + "(");
        ASSERT_NE(line, 0) << format;
        EXPECT_EQ(logs[0].type, LOG_CORE);
        EXPECT_EQ(logs[0].level, LOG_ERROR);
        EXPECT_EQ(logs[0].domain, 0xD002B90u);
        EXPECT_EQ(logs[0].tag, "StreamFileWriter");
        EXPECT_EQ(logs[0].format, TaluvoTest::LogFormat(format));
        EXPECT_EQ(logs[0].function, function);
        EXPECT_EQ(logs[0].line, line);
        // Compares pointers, not text, so it holds only when the caller passes CHECK itself. A
        // check's message begins with the file name and line, which the other messages lack.
        const std::string where = format == CHECK ? "StreamFileWriter.cpp:" + std::to_string(line) + " " : "";
        EXPECT_EQ(logs[0].message,
                  "VIDEO:[" + std::string(function) + "]:[" + std::to_string(line) + "] " + where + text);
    }
};

TEST_F(StreamFileWriterTest, WritesWhatTheReaderReadsBackFieldByField) {
    TempFile file("");
    const std::vector<Frame> frames = SampleFrames();
    StreamFileWriter writer;
    ASSERT_EQ(OpenAsFields(writer, file.Path()), 0);
    for (const Frame &frame : frames) {
        ASSERT_EQ(Write(writer, frame), 0);
    }
    // Close has to come before the file is read: small frames may still be held in memory, and the
    // frame count is stored in the header only now.
    ASSERT_EQ(writer.Close(), 0);
    EXPECT_TRUE(Logs().empty());

    // The header is checked at fixed offsets, without IvfBytes, so a mistake in the layout that
    // ExpectedFile builds could not hide the same mistake in the writer.
    const std::string bytes = ReadWholeFile(file.Path());
    ASSERT_GE(bytes.size(), 32u);
    EXPECT_EQ(bytes.substr(0, 4), "DKIF");
    EXPECT_EQ(LoadLittleEndianAt(bytes, 4, 2), 0u);       // version
    EXPECT_EQ(LoadLittleEndianAt(bytes, 6, 2), 32u);      // header size
    EXPECT_EQ(bytes.substr(8, 4), "AV01");                // FourCC
    EXPECT_EQ(LoadLittleEndianAt(bytes, 12, 2), 640u);    // width
    EXPECT_EQ(LoadLittleEndianAt(bytes, 14, 2), 360u);    // height
    EXPECT_EQ(LoadLittleEndianAt(bytes, 16, 4), 90000u);  // time base denominator
    EXPECT_EQ(LoadLittleEndianAt(bytes, 20, 4), 1u);      // time base numerator
    EXPECT_EQ(LoadLittleEndianAt(bytes, 24, 4), frames.size());
    EXPECT_EQ(LoadLittleEndianAt(bytes, 28, 4), 0u);  // reserved

    const std::vector<Frame> read = ReadBack(file.Path());
    ASSERT_EQ(read.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read[i].timestamp, frames[i].timestamp);
        EXPECT_EQ(read[i].payload.size(), frames[i].payload.size());
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing up to 300000 bytes of
        // payload; the index from SCOPED_TRACE and the size check above tell which frame differs.
        EXPECT_TRUE(read[i].payload == frames[i].payload);
    }
    EXPECT_TRUE(bytes == ExpectedFile(static_cast<uint32_t>(frames.size()), frames));
}

TEST_F(StreamFileWriterTest, DestructorClosesAnOpenWriterAndOpenTruncates) {
    // Far longer than the new stream of 32 + 22 + 32 = 86 bytes, so old bytes would remain at the
    // end if Open did not truncate.
    TempFile file(std::string(100000, 'x'));
    const std::vector<Frame> frames = {{Payload(10, 1), 5}, {Payload(20, 2), 6}};
    {
        // Goes out of scope without a Close, so the destructor has to write the held frames and
        // the count of 2.
        StreamFileWriter writer;
        ASSERT_EQ(OpenAsFields(writer, file.Path()), 0);
        for (const Frame &frame : frames) {
            ASSERT_EQ(Write(writer, frame), 0);
        }
    }
    EXPECT_TRUE(Logs().empty());
    EXPECT_TRUE(ReadWholeFile(file.Path()) == ExpectedFile(2, frames));
}

// The state a refused call meets.
enum class Before {
    NEVER_OPENED,
    OPEN,    // two frames written
    CLOSED,  // two frames written, then closed
};

// One refused call: the state the writer is brought to, the call itself, and the log line it must
// give. Both call and text receive the directory because it is made afresh for each case and known
// only at run time.
struct RefusedCase {
    const char *name;
    Before before;
    std::function<int32_t(StreamFileWriter &, const std::string &directory)> call;
    const char *function;
    const char *format;
    std::function<std::string(const std::string &directory)> text;
    const char *sourceText = nullptr;  // for a check: the macro's text
};

std::string Fixed(const char *text) {
    return text;
}

TEST_F(StreamFileWriterTest, RefusesCallsOutOfOrderAndBadArgumentsWithOneLineKeepingTheStream) {
    // Only 16 bytes stand behind the 2^31-byte case below, so the writer must refuse the size
    // before it reads any payload.
    static const uint8_t PAYLOAD[16] = {};
    const std::vector<Frame> before = {{Payload(100, 1), 1}, {Payload(LARGE_FRAME, 2), 2}};
    const Frame frame{Payload(50, 3), 3};
    auto writeFrame = [&frame](StreamFileWriter &writer, const std::string &) {
        return Write(writer, frame);
    };
    auto close = [](StreamFileWriter &writer, const std::string &) { return writer.Close(); };
    const RefusedCase cases[] = {
        {"WriteFrame before Open", Before::NEVER_OPENED, writeFrame, "WriteFrame", NOT_OPEN,
         [](const std::string &) { return Fixed(NOT_OPEN); }},
        {"WriteFrame after Close", Before::CLOSED, writeFrame, "WriteFrame", NOT_OPEN,
         [](const std::string &) { return Fixed(NOT_OPEN); }},
        {"Close before Open", Before::NEVER_OPENED, close, "Close", CLOSE_NOT_OPEN,
         [](const std::string &) { return Fixed(CLOSE_NOT_OPEN); }},
        {"Close twice", Before::CLOSED, close, "Close", CLOSE_NOT_OPEN,
         [](const std::string &) { return Fixed(CLOSE_NOT_OPEN); }},
        {"Open while open", Before::OPEN,
         [](StreamFileWriter &writer, const std::string &directory) {
             // A different path from the open one, so a file created before the refusal would show
             // up in the check that ends each round.
             return OpenAsFields(writer, directory + "/other.ivf");
         },
         "Open", ALREADY_OPEN,
         [](const std::string &directory) {
             return "cannot open " + directory + "/other.ivf: the writer is open, Close it first";
         }},
        {"null payload with a size", Before::OPEN,
         [](StreamFileWriter &writer, const std::string &) { return writer.WriteFrame(nullptr, 10, 4); },
         "WriteFrame", CHECK,
         [](const std::string &) { return Fixed("check(data == nullptr && size > 0) error"); },
         "CHECK_RETURN_VAL(data == nullptr"},
        {"null payload of 0 bytes", Before::OPEN,
         [](StreamFileWriter &writer, const std::string &) { return writer.WriteFrame(nullptr, 0, 4); },
         "WriteFrame", SIZE_REFUSED,
         [](const std::string &) { return Fixed("frame size 0 refused: readers end the stream at it"); }},
        {"frame of 0 bytes", Before::OPEN,
         [](StreamFileWriter &writer, const std::string &) { return writer.WriteFrame(PAYLOAD, 0, 4); },
         "WriteFrame", SIZE_REFUSED,
         [](const std::string &) { return Fixed("frame size 0 refused: readers end the stream at it"); }},
        {"frame of 2^31 bytes", Before::OPEN,
         [](StreamFileWriter &writer, const std::string &) {
             // 2147483648 is one more than an int32_t can hold, and the reader's frame length is
             // an int32_t.
             return writer.WriteFrame(PAYLOAD, 0x80000000u, 4);
         },
         "WriteFrame", SIZE_REFUSED,
         [](const std::string &) {
             return Fixed("frame size 2147483648 refused: readers end the stream at it");
         }},
        {"null path", Before::NEVER_OPENED,
         [](StreamFileWriter &writer, const std::string &) {
             return writer.Open(nullptr, "AV01", 1, 1, 1, 1);
         },
         "Open", CHECK, [](const std::string &) { return Fixed("check((path) == nullptr) error"); },
         "CHECK_NULL_RETURN_VAL(path"},
        {"null FourCC", Before::NEVER_OPENED,
         [](StreamFileWriter &writer, const std::string &directory) {
             return writer.Open((directory + "/x.ivf").c_str(), nullptr, 1, 1, 1, 1);
         },
         "Open", CHECK, [](const std::string &) { return Fixed("check((fourcc) == nullptr) error"); },
         "CHECK_NULL_RETURN_VAL(fourcc"},
        {"directory missing", Before::NEVER_OPENED,
         [](StreamFileWriter &writer, const std::string &directory) {
             return OpenAsFields(writer, directory + "/missing/x.ivf");
         },
         "Open", CANNOT_CREATE,
         [](const std::string &directory) {
             return "cannot create " + directory + "/missing/x.ivf: errno " + std::to_string(ENOENT);
         }},
        {"full disk", Before::NEVER_OPENED,
         [](StreamFileWriter &writer, const std::string &) { return OpenAsFields(writer, "/dev/full"); },
         "Open", CANNOT_WRITE_HEADER,
         [](const std::string &) {
             // /dev/full can be opened but fails each write with ENOSPC, so the error arises at
             // the header and not at creation. It also shows that Open writes the header at once
             // and does not hold it back.
             return "cannot write the file header of /dev/full: errno " + std::to_string(ENOSPC);
         }},
    };
    for (const RefusedCase &c : cases) {
        SCOPED_TRACE(c.name);
        TempFile file("");
        StreamFileWriter writer;
        if (c.before != Before::NEVER_OPENED) {
            ASSERT_EQ(OpenAsFields(writer, file.Path()), 0);
            for (const Frame &written : before) {
                ASSERT_EQ(Write(writer, written), 0);
            }
        }
        if (c.before == Before::CLOSED) {
            ASSERT_EQ(writer.Close(), 0);
        }
        // Drops whatever the preparation logged, so that the single line expected next can come
        // only from the refused call.
        TaluvoTest::ClearRecordedLogs();
        EXPECT_EQ(c.call(writer, file.Directory()), -1);
        ExpectOneLine(c.format, c.text(file.Directory()), c.function, c.sourceText);
        if (c.before == Before::OPEN) {
            // Still open and usable.
            EXPECT_EQ(Write(writer, frame), 0);
            // The file must end up with three frames and a count of 3, which proves that the
            // refused call added no bytes, lost no held ones and did not mark the writer as
            // failed.
            EXPECT_EQ(writer.Close(), 0);
            std::vector<Frame> all = before;
            all.push_back(frame);
            EXPECT_TRUE(ReadWholeFile(file.Path()) == ExpectedFile(3, all));
        }
        // A refused call on a closed writer must leave the finished file as it was, with both
        // frames and a count of 2.
        if (c.before == Before::CLOSED) {
            EXPECT_TRUE(ReadWholeFile(file.Path()) == ExpectedFile(2, before));
        }
        EXPECT_FALSE(std::filesystem::exists(file.Directory() + "/other.ivf"));
    }
}

// A FIFO is written only when it has a reader: Open does not wait for one.
TEST_F(StreamFileWriterTest, FifoIsWrittenWithAReaderAndRefusedAtOnceWithout) {
    TempFile directory("");
    const std::string fifo = directory.Directory() + "/fifo.ivf";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    StreamFileWriter writer;
    // Cleared so that a stale value cannot pass for the one Open leaves. The writer logs before it
    // returns, and errno has to survive that.
    errno = 0;
    EXPECT_EQ(OpenAsFields(writer, fifo), -1);
    // Opening a FIFO for writing without blocking fails with ENXIO when nobody has it open for
    // reading; a blocking open would hang the test here.
    EXPECT_EQ(errno, ENXIO);
    ExpectOneLine(CANNOT_CREATE, "cannot create " + fifo + ": errno " + std::to_string(ENXIO), "Open");
    // The failed Open must not remove a FIFO that it did not create.
    EXPECT_TRUE(std::filesystem::exists(fifo));

    // Non-blocking, since a plain open for reading would wait for a writer. It stays open over
    // both rounds, so each Open finds a reader.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const Frame frame{Payload(100, 1), 1};
    // A FIFO cannot seek back to the count: the header carries the count
    // given at Open (0 without one), and Close succeeds once every frame
    // went through.
    for (const uint32_t count : {0u, 1u}) {
        SCOPED_TRACE(count);
        TaluvoTest::ClearRecordedLogs();
        ASSERT_EQ(count == 0 ? OpenAsFields(writer, fifo)
                             : writer.Open(fifo.c_str(), "AV01", 640, 360, 90000, 1, count),
                  0);
        ASSERT_EQ(Write(writer, frame), 0);
        EXPECT_EQ(writer.Close(), 0);
        EXPECT_TRUE(Logs().empty());
        std::string got(1024, '\0');
        // A single read is enough: Close has returned, so all 32 + 12 + 100 = 144 bytes are
        // already in the pipe.
        const ssize_t read = ::read(reader, got.data(), got.size());
        ASSERT_GT(read, 0);
        got.resize(static_cast<size_t>(read));
        EXPECT_TRUE(got == ExpectedFile(count, {frame}));
    }
    close(reader);
}

// The count given at Open stands in the header until Close stores the true
// one over it.
TEST_F(StreamFileWriterTest, CountGivenAtOpenIsInTheHeaderUntilClose) {
    TempFile file("");
    const Frame frame{Payload(100, 1), 1};
    StreamFileWriter writer;
    ASSERT_EQ(writer.Open(file.Path().c_str(), "AV01", 640, 360, 90000, 1, 7), 0);
    ASSERT_EQ(Write(writer, frame), 0);
    // Read while the writer is still open. Only the count at offset 24 is compared, because the
    // small frame may still be held in memory.
    EXPECT_EQ(LoadLittleEndianAt(ReadWholeFile(file.Path()), 24, 4), 7u);
    ASSERT_EQ(writer.Close(), 0);
    EXPECT_TRUE(ReadWholeFile(file.Path()) == ExpectedFile(1, {frame}));
}

// Open through symbolic links: a link to a missing file gets its target
// created (relative to the link's directory), as a plain open would; every
// case returns.
TEST_F(StreamFileWriterTest, SymbolicLinksAreFollowedAndAMissingTargetIsCreated) {
    const Frame frame{Payload(100, 1), 1};
    const struct {
        const char *name;
        std::vector<std::pair<std::string, std::string>> links;  // link, its target
        std::string opened;                                      // the link opened
        int error;                                               // 0: written
        std::string written;                                     // the file that holds the stream
    } cases[] = {
        {"dangling link, relative", {{"dump.ivf", "target.ivf"}}, "dump.ivf", 0, "target.ivf"},
        {"dangling link, absolute", {{"dump.ivf", "DIR/target.ivf"}}, "dump.ivf", 0, "target.ivf"},
        {"chain of dangling links",
         {{"dump.ivf", "next.ivf"}, {"next.ivf", "sub/../target.ivf"}},
         "dump.ivf",
         0,
         "target.ivf"},
        {"link to an existing file", {{"dump.ivf", "existing.ivf"}}, "dump.ivf", 0, "existing.ivf"},
        {"link into a missing directory", {{"dump.ivf", "missing/target.ivf"}}, "dump.ivf", ENOENT, ""},
        {"links in a loop", {{"dump.ivf", "other.ivf"}, {"other.ivf", "dump.ivf"}}, "dump.ivf", ELOOP, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempFile existing("old bytes", "existing.ivf");
        const std::string directory = existing.Directory();
        // The path "sub/../target.ivf" resolves only if sub exists, even though the target lies
        // outside it.
        ASSERT_EQ(mkdir((directory + "/sub").c_str(), 0700), 0);
        for (const auto &[link, target] : c.links) {
            // DIR stands for the directory of this round, unknown when the table is written.
            // Dropping three characters keeps the slash, so "DIR/target.ivf" becomes the directory
            // followed by "/target.ivf". Other targets stay relative to the link.
            const std::string to = target.rfind("DIR/", 0) == 0 ? directory + target.substr(3) : target;
            ASSERT_EQ(symlink(to.c_str(), (directory + "/" + link).c_str()), 0);
        }
        StreamFileWriter writer;
        errno = 0;
        const int32_t opened = OpenAsFields(writer, directory + "/" + c.opened);
        EXPECT_EQ(opened, c.error == 0 ? 0 : -1);
        if (opened == 0) {
            ASSERT_EQ(Write(writer, frame), 0);
            ASSERT_EQ(writer.Close(), 0);
            EXPECT_TRUE(ReadWholeFile(directory + "/" + c.written) == ExpectedFile(1, {frame}));
        } else {
            EXPECT_EQ(errno, c.error);
            ExpectOneLine(
                CANNOT_CREATE,
                "cannot create " + directory + "/" + c.opened + ": errno " + std::to_string(c.error), "Open");
        }
        // Cleared at the end of each round because a failing case expects exactly one recorded
        // line.
        TaluvoTest::ClearRecordedLogs();
    }
}

// Two frames reach the file (the large one written at once), a small one is
// held; then the descriptor under the writer is replaced.
class WriterUnderFault : public StreamFileWriterTest {
protected:
    void SetUp() override {
        StreamFileWriterTest::SetUp();
        ASSERT_EQ(OpenAsFields(mWriter, mFile.Path()), 0);
        ASSERT_EQ(Write(mWriter, mInFile[0]), 0);
        ASSERT_EQ(Write(mWriter, mInFile[1]), 0);
        // At 50 bytes this frame stays in the writer's memory, so it is the one lost when the
        // descriptor fails; the messages below count 2 whole frames, not 3.
        ASSERT_EQ(Write(mWriter, mHeld), 0);
        // Looks up the number the writer itself uses, so that a test can replace or close the file
        // beneath it. This has to follow Open and come before any fault.
        mFd = DescriptorOf(mFile.Path());
        ASSERT_GE(mFd, 0);
    }

    // What a failed write leaves: the header, with the count when Close
    // could write it, and the frames that were in the file.
    void ExpectFileKept(uint32_t countInHeader) {
        EXPECT_TRUE(ReadWholeFile(mFile.Path()) == ExpectedFile(countInHeader, mInFile));
        // The parser has to deliver both frames although the count in the header is 0 in the tests
        // that call this: it goes by the frame headers.
        const std::vector<Frame> read = ReadBack(mFile.Path());
        ASSERT_EQ(read.size(), 2u);
        EXPECT_TRUE(read[1].payload == mInFile[1].payload);
    }

    // Declared before the writer and therefore destroyed after it, so the directory still exists
    // when the writer's destructor runs.
    TempFile mFile{""};
    StreamFileWriter mWriter;
    const std::vector<Frame> mInFile = {{Payload(100, 1), 1}, {Payload(LARGE_FRAME, 2), 2}};
    const Frame mHeld{Payload(50, 3), 3};
    int mFd = -1;
};

TEST_F(WriterUnderFault, FullDiskFailsTheWriteAndTheFileKeepsItsWholeFrames) {
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    // The writer's descriptor number now leads to /dev/full, so nothing it writes from here on
    // reaches the real file.
    ASSERT_EQ(dup2(full, mFd), mFd);
    close(full);
    TaluvoTest::ClearRecordedLogs();

    // A large frame is written at once, so the error shows in WriteFrame; a small one would be
    // held and fail only later.
    EXPECT_EQ(Write(mWriter, {Payload(LARGE_FRAME, 4), 4}), -1);
    ExpectOneLine(WRITE_ERROR,
                  "write error " + std::to_string(ENOSPC) + ": the file keeps its header and 2 whole frames",
                  "KeepWholeFrames");
    TaluvoTest::ClearRecordedLogs();
    // Small enough to be held without touching the disk, yet refused: after a failed write no more
    // frames are accepted.
    EXPECT_EQ(Write(mWriter, mHeld), -1);
    ExpectOneLine(FAILED_EARLIER, FAILED_EARLIER, "WriteFrame");
    TaluvoTest::ClearRecordedLogs();
    // The count cannot reach the header either.
    EXPECT_EQ(mWriter.Close(), -1);
    ExpectOneLine(COUNT_NOT_WRITTEN,
                  "cannot write the frame count into the header: errno " + std::to_string(ENOSPC), "Close");
    // The count stays at the 0 written by Open, because the update in Close went to /dev/full too.
    ExpectFileKept(0);
}

TEST_F(WriterUnderFault, ClosedDescriptorFailsTheWriteAndCloseStillCloses) {
    ASSERT_EQ(close(mFd), 0);
    TaluvoTest::ClearRecordedLogs();

    // Nothing has failed so far, as the writer has not used its descriptor since it was closed.
    // Close is the first to do so, when it writes the held frame, and gets EBADF.
    EXPECT_EQ(mWriter.Close(), -1);
    ExpectOneLine(WRITE_ERROR,
                  "write error " + std::to_string(EBADF) + ": the file keeps its header and 2 whole frames",
                  "KeepWholeFrames");
    TaluvoTest::ClearRecordedLogs();
    // The first Close returned -1 but still left the writer closed, so this one is refused as not
    // open and does not repeat the write error.
    EXPECT_EQ(mWriter.Close(), -1);
    ExpectOneLine(CLOSE_NOT_OPEN, CLOSE_NOT_OPEN, "Close");
    ExpectFileKept(0);

    // The writer opens again afresh.
    TempFile next("");
    TaluvoTest::ClearRecordedLogs();
    // The same object is reused, so Open has to reset the failed state and drop the frame held
    // from the first stream; otherwise the file would not hold exactly one frame.
    ASSERT_EQ(OpenAsFields(mWriter, next.Path()), 0);
    ASSERT_EQ(Write(mWriter, mHeld), 0);
    ASSERT_EQ(mWriter.Close(), 0);
    EXPECT_TRUE(Logs().empty());
    EXPECT_TRUE(ReadWholeFile(next.Path()) == ExpectedFile(1, {mHeld}));
}

// A file size limit: writes stop part way through a buffer of frames, as on
// a disk that fills up.
class FileSizeLimit {
public:
    // The signal is ignored before the limit is set, because SIGXFSZ by default ends the process;
    // once ignored, a write past the limit fails with EFBIG. The limit covers the whole process,
    // so keep the object's scope tight around the writer calls.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &mSaved);
        mSavedHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = mSaved;
        // Only the soft limit changes. The hard limit stays as saved, and without that an ordinary
        // user could not raise the soft one again in the destructor.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &mSaved);
        signal(SIGXFSZ, mSavedHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit mSaved{};
    void (*mSavedHandler)(int) = SIG_DFL;
};

TEST_F(StreamFileWriterTest, WriteStoppedPartWayCutsTheFileBackToItsWholeFrames) {
    TempFile file("");
    std::vector<Frame> frames;
    for (uint32_t i = 0; i < 10; ++i) {
        frames.push_back({Payload(1000, i), i});
    }
    // Each frame takes 12 + 1000 bytes, so the header and three frames end at 3068. The limit of
    // 3568 falls 500 bytes into the fourth, and that piece has to be cut off again.
    const std::vector<Frame> whole(frames.begin(), frames.begin() + 3);
    StreamFileWriter writer;
    {
        // Room for the header, three frames and half of the fourth.
        FileSizeLimit limit(32 + 3 * 1012 + 500);
        ASSERT_EQ(OpenAsFields(writer, file.Path()), 0);
        for (const Frame &frame : frames) {
            ASSERT_EQ(Write(writer, frame), 0);  // all held
        }
        // The frames first reach the file here, so this is where the limit is met. Close returns
        // -1 even though the file it leaves is well formed.
        EXPECT_EQ(writer.Close(), -1);
    }
    ExpectOneLine(WRITE_ERROR,
                  "write error " + std::to_string(EFBIG) + ": the file keeps its header and 3 whole frames",
                  "KeepWholeFrames");
    // The header says 3, not 0 or 10: the count field lies below the limit, so Close could still
    // store the number of frames that were kept.
    EXPECT_TRUE(ReadWholeFile(file.Path()) == ExpectedFile(3, whole));
}

TEST_F(StreamFileWriterTest, CloseAfterAFailedWriteReportsTheIncompleteStream) {
    TempFile file("");
    StreamFileWriter writer;
    const Frame large{Payload(LARGE_FRAME, 1), 1};
    const Frame small{Payload(10, 2), 2};
    {
        // The 32-byte header fits, so Open succeeds, and the large frame stops after 100 of its
        // bytes.
        FileSizeLimit limit(32 + 100);
        ASSERT_EQ(OpenAsFields(writer, file.Path()), 0);
        errno = 0;
        EXPECT_EQ(Write(writer, large), -1);
        // errno must still be that of the failed write, although the writer has cut the file back
        // and logged in between.
        EXPECT_EQ(errno, EFBIG);
    }
    TaluvoTest::ClearRecordedLogs();
    // The limit is already lifted and this write could succeed; it is refused because the failure
    // lasts until the writer is closed.
    EXPECT_EQ(Write(writer, small), -1);
    ExpectOneLine(FAILED_EARLIER, FAILED_EARLIER, "WriteFrame");
    TaluvoTest::ClearRecordedLogs();
    // The count can be stored this time, but Close still returns -1, so a caller who checks only
    // Close learns that frames were lost.
    EXPECT_EQ(writer.Close(), -1);
    ExpectOneLine(CLOSED_AFTER_FAILURE,
                  "closed with the 0 frames that reached the file before a write failed", "Close");
    // The 100 bytes of the broken frame are gone and the bare header remains.
    EXPECT_TRUE(ReadWholeFile(file.Path()) == ExpectedFile(0, {}));
}

// An Open whose header cannot be written removes the file when it created
// it, and leaves alone what was there before.
TEST_F(StreamFileWriterTest, FailedOpenLeavesNoFileItCreated) {
    TempFile existing("old bytes");
    const std::string created = existing.Directory() + "/new.ivf";
    const struct {
        const char *name;
        std::string path;
        int error;
        bool remains;
    } cases[] = {
        {"file created by Open", created, EFBIG, false},
        {"file created through a dangling link", existing.Directory() + "/link.ivf", EFBIG, false},
        {"file that was there", existing.Path(), EFBIG, true},
        {"device", "/dev/full", ENOSPC, true},
    };
    // The target is relative, so Open would create linked.ivf beside the link.
    ASSERT_EQ(symlink("linked.ivf", (existing.Directory() + "/link.ivf").c_str()), 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StreamFileWriter writer;
        errno = 0;
        {
            // Less than the 32-byte header, so Open can create the file but not finish the header.
            // The limit applies to regular files only, which is why /dev/full gives ENOSPC
            // instead.
            FileSizeLimit limit(10);
            EXPECT_EQ(OpenAsFields(writer, c.path), -1);
        }
        EXPECT_EQ(errno, c.error);
        // exists follows links, so for the link case this asks about its target and not about the
        // link.
        EXPECT_EQ(std::filesystem::exists(c.path), c.remains);
    }
    // Asks for the target by its own name: had Open removed the link and left the target, the
    // check in the loop would have passed all the same.
    EXPECT_FALSE(std::filesystem::exists(existing.Directory() + "/linked.ivf"));
}

// FFmpeg's IVF demuxer reads the same frames: sizes, timestamps, picture size
// and time base.
TEST(StreamFileWriterFfprobeTest, FfprobeReadsTheSameFrames) {
    if (std::string(TALUVO_FFPROBE).empty()) {
        GTEST_SKIP() << "ffprobe was not found when the build was configured (Debian package ffmpeg)";
    }
    TempFile file("");
    std::vector<Frame> frames = SampleFrames();
    // Drops the last two sample frames, whose timestamps UINT64_MAX and 0 do not rise. Those left
    // run from 3000 to 120000, and the frame added next, at 2^40, needs more than 32 bits.
    frames.resize(40);
    frames.push_back({Payload(LARGE_FRAME, 99), uint64_t{1} << 40});
    StreamFileWriter writer;
    ASSERT_EQ(writer.Open(file.Path().c_str(), "VP90", 1280, 720, 30, 1), 0);
    std::string expected;
    for (const Frame &frame : frames) {
        ASSERT_EQ(Write(writer, frame), 0);
        // One line per packet, timestamp and then size, so the first is "3000,1".
        expected += std::to_string(frame.timestamp) + "," + std::to_string(frame.payload.size()) + "\n";
    }
    ASSERT_EQ(writer.Close(), 0);
    // ffprobe lists the stream after the packets. Open was given the rate 30 and then the scale 1,
    // while the time base reads scale over rate, hence 1/30.
    expected += "1280,720,1/30\n";
    // With p=0 the CSV lines carry no section names, so the output can be compared with the
    // expected text as a whole.
    const TaluvoTest::ProgramRun probe = TaluvoTest::RunProgram(
        {TALUVO_FFPROBE, "-v", "error", "-show_entries", "packet=pts,size:stream=width,height,time_base",
         "-of", "csv=p=0", file.Path()},
        file.Directory());
    EXPECT_EQ(probe.exitStatus, 0) << probe.err;
    EXPECT_EQ(probe.out, expected);
}

}  // namespace
