// The pictures the tool's walk reads from the VP8, VP9 and AV1 headers equal
// what independent readers of the same headers find, on files written here by
// the encoders Debian ships: FFmpeg's trace_headers bitstream filter (every
// syntax element of the VP9 and AV1 headers) and, for VP8, libvpx's decoder
// (key frame and size from its stream info, the q index from
// VPXD_GET_LAST_QUANTIZER, shown or not from whether a frame comes out). A
// case whose programs are not installed is skipped with the package to
// install.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#if TALUVO_HAVE_LIBVPX
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>
#endif

#include "ChildProcess.h"
#include "EncodedFile.h"
#include "IvfTestFile.h"
#include "IvfWalk.h"
#include "PictureWord.h"

using TaluvoTest::RunProgram;
using TaluvoTest::TempFile;

namespace {

constexpr int FRAMES = 40;

enum class Oracle { TRACE_HEADERS, LIBVPX };

struct PictureCase {
    const char *name;
    const char *encoder;  // the program's path, empty where it is not installed
    const char *package;  // the Debian package that has it
    // The encoder's arguments after the program; IN is a Y4M file, OUT the
    // IVF file to write.
    std::vector<std::string> args;
    Oracle oracle;
    const char *size;         // of the source picture
    const char *pixelFormat;  // of the source
    // A picture type or form the file must hold, so that the case shows it:
    // "hidden", "superframe", "sizes" (a coded size besides the source's);
    // empty for none.
    const char *holds;
};

void PrintTo(const PictureCase &c, std::ostream *out) {
    *out << c.name;
}

const std::vector<std::string> VPXENC_TWO_PASS_ALT_REF = {
    "-q", "--ivf", "--passes=2", "--auto-alt-ref=1", "--lag-in-frames=10", "--kf-max-dist=12", "-o", "OUT"};
const std::vector<std::string> AOMENC = {"-q", "--ivf", "--cpu-used=8", "--kf-max-dist=12", "-o", "OUT"};

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string> &more) {
    args.insert(args.end(), more.begin(), more.end());
    args.push_back("IN");
    return args;
}

const PictureCase CASES[] = {
    {"ffmpeg_libvpx_vp8",
     TALUVO_FFMPEG,
     "ffmpeg",
     {"-v", "error", "-i", "IN", "-c:v", "libvpx", "-g", "12", "-auto-alt-ref", "1", "-lag-in-frames", "10",
      "OUT"},
     Oracle::LIBVPX,
     "64x64",
     "yuv420p",
     ""},
    {"vpxenc_vp8_two_pass_alt_ref", TALUVO_VPXENC, "vpx-tools",
     With(VPXENC_TWO_PASS_ALT_REF, {"--codec=vp8"}), Oracle::LIBVPX, "64x64", "yuv420p", "hidden"},
    {"ffmpeg_libvpx_vp9_alt_ref",
     TALUVO_FFMPEG,
     "ffmpeg",
     {"-v", "error", "-i", "IN", "-c:v", "libvpx-vp9", "-g", "12", "-auto-alt-ref", "1", "-lag-in-frames",
      "10", "OUT"},
     Oracle::TRACE_HEADERS,
     "64x64",
     "yuv420p",
     ""},
    {"vpxenc_vp9_two_pass_alt_ref_superframes", TALUVO_VPXENC, "vpx-tools",
     With(VPXENC_TWO_PASS_ALT_REF, {"--codec=vp9"}), Oracle::TRACE_HEADERS, "64x64", "yuv420p", "superframe"},
    {"vpxenc_vp9_profile_1_4_4_4_error_resilient",
     TALUVO_VPXENC,
     "vpx-tools",
     {"-q", "--ivf", "--codec=vp9", "--profile=1", "--passes=1", "--lag-in-frames=0", "--error-resilient=1",
      "--kf-max-dist=12", "-o", "OUT", "IN"},
     Oracle::TRACE_HEADERS,
     "128x64",
     "yuv444p",
     ""},
    {"ffmpeg_libaom_av1",
     TALUVO_FFMPEG,
     "ffmpeg",
     {"-v", "error", "-i", "IN", "-c:v", "libaom-av1", "-cpu-used", "8", "-g", "12", "OUT"},
     Oracle::TRACE_HEADERS,
     "64x64",
     "yuv420p",
     ""},
    {"aomenc_av1_alt_refs", TALUVO_AOMENC, "aom-tools", With(AOMENC, {}), Oracle::TRACE_HEADERS, "64x64",
     "yuv420p", "hidden"},
    {"aomenc_av1_error_resilient_frame_ids", TALUVO_AOMENC, "aom-tools",
     With(AOMENC, {"--error-resilient=1"}), Oracle::TRACE_HEADERS, "128x64", "yuv420p", ""},
    {"aomenc_av1_resize_and_superres", TALUVO_AOMENC, "aom-tools",
     With(AOMENC, {"--resize-mode=2", "--superres-mode=2"}), Oracle::TRACE_HEADERS, "128x64", "yuv420p",
     "sizes"},
    {"aomenc_av1_tiles_timing_model", TALUVO_AOMENC, "aom-tools",
     With(AOMENC, {"--tile-columns=1", "--tile-rows=1", "--timing-info=model", "--lag-in-frames=0"}),
     Oracle::TRACE_HEADERS, "256x128", "yuv420p", ""},
};

