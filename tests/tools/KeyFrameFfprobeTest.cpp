// The key frames the tool's walk finds equal ffprobe's packet flags on real
// multi-GOP files, written here by the encoders Debian ships (FFmpeg with
// libvpx and libaom, vpxenc with alt-ref superframes, aomenc). A case whose
// programs are not installed is skipped with the package to install.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "EncodedFile.h"
#include "IvfTestFile.h"
#include "IvfWalk.h"

using TaluvoTest::RunProgram;
using TaluvoTest::TempFile;

namespace {

// A key frame every 12 frames, 40 frames: four GOPs of a moving picture
// (on a still one, the encoders make no alt-ref frames).
constexpr int GOP = 12;
constexpr int FRAMES = 40;

struct EncoderCase {
    const char *name;
    const char *encoder;  // the program's path, empty where it is not installed
    const char *package;  // the Debian package that has it
    // The encoder's arguments after the program; IN is a Y4M file, OUT the
    // IVF file to write.
    std::vector<std::string> args;
    bool superframes;  // the file must hold VP9 superframes
};

void PrintTo(const EncoderCase &c, std::ostream *out) {
    *out << c.name;
}

const std::string G = std::to_string(GOP);

const EncoderCase CASES[] = {
    {"ffmpeg_libvpx_vp8",
     TALUVO_FFMPEG,
     "ffmpeg",
     {"-v", "error", "-i", "IN", "-c:v", "libvpx", "-g", G, "-keyint_min", G, "OUT"},
     false},
    {"ffmpeg_libvpx_vp9_alt_ref",
     TALUVO_FFMPEG,
     "ffmpeg",
     {"-v", "error", "-i", "IN", "-c:v", "libvpx-vp9", "-g", G, "-keyint_min", G, "-auto-alt-ref", "1",
      "-lag-in-frames", "10", "OUT"},
     false},
    {"ffmpeg_libaom_av1",
     TALUVO_FFMPEG,
     "ffmpeg",
     {"-v", "error", "-i", "IN", "-c:v", "libaom-av1", "-cpu-used", "8", "-g", G, "-keyint_min", G, "OUT"},
     false},
    {"vpxenc_vp9_alt_ref_superframes",
     TALUVO_VPXENC,
     "vpx-tools",
     {"-q", "--codec=vp9", "--ivf", "--auto-alt-ref=1", "--lag-in-frames=10", "--kf-min-dist=" + G,
      "--kf-max-dist=" + G, "-o", "OUT", "IN"},
     true},
    {"vpxenc_vp8_alt_ref",
     TALUVO_VPXENC,
     "vpx-tools",
     {"-q", "--codec=vp8", "--ivf", "--auto-alt-ref=1", "--lag-in-frames=10", "--kf-min-dist=" + G,
      "--kf-max-dist=" + G, "-o", "OUT", "IN"},
     false},
    {"aomenc_av1",
     TALUVO_AOMENC,
     "aom-tools",
     {"-q", "--ivf", "--cpu-used=8", "--kf-min-dist=" + G, "--kf-max-dist=" + G, "-o", "OUT", "IN"},
     false},
};

// "K" for a key frame, "_" for another, one per frame: ffprobe's flags'
// first letter.
class KeyRecorder : public IvfInfo::IvfWalkListener {
public:
    void OnHeader(const IvfInfo::IvfHeader &) override {}
    void OnFrame(const IvfInfo::IvfFrame &frame) override {
        keys += frame.key == IvfInfo::KeyFrame::YES ? 'K' : '_';
        const auto &payload = *frame.payload;
        // A VP9 superframe ends in its index's marker byte, 110xxxxx.
        superframes += !payload.empty() && (payload.back() & 0xE0) == 0xC0 ? 1 : 0;
    }
    void OnWarning(const std::string &) override {}
    void OnEnd(const IvfInfo::IvfSummary &, const IvfInfo::IvfError &end) override { error = end.message; }
    bool WantsPayload(uint64_t) const override { return true; }

    std::string keys;
    int superframes = 0;
    std::string error;
};

class KeyFrameFfprobeTest : public testing::TestWithParam<EncoderCase> {};

TEST_P(KeyFrameFfprobeTest, KeyFramesAreFfprobesKeyPackets) {
    const EncoderCase &c = GetParam();
    if (std::string(TALUVO_FFMPEG).empty() || std::string(TALUVO_FFPROBE).empty()) {
        GTEST_SKIP()
            << "ffmpeg and ffprobe were not found when the build was configured (Debian package ffmpeg)";
    }
    if (std::string(c.encoder).empty()) {
        GTEST_SKIP() << "the encoder was not found when the build was configured (Debian package "
                     << c.package << ")";
    }
    TempFile directory("");
    const std::string output = directory.Directory() + "/encoded.ivf";
    const std::string failed = TaluvoTest::EncodeTestFile(TALUVO_FFMPEG, directory.Directory(), "64x64",
                                                          "yuv420p", FRAMES, c.encoder, c.args, output);
    ASSERT_EQ(failed, "");

    const TaluvoTest::ProgramRun probe =
        RunProgram({TALUVO_FFPROBE, "-v", "error", "-show_entries", "packet=flags", "-of", "csv=p=0", output},
                   directory.Directory());
    ASSERT_EQ(probe.exitStatus, 0) << probe.err;
    std::string expected;
    for (size_t at = 0; at < probe.out.size(); at = probe.out.find('\n', at) + 1) {
        expected += probe.out[at] == 'K' ? 'K' : '_';
        if (probe.out.find('\n', at) == std::string::npos) {
            break;
        }
    }

    KeyRecorder recorder;
    ASSERT_TRUE(IvfInfo::WalkIvfFile(output, recorder, {})) << recorder.error;
    EXPECT_EQ(recorder.keys, expected);
    // The file tells something: several GOPs, and superframes where asked.
    EXPECT_GE(std::count(expected.begin(), expected.end(), 'K'), 3) << expected;
    EXPECT_GE(std::count(expected.begin(), expected.end(), '_'), 3) << expected;
    if (c.superframes) {
        EXPECT_GT(recorder.superframes, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Encoders, KeyFrameFfprobeTest, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<EncoderCase> &param) { return param.param.name; });

}  // namespace
