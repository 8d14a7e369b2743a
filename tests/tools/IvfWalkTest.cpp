// The tool's walk over a file that grows or is cut shorter while it is walked:
// the walk covers the file as large as it was at the start, a cut ends it
// where the bytes are missing, and no remaining length is ever computed past
// the end of what is there.
#include "IvfWalk.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "IvfTestFile.h"

using TaluvoTest::IvfBytes;
using TaluvoTest::TempFile;

namespace {

// Records the frames and the outcome; changes the file once the first frame
// was reported.
class ChangingFile : public IvfInfo::IvfWalkListener {
public:
    explicit ChangingFile(std::function<void()> change) : mChange(std::move(change)) {}
    void OnHeader(const IvfInfo::IvfHeader &) override {}
    void OnFrame(const IvfInfo::IvfFrame &frame) override {
        sizes.push_back(frame.size);
        if (frame.index == 0) {
            mChange();
        }
    }
    void OnWarning(const std::string &) override {}
    void OnEnd(const IvfInfo::IvfSummary &, const IvfInfo::IvfError &end) override { error = end.message; }

    std::vector<uint32_t> sizes;
    std::string error;

private:
    std::function<void()> mChange;
};

struct ChangeCase {
    const char *name;
    std::string atStart;
    std::string appended;  // written at the end once frame 0 was reported
    size_t cutTo;          // then the file is cut to this size (0: left as it is)
    bool read;
    std::vector<uint32_t> sizes;
    std::string error;
};

TEST(IvfWalkTest, FileChangedWhileWalkedIsWalkedAsItWasAtTheStart) {
    const IvfBytes twoFrames = IvfBytes().FileHeader().Frame(100, 'a', 7).Frame(200, 'b', 9);
    const std::string more = IvfBytes().Frame(30, 'c').Frame(40, 'd').Bytes();
    const std::string frameOneTail = twoFrames.Bytes().substr(144 + 5);
    // A frame larger than the walk's stream buffer: what comes after it is
    // read only after the file was cut.
    constexpr uint32_t LARGE = 3u << 20;
    const IvfBytes withLarge = IvfBytes().FileHeader().Frame(100, 'a').Frame(LARGE, 'b').Frame(200, 'c');
    const size_t lastAt = 144 + 12 + LARGE;
    const std::string lastAtText = "frame 2 at offset " + std::to_string(lastAt);
    const ChangeCase cases[] = {
        {"grows after its last frame", twoFrames.Bytes(), more, 0, true, {100, 200}, ""},
        {"grows where it was cut in a frame header",
         IvfBytes(twoFrames).CutTo(144 + 5).Bytes(),
         frameOneTail + more,
         0,
         false,
         {100},
         "frame 1 at offset 144: header cut short by the end of the file (5 of 12 bytes)"},
        {"grows where it was cut in a payload",
         IvfBytes(twoFrames).CutTo(144 + 12 + 50).Bytes(),
         twoFrames.Bytes().substr(144 + 12 + 50) + more,
         0,
         false,
         {100},
         "frame 1 at offset 144: payload cut short by the end of the file (50 of 200 bytes)"},
        {"cut in a later frame header",
         withLarge.Bytes(),
         "",
         lastAt + 5,
         false,
         {100, LARGE},
         lastAtText + ": header cut short by the end of the file (5 of 12 bytes)"},
        {"cut before a later frame",
         withLarge.Bytes(),
         "",
         lastAt,
         false,
         {100, LARGE},
         lastAtText + ": header cut short by the end of the file (0 of 12 bytes)"},
        {"cut in a later payload",
         withLarge.Bytes(),
         "",
         144 + 12 + (2u << 20),
         false,
         {100},
         "frame 1 at offset 144: payload cut short by the end of the file (2097152 of 3145728 bytes)"},
    };
    for (const ChangeCase &c : cases) {
        SCOPED_TRACE(c.name);
        TempFile file(c.atStart);
        ChangingFile listener([&]() {
            std::ofstream(file.Path(), std::ios::binary | std::ios::app) << c.appended;
            if (c.cutTo > 0) {
                ASSERT_EQ(truncate(file.Path().c_str(), static_cast<off_t>(c.cutTo)), 0);
            }
        });
        EXPECT_EQ(IvfInfo::WalkIvfFile(file.Path(), listener, {}), c.read);
        EXPECT_EQ(listener.sizes, c.sizes);
        EXPECT_EQ(listener.error, c.error);
    }
}

// An AV1 OBU of this type with a size field and a body of size bytes that
// starts with first and is zero after it.
std::string Obu(unsigned type, uint32_t size, unsigned char first) {
    std::string obu(1, static_cast<char>((type << 3) | 0x02));
    for (uint32_t left = size;; left >>= 7) {
        obu += static_cast<char>((left & 0x7F) | (left >= 0x80 ? 0x80 : 0));
        if (left < 0x80) {
            break;
        }
    }
    std::string body(size, '\0');
    body[0] = static_cast<char>(first);
    return obu + body;
}

// Records whether each frame is a key frame and how many pictures it holds.
class KeyRecorder : public IvfInfo::IvfWalkListener {
public:
    void OnHeader(const IvfInfo::IvfHeader &) override {}
    void OnFrame(const IvfInfo::IvfFrame &frame) override {
        keys += frame.key == IvfInfo::KeyFrame::YES ? 'K' : '_';
        pictures.push_back(frame.pictures != nullptr ? frame.pictures->size() : 0);
    }
    void OnWarning(const std::string &) override {}
    void OnEnd(const IvfInfo::IvfSummary &, const IvfInfo::IvfError &end) override { error = end.message; }

    std::string keys;
    std::vector<size_t> pictures;
    std::string error;
};

TEST(IvfWalkTest, Av1KeyFramesAndPicturesAreReadWhereverTheyLieInTheTemporalUnit) {
    constexpr uint32_t MIB = 1u << 20;
    const std::string start = Obu(2, 0, 0) + Obu(1, 1, 0);  // temporal delimiter, sequence header
    constexpr unsigned char SHOWN_KEY = 0x10;
    constexpr unsigned char HIDDEN_INTER = 0x20;
    const struct {
        const char *name;
        std::string temporalUnit;
        size_t pictures;
    } cases[] = {
        {"small key frame", start + Obu(6, 10, SHOWN_KEY), 1},
        {"key frame larger than a read", start + Obu(6, MIB + MIB / 2, SHOWN_KEY), 1},
        {"key frame after a hidden frame larger than a read",
         start + Obu(6, 2 * MIB, HIDDEN_INTER) + Obu(6, 10, SHOWN_KEY), 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TaluvoTest::IvfHeaderFields fields;
        fields.fourcc = "AV01";
        const std::string bytes = IvfBytes()
                                      .FileHeader(fields)
                                      .FrameHeader(static_cast<uint32_t>(c.temporalUnit.size()))
                                      .Append(c.temporalUnit)
                                      .Bytes();
        TempFile file(bytes);
        KeyRecorder recorder;
        IvfInfo::IvfWalkOptions options;
        options.pictures = true;
        EXPECT_TRUE(IvfInfo::WalkIvfFile(file.Path(), recorder, options)) << recorder.error;
        EXPECT_EQ(recorder.keys, "K");
        EXPECT_EQ(recorder.pictures, std::vector<size_t>{c.pictures});
    }
}

}  // namespace