// Each frame's pictures, words separated by spaces.
class PictureRecorder : public IvfInfo::IvfWalkListener {
public:
    void OnHeader(const IvfInfo::IvfHeader &) override {}
    void OnFrame(const IvfInfo::IvfFrame &frame) override {
        std::string line;
        for (const IvfInfo::Picture &picture : *frame.pictures) {
            line += (line.empty() ? "" : " ") + TaluvoTest::PictureWord(picture);
        }
        frames.push_back(line);
        superframes += frame.pictures->size() > 1 ? 1 : 0;
        for (const IvfInfo::Picture &picture : *frame.pictures) {
            if (picture.width) {
                sizes.insert(std::to_string(*picture.width) + "x" + std::to_string(*picture.height));
            }
        }
    }
    void OnWarning(const std::string &) override {}
    void OnEnd(const IvfInfo::IvfSummary &, const IvfInfo::IvfError &end) override { error = end.message; }
    bool WantsPayload(uint64_t) const override { return true; }

    std::vector<std::string> frames;
    int superframes = 0;
    std::set<std::string> sizes;  // the coded sizes
    std::string error;
};

// The syntax elements trace_headers prints for one header, by name.
using Elements = std::map<std::string, int64_t>;

// The picture the elements of one VP9 or AV1 frame header describe. The AV1
// sequence header's elements give the size of a frame that does not code
// its own.
IvfInfo::Picture FromTrace(const Elements &frame, const Elements &sequence, bool av1) {
    IvfInfo::Picture p;
    const auto get = [&frame](const char *name) -> std::optional<int64_t> {
        const auto found = frame.find(name);
        return found == frame.end() ? std::nullopt : std::optional<int64_t>(found->second);
    };
    const auto u32 = [](int64_t value) { return static_cast<uint32_t>(value); };
    if (get("temporal_id")) {
        p.temporalId = u32(*get("temporal_id"));
        p.spatialId = u32(*get("spatial_id"));
    }
    if (get("show_existing_frame").value_or(0) == 1) {
        p.type = IvfInfo::PictureType::SHOWN_AGAIN;
        p.shown = true;
        p.refreshFlags = 0;
        return p;
    }
    const int64_t frameType = get("frame_type").value_or(0);
    if (av1) {
        using T = IvfInfo::PictureType;
        p.type = frameType == 0   ? T::KEY
                 : frameType == 2 ? T::INTRA_ONLY
                 : frameType == 3 ? T::SWITCH
                                  : T::INTER;
    } else {
        p.type = frameType == 0                       ? IvfInfo::PictureType::KEY
                 : get("intra_only").value_or(0) == 1 ? IvfInfo::PictureType::INTRA_ONLY
                                                      : IvfInfo::PictureType::INTER;
    }
    p.shown = get("show_frame").value_or(1) == 1;
    if (get("base_q_idx")) {
        p.qIndex = u32(*get("base_q_idx"));
    }
    bool foundRef = false;  // found_ref[i], where the size came from a reference
    for (const auto &[name, value] : frame) {
        foundRef = foundRef || (name.rfind("found_ref", 0) == 0 && value == 1);
    }
    if (get("frame_width_minus_1")) {
        p.width = u32(*get("frame_width_minus_1") + 1);
        p.height = u32(*get("frame_height_minus_1") + 1);
    } else if (av1 && !foundRef) {
        p.width = u32(sequence.at("max_frame_width_minus_1") + 1);
        p.height = u32(sequence.at("max_frame_height_minus_1") + 1);
    }
    p.refreshFlags = u32(get("refresh_frame_flags").value_or(255));
    return p;
}

