// What an encoder made, over a whole stream: the GOPs, the pictures by type,
// the quantizer indices, the bitrate over one-second windows and the coded
// sizes, gathered frame by frame as the walk goes. Also the per-frame record
// that the plot draws.
#ifndef TALUVO_IVF_INFO_SUMMARY_STATS_H
#define TALUVO_IVF_INFO_SUMMARY_STATS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "IvfWalk.h"

namespace IvfInfo {

// One frame as the summary and the plot see it.
struct FrameRecord {
    uint64_t timestamp = 0;
    uint32_t size = 0;
    bool key = false;
    // The frame's kind: the type of the picture it shows (the last one it
    // shows), "hidden" when it shows none; empty where no type was read.
    std::string kind;
    std::optional<uint32_t> qIndex;  // of that picture
};

struct CountMinMaxMean {
    uint64_t count = 0;
    uint64_t min = 0;
    uint64_t max = 0;
    double mean = 0;
};

struct WindowBitrate {
    uint64_t max = 0;         // bits in the busiest window
    double maxAtSeconds = 0;  // its start, as the frame's timestamp in seconds
    uint64_t min = 0;
};

struct Resolution {
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t frame = 0;  // where it starts
};

struct Statistics {
    std::optional<CountMinMaxMean> gop;  // frames per GOP; none without a key frame
    bool picturesRead = false;           // the stream's pictures were read
    uint64_t key = 0;                    // pictures by type; hidden: not shown
    uint64_t inter = 0;
    uint64_t intraOnly = 0;
    uint64_t switchFrames = 0;
    uint64_t shownAgain = 0;
    uint64_t hidden = 0;
    std::optional<CountMinMaxMean> qIndex;       // count: pictures with a q index
    std::optional<WindowBitrate> windowBitrate;  // none for a stream shorter than a window
    std::vector<Resolution> resolutions;
};

// The width of a bitrate window.
constexpr double WINDOW_SECONDS = 1;

class SummaryStats {
public:
    void Add(const IvfFrame &frame);
    Statistics Finish(const IvfSummary &summary) const;
    const std::vector<FrameRecord> &Frames() const { return mFrames; }

private:
    std::vector<FrameRecord> mFrames;
    Statistics mStats;
    uint64_t mQSum = 0;
    bool mSizeKnown = false;
};

// A window [t, t + 1 s) from a frame's timestamp t: the bits of the payloads
// of the frames whose timestamps lie in it.
struct Window {
    uint64_t frame = 0;  // the first frame (in walk order) with timestamp t
    double seconds = 0;  // t in seconds
    uint64_t bits = 0;
};

// The windows of each distinct timestamp whose window ends within the stream
// (its end as DurationSeconds takes it), in timestamp order; none where the
// stream has no duration.
std::vector<Window> WindowsOf(const std::vector<FrameRecord> &frames, const IvfSummary &summary);

}  // namespace IvfInfo

#endif
