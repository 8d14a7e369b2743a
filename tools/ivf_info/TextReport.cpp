/*
 * Turns the events of a walk into text as they arrive: header fields, a line per frame, then
 * totals, with warnings and errors on standard error. TextReport feeds each frame to mStats, which
 * OnEnd finishes for the closing statistics, so the frames have to come first. ChecksumReport
 * prints its frame lines without totals.
 */
#include <cinttypes>

#include "IvfReport.h"
#include "PictureReport.h"

namespace IvfInfo {

std::string Printable(const std::string &bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is escaped as well, so that a literal "\x00" in the input can't be
        // mistaken for an escaped zero byte.
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            text += c;
        } else {
            // Room for the backslash, the x, two hex digits and the terminating null.
            char escaped[5];
            std::snprintf(escaped, sizeof(escaped), "\\x%02X", byte);
            text += escaped;
        }
    }
    return text;
}

void ToStandardError(const std::string &name, const std::string &text) {
    // Flushed first, so that the message follows the lines printed before it when both streams
    // share a destination.
    std::fflush(stdout);
    std::fprintf(stderr, "taluvo-ivf-info: %s: %s\n", name.c_str(), text.c_str());
}

void TextReport::OnHeader(const IvfHeader &header) {
    std::printf("signature: %s\n", Printable(header.signature).c_str());
    std::printf("version: %u\n", header.version);
    std::printf("header length: %u\n", header.headerLength);
    std::printf("fourcc: %s\n", Printable(header.fourcc).c_str());
    std::printf("size: %ux%u\n", header.width, header.height);
    std::printf("time base: %" PRIu32 "/%" PRIu32 "\n", header.timeBaseScale, header.timeBaseRate);
    std::printf("claimed frames: %" PRIu32 "\n", header.claimedFrameCount);
}

void TextReport::OnFrame(const IvfFrame &frame) {
    // Counted even when frame lines are off, since OnEnd prints the statistics in either case.
    mStats.Add(frame);
    if (mFrames) {
        std::printf("frame %" PRIu64 ": timestamp %" PRIu64 ", offset %" PRIu64 ", size %" PRIu32 "%s\n",
                    frame.index, frame.timestamp, frame.offset, frame.size,
                    frame.key == KeyFrame::YES ? ", key frame" : "");
        if (mHeaders && frame.pictures != nullptr) {
            PrintPictureLines(*frame.pictures);
        }
    }
}

void TextReport::OnWarning(const std::string &text) {
    ToStandardError(mName, "warning: " + text);
}

void TextReport::OnEnd(const IvfSummary &summary, const IvfError &error) {
    if (summary.headerRead) {
        std::printf("frames: %" PRIu64 ", payload bytes: %" PRIu64, summary.frames, summary.payloadBytes);
        // Without frames there is no mean: the division would be by zero. With 3 frames and 1000
        // bytes it prints 333.3.
        if (summary.frames > 0) {
            std::printf(", smallest: %" PRIu32 ", largest: %" PRIu32 ", mean: %.1f", summary.smallest,
                        summary.largest,
                        static_cast<double>(summary.payloadBytes) / static_cast<double>(summary.frames));
        }
        std::printf("\n");
        const double duration = DurationSeconds(summary);
        if (duration > 0) {
            std::printf("duration: %.6f s, bitrate: %" PRId64 " bit/s\n", duration, BitRate(summary));
        }
        if (summary.claimedFrameCount == summary.frames) {
            std::printf("claimed frame count matches: %" PRIu32 "\n", summary.claimedFrameCount);
        } else {
            std::printf("claimed frame count does not match: the header claims %" PRIu32 ", %" PRIu64
                        " read\n",
                        summary.claimedFrameCount, summary.frames);
        }
        PrintStatistics(mStats.Finish(summary));
    }
    // Comes last and outside the headerRead test, so a failed walk still shows its totals, and an
    // unread header still gets its message.
    if (!error.Empty()) {
        ToStandardError(mName, error.message);
    }
}

void ChecksumReport::OnFrame(const IvfFrame &frame) {
    std::printf("frame %" PRIu64 ": timestamp %" PRIu64 ", size %" PRIu32 ", crc32 %08" PRIx32 "\n",
                frame.index, frame.timestamp, frame.size, frame.crc32);
}

void ChecksumReport::OnEnd(const IvfSummary &, const IvfError &error) {
    if (!error.Empty()) {
        ToStandardError(Name(), error.message);
    }
}

}  // namespace IvfInfo