// trace_headers' lines (at log level debug): "Packet: …" starts a frame, a
// VP9 frame header starts at frame_marker, an AV1 OBU at obu_forbidden_bit;
// an element's line is "POSITION NAME BITS = VALUE".
std::vector<std::string> TracedPictures(const std::string &trace, bool av1) {
    std::vector<std::string> frames;
    Elements sequence;
    Elements header;  // of the picture being read
    bool inPicture = false;
    bool inSequence = false;
    Elements obu;  // the OBU header's elements
    const auto finish = [&] {
        if (inPicture && !frames.empty()) {
            frames.back() += (frames.back().empty() ? "" : " ") +
                             TaluvoTest::PictureWord(FromTrace(header, sequence, av1));
        }
        inPicture = false;
    };
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        const size_t prefix = line.find("[trace_headers @ ");
        if (prefix == std::string::npos) {
            continue;
        }
        line = line.substr(line.find("] ", prefix) + 2);
        if (line.rfind("Packet:", 0) == 0) {
            finish();
            frames.emplace_back();
            continue;
        }
        std::istringstream words(line);
        std::string position;
        std::string name;
        words >> position >> name;
        const size_t equals = line.rfind(" = ");
        if (equals == std::string::npos || position.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const int64_t value = std::stoll(line.substr(equals + 3));
        if (frames.empty()) {
            continue;  // the extradata before the first packet
        }
        if (!av1 && name == "frame_marker") {
            finish();
            header.clear();
            inPicture = true;
        }
        if (av1 && name == "obu_forbidden_bit") {
            finish();
            obu.clear();
            inSequence = false;
        }
        if (av1 && name == "obu_type") {
            inSequence = value == 1;
            if (inSequence) {
                sequence.clear();
            }
            if (value == 3 || value == 6) {
                header = obu;
                inPicture = true;
            }
        }
        (inSequence ? sequence : inPicture ? header : obu)[name] = value;
    }
    finish();
    return frames;
}

#if TALUVO_HAVE_LIBVPX
// Each VP8 frame as libvpx's decoder sees it.
std::vector<std::string> DecodedVp8Pictures(const std::vector<std::vector<unsigned char>> &payloads) {
    std::vector<std::string> frames;
    vpx_codec_ctx_t decoder;
    if (vpx_codec_dec_init(&decoder, vpx_codec_vp8_dx(), nullptr, 0) != VPX_CODEC_OK) {
        ADD_FAILURE() << "libvpx's VP8 decoder does not start";
        return frames;
    }
    for (const auto &payload : payloads) {
        vpx_codec_stream_info_t info{};
        info.sz = sizeof(info);
        vpx_codec_peek_stream_info(vpx_codec_vp8_dx(), payload.data(), static_cast<unsigned>(payload.size()),
                                   &info);
        EXPECT_EQ(
            vpx_codec_decode(&decoder, payload.data(), static_cast<unsigned>(payload.size()), nullptr, 0),
            VPX_CODEC_OK);
        int q = -1;
        EXPECT_EQ(vpx_codec_control(&decoder, VPXD_GET_LAST_QUANTIZER, &q), VPX_CODEC_OK);
        vpx_codec_iter_t iter = nullptr;
        bool shown = false;
        while (vpx_codec_get_frame(&decoder, &iter) != nullptr) {
            shown = true;
        }
        IvfInfo::Picture p;
        p.type = info.is_kf ? IvfInfo::PictureType::KEY : IvfInfo::PictureType::INTER;
        p.shown = shown;
        p.qIndex = static_cast<uint32_t>(q);
        if (info.is_kf) {
            p.width = info.w;
            p.height = info.h;
        }
        frames.push_back(TaluvoTest::PictureWord(p));
    }
    vpx_codec_destroy(&decoder);
    return frames;
}
#endif

