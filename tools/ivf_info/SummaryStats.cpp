/*
 * Reduces the frames of a walk to totals and one record per frame. Add takes the frames in walk
 * order and updates the counts, the q index range and sum, and the sizes. Finish works on a copy
 * of those totals and adds what needs the whole stream: the q mean, the GOP lengths and the window
 * bitrates. WindowsOf stands apart from the class because it needs only the records and the
 * summary.
 */
#include "SummaryStats.h"

#include <algorithm>
#include <utility>

namespace IvfInfo {

namespace {

void CountPicture(const Picture &picture, Statistics &stats) {
    if (!picture.type) {
        return;
    }
    switch (*picture.type) {
        case PictureType::KEY:
            ++stats.key;
            break;
        case PictureType::INTER:
            ++stats.inter;
            break;
        case PictureType::INTRA_ONLY:
            ++stats.intraOnly;
            break;
        case PictureType::SWITCH:
            ++stats.switchFrames;
            break;
        case PictureType::SHOWN_AGAIN:
            ++stats.shownAgain;
            break;
    }
    // Hidden pictures are counted on top of their type: a hidden inter picture adds one to both.
    // An empty optional is not equal to false, so a picture whose shown field was not read is not
    // counted as hidden.
    if (picture.shown == false) {
        ++stats.hidden;
    }
}

}  // namespace

void SummaryStats::Add(const IvfFrame &frame) {
    FrameRecord record;
    record.timestamp = frame.timestamp;
    record.size = frame.size;
    record.key = frame.key == KeyFrame::YES;
    if (frame.pictures != nullptr) {
        mStats.picturesRead = true;
        bool anyType = false;
        for (const Picture &picture : *frame.pictures) {
            CountPicture(picture, mStats);
            anyType = anyType || picture.type.has_value();
            if (picture.qIndex) {
                CountMinMaxMean &q = mStats.qIndex ? *mStats.qIndex : mStats.qIndex.emplace();
                // min starts at 0 and would stay there, so the first value replaces it. Indices 40
                // and 25 leave min 25, max 40 and mQSum 65, from which Finish makes a mean of
                // 32.5.
                q.min = q.count == 0 ? *picture.qIndex : std::min<uint64_t>(q.min, *picture.qIndex);
                q.max = std::max<uint64_t>(q.max, *picture.qIndex);
                ++q.count;
                mQSum += *picture.qIndex;
            }
            // A later shown picture overwrites an earlier one. Its q index is copied even when
            // empty, so that kind and q index belong to the same picture.
            if (picture.type && picture.shown == true) {
                record.kind = PictureTypeName(*picture.type);
                record.qIndex = picture.qIndex;
            }
            // An entry is added only when the size differs from the last one, so 640x360,
            // 1280x720, 640x360 gives three. mSizeKnown keeps back() from being called on an empty
            // list.
            if (picture.width && picture.height &&
                (!mSizeKnown || mStats.resolutions.back().width != *picture.width ||
                 mStats.resolutions.back().height != *picture.height)) {
                mStats.resolutions.push_back({*picture.width, *picture.height, frame.index});
                mSizeKnown = true;
            }
        }
        // Types were read, but no typed picture is known to be shown. anyType also means the list
        // is not empty, which back() needs.
        if (record.kind.empty() && anyType) {
            record.kind = "hidden";
            record.qIndex = frame.pictures->back().qIndex;
        }
    }
    mFrames.push_back(std::move(record));
}

Statistics SummaryStats::Finish(const IvfSummary &summary) const {
    Statistics stats = mStats;
    if (stats.qIndex) {
        // The optional is created together with its first count, so the divisor is at least 1.
        stats.qIndex->mean = static_cast<double>(mQSum) / static_cast<double>(stats.qIndex->count);
    }
    // GOPs: from each key frame to the next, the last to the end.
    uint64_t gopStart = 0;
    bool inGop = false;
    // Ends the open GOP just before frame end. Key frames at 0 and 30 in a stream of 75 frames
    // give lengths 30 and 45. mean holds the sum until the division after the loop, here 75 / 2 =
    // 37.5. Frames before the first key frame belong to no GOP.
    const auto close = [&](uint64_t end) {
        if (!inGop) {
            return;
        }
        CountMinMaxMean &gop = stats.gop ? *stats.gop : stats.gop.emplace();
        const uint64_t length = end - gopStart;
        gop.min = gop.count == 0 ? length : std::min(gop.min, length);
        gop.max = std::max(gop.max, length);
        gop.mean += static_cast<double>(length);
        ++gop.count;
    };
    for (uint64_t i = 0; i < mFrames.size(); ++i) {
        if (mFrames[i].key) {
            close(i);
            gopStart = i;
            inGop = true;
        }
    }
    close(mFrames.size());
    if (stats.gop) {
        stats.gop->mean /= static_cast<double>(stats.gop->count);
    }
    for (const Window &window : WindowsOf(mFrames, summary)) {
        // A new maximum replaces the whole entry, so the minimum is carried over first. Windows of
        // 800, 1200 and 600 bits end as max 1200, min 600. The strict comparison keeps the
        // earliest of equally busy windows.
        if (!stats.windowBitrate || window.bits > stats.windowBitrate->max) {
            const uint64_t min = stats.windowBitrate ? stats.windowBitrate->min : window.bits;
            stats.windowBitrate = WindowBitrate{window.bits, window.seconds, min};
        }
        stats.windowBitrate->min = std::min(stats.windowBitrate->min, window.bits);
    }
    return stats;
}

std::vector<Window> WindowsOf(const std::vector<FrameRecord> &frames, const IvfSummary &summary) {
    std::vector<Window> windows;
    if (DurationSeconds(summary) <= 0 || frames.size() != summary.frames || summary.timeBaseScale == 0) {
        return windows;
    }
    // In ticks of the time base: a timestamp u lies in t's window when
    // (u - t) * scale < rate, and the window ends within the stream when
    // ((t - first) * scale + rate) * (n - 1) <= span * n * scale.
    __extension__ typedef unsigned __int128 Wide;
    // The products below can outgrow 64 bits, hence the 128-bit type; integers also keep the
    // window edges exact, where doubles could round a frame in or out.
    const Wide rate = summary.timeBaseRate;
    const Wide scale = summary.timeBaseScale;
    const Wide n = summary.frames;
    // The stream's end lies one average frame interval after the last timestamp, and multiplying
    // through by n - 1 avoids the division. With 25 frames at 0 to 24, rate 25 and scale 1, limit
    // is 24 * 25 = 600. The window at 0 gives 25 * 24 = 600 and fits; the one at 1 gives 26 * 24 =
    // 624 and does not.
    const Wide limit = Wide{summary.lastTimestamp - summary.firstTimestamp} * n * scale;
    struct Timed {
        uint64_t timestamp;
        uint64_t frame;
        uint32_t size;
        bool operator<(const Timed &other) const {
            // Equal timestamps keep walk order, so the first of them is the frame the window
            // names.
            return timestamp != other.timestamp ? timestamp < other.timestamp : frame < other.frame;
        }
    };
    std::vector<Timed> byTime;
    byTime.reserve(frames.size());
    for (uint64_t i = 0; i < frames.size(); ++i) {
        byTime.push_back({frames[i].timestamp, i, frames[i].size});
    }
    std::sort(byTime.begin(), byTime.end());
    uint64_t bytes = 0;  // of the frames from start up to end
    size_t end = 0;
    for (size_t start = 0; start < byTime.size(); ++start) {
        const uint64_t t = byTime[start].timestamp;
        // A timestamp repeated starts the window its first frame started.
        if (start == 0 || t != byTime[start - 1].timestamp) {
            if ((Wide{t - summary.firstTimestamp} * scale + rate) * (n - 1) > limit) {
                // Starts only grow from here, so no later window can fit either.
                break;
            }
            // end never moves back: each frame is added at most once here and taken off again when
            // start passes it, so bytes needs no new sum per window.
            for (; end < byTime.size() && Wide{byTime[end].timestamp - t} * scale < rate; ++end) {
                bytes += byTime[end].size;
            }
            const double seconds = static_cast<double>(t) * static_cast<double>(summary.timeBaseScale) /
                                   static_cast<double>(summary.timeBaseRate);
            windows.push_back({byTime[start].frame, seconds, bytes * 8});
        }
        // Also done for a repeated timestamp, which gets no window of its own but must leave the
        // sum.
        bytes -= byTime[start].size;
    }
    return windows;
}

}  // namespace IvfInfo