// Keeps each payload for the decoder.
class PayloadRecorder : public PictureRecorder {
public:
    void OnFrame(const IvfInfo::IvfFrame &frame) override {
        PictureRecorder::OnFrame(frame);
        payloads.push_back(*frame.payload);
    }

    std::vector<std::vector<unsigned char>> payloads;
};

class PictureTraceTest : public testing::TestWithParam<PictureCase> {};

TEST_P(PictureTraceTest, PicturesAreWhatTheIndependentReaderFinds) {
    const PictureCase &c = GetParam();
    if (std::string(TALUVO_FFMPEG).empty()) {
        GTEST_SKIP() << "ffmpeg was not found when the build was configured (Debian package ffmpeg)";
    }
    if (std::string(c.encoder).empty()) {
        GTEST_SKIP() << "the encoder was not found when the build was configured (Debian package "
                     << c.package << ")";
    }
#if !TALUVO_HAVE_LIBVPX
    if (c.oracle == Oracle::LIBVPX) {
        GTEST_SKIP() << "libvpx's decoder is not in this build (Debian package libvpx-dev; a cross build "
                        "does not link the host's)";
    }
#endif
    TempFile directory("");
    const std::string output = directory.Directory() + "/encoded.ivf";
    const std::string failed = TaluvoTest::EncodeTestFile(TALUVO_FFMPEG, directory.Directory(), c.size,
                                                          c.pixelFormat, FRAMES, c.encoder, c.args, output);
    ASSERT_EQ(failed, "");

    PayloadRecorder recorder;
    IvfInfo::IvfWalkOptions options;
    options.pictures = true;
    ASSERT_TRUE(IvfInfo::WalkIvfFile(output, recorder, options)) << recorder.error;
    std::vector<std::string> expected;
    if (c.oracle == Oracle::LIBVPX) {
#if TALUVO_HAVE_LIBVPX
        expected = DecodedVp8Pictures(recorder.payloads);
#endif
    } else {
        const TaluvoTest::ProgramRun trace =
            RunProgram({TALUVO_FFMPEG, "-nostats", "-v", "debug", "-i", output, "-c", "copy", "-bsf:v",
                        "trace_headers", "-f", "null", "-"},
                       directory.Directory());
        ASSERT_EQ(trace.exitStatus, 0) << trace.err;
        expected = TracedPictures(trace.err, std::string(c.name).find("av1") != std::string::npos);
    }
    ASSERT_EQ(recorder.frames.size(), expected.size());
    std::string all;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(recorder.frames[i], expected[i]) << "frame " << i;
        all += recorder.frames[i] + "\n";
    }
    // The file shows what the case is for.
    const std::string holds = c.holds;
    if (holds == "superframe") {
        EXPECT_GT(recorder.superframes, 0) << all;
    } else if (holds == "sizes") {
        EXPECT_GT(recorder.sizes.size(), 1u) << all;
    } else if (!holds.empty()) {
        EXPECT_NE(all.find(holds), std::string::npos) << all;
    }
    EXPECT_NE(all.find("key/shown"), std::string::npos) << all;
}

INSTANTIATE_TEST_SUITE_P(Encoders, PictureTraceTest, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<PictureCase> &param) { return param.param.name; });

}  // namespace
