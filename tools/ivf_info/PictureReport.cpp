/*
 * Formats pictures and stream statistics in two forms, JSON and plain text lines.
 * PrintPicturesJson writes straight to standard output through a small buffer, while
 * StatisticsJson returns a string for the caller to place in its own object. PrintPictureLines and
 * PrintStatistics print the text form. A value that is absent generally becomes null in JSON, so
 * the keys stay the same, and is left out of the text.
 */
#include "PictureReport.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <utility>

namespace IvfInfo {

namespace {

// Fixed notation with six decimals, so 1.5 becomes 1.500000. The value must be finite, because
// JSON has no form for infinity or NaN.
std::string Decimal(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.6f", value);
    return text;
}

// withCount adds the number of samples in front: the GOP figures carry it, the q index figures do
// not.
std::string MinMaxMeanJson(const std::optional<CountMinMaxMean> &value, bool withCount) {
    if (!value) {
        return "null";
    }
    // Starting from a std::string makes each following + a string concatenation rather than
    // pointer arithmetic.
    return std::string("{") + (withCount ? "\"count\": " + std::to_string(value->count) + ", " : "") +
           "\"min\": " + std::to_string(value->min) + ", \"max\": " + std::to_string(value->max) +
           ", \"mean\": " + Decimal(value->mean) + "}";
}

}  // namespace

namespace {

// A line built in place: a stream has many pictures, and formatting each
// field through printf would cost more than reading the headers.
class LineBuffer {
public:
    void Append(const char *text) { Append(text, std::strlen(text)); }
    // One piece may be at most as long as the buffer: flushing makes room for 512 bytes and no
    // more. Pieces are never split, so with 510 bytes held, a piece of 4 first sends out the 510.
    void Append(const char *text, size_t length) {
        if (mLength + length > sizeof(mText)) {
            Flush();
        }
        std::memcpy(mText + mLength, text, length);
        mLength += length;
    }
    void Append(const std::optional<uint32_t> &value) {
        if (!value) {
            Append("null", 4);
            return;
        }
        // Ten digits hold the largest 32-bit value, 4294967295. to_chars writes no terminator, so
        // the length is taken from the end pointer it returns.
        char digits[10];
        const auto end = std::to_chars(digits, digits + sizeof(digits), *value).ptr;
        Append(digits, static_cast<size_t>(end - digits));
    }
    // There is no destructor that does this, so each path that leaves PrintPicturesJson has to
    // call it, or the text still held is lost.
    void Flush() {
        std::fwrite(mText, 1, mLength, stdout);
        mLength = 0;
    }

private:
    char mText[512];
    size_t mLength = 0;
};

}  // namespace

// A null pointer, meaning pictures were not read, prints null; an empty list prints []. The buffer
// is flushed before returning because JsonReport::OnFrame goes on writing to the same stream.
void PrintPicturesJson(const Pictures *pictures) {
    LineBuffer line;
    if (pictures == nullptr) {
        line.Append("null", 4);
        line.Flush();
        return;
    }
    line.Append("[", 1);
    for (size_t i = 0; i < pictures->size(); ++i) {
        const Picture &p = (*pictures)[i];
        line.Append(i > 0 ? ", {\"type\": " : "{\"type\": ");
        if (p.type) {
            line.Append("\"", 1);
            line.Append(PictureTypeName(*p.type));
            line.Append("\"", 1);
        } else {
            line.Append("null", 4);
        }
        line.Append(", \"shown\": ");
        // Three outcomes: the outer test asks whether the value is known, the inner one what it
        // is.
        line.Append(p.shown ? (*p.shown ? "true" : "false") : "null");
        // The order here is the order of the keys in the output. Pointers to the fields let one
        // loop treat present and absent numbers alike.
        const std::pair<const char *, const std::optional<uint32_t> *> numbers[] = {
            {", \"qIndex\": ", &p.qIndex},         {", \"width\": ", &p.width},
            {", \"height\": ", &p.height},         {", \"refreshFlags\": ", &p.refreshFlags},
            {", \"temporalId\": ", &p.temporalId}, {", \"spatialId\": ", &p.spatialId},
        };
        for (const auto &[key, value] : numbers) {
            line.Append(key);
            line.Append(*value);
        }
        line.Append("}", 1);
    }
    line.Append("]", 1);
    line.Flush();
}

// The result has no enclosing braces and no comma at either end, so the caller adds both.
std::string StatisticsJson(const Statistics &stats) {
    std::string json = "\"gop\": " + MinMaxMeanJson(stats.gop, true) + ", \"pictures\": ";
    // Null says that no pictures were read, which differs from counts that are all zero.
    if (stats.picturesRead) {
        json += "{\"key\": " + std::to_string(stats.key) + ", \"inter\": " + std::to_string(stats.inter) +
                ", \"intra-only\": " + std::to_string(stats.intraOnly) +
                ", \"switch\": " + std::to_string(stats.switchFrames) +
                ", \"shown-again\": " + std::to_string(stats.shownAgain) +
                ", \"hidden\": " + std::to_string(stats.hidden) + "}";
    } else {
        json += "null";
    }
    json += ", \"qIndex\": " + MinMaxMeanJson(stats.qIndex, false) + ", \"windowBitrate\": ";
    if (stats.windowBitrate) {
        json += "{\"windowSeconds\": 1, \"max\": " + std::to_string(stats.windowBitrate->max) +
                ", \"maxAtSeconds\": " + Decimal(stats.windowBitrate->maxAtSeconds) +
                ", \"min\": " + std::to_string(stats.windowBitrate->min) + "}";
    } else {
        json += "null";
    }
    json += ", \"resolutions\": [";
    // Each entry gives a size and the frame it belongs to; an empty list still leaves a valid
    // empty array.
    for (size_t i = 0; i < stats.resolutions.size(); ++i) {
        const Resolution &r = stats.resolutions[i];
        json += (i > 0 ? ", " : "") + std::string("{\"width\": ") + std::to_string(r.width) +
                ", \"height\": " + std::to_string(r.height) + ", \"frame\": " + std::to_string(r.frame) + "}";
    }
    return json + "]";
}

void PrintPictureLines(const Pictures &pictures) {
    for (size_t i = 0; i < pictures.size(); ++i) {
        const Picture &p = pictures[i];
        std::string line = "  picture " + std::to_string(i) + ": ";
        // Without a type the other fields are not looked at; the picture keeps its index in the
        // output.
        if (!p.type) {
            std::printf("%sheader not readable\n", line.c_str());
            continue;
        }
        line += PictureTypeName(*p.type);
        line += p.shown == true ? ", shown" : ", hidden";
        if (p.qIndex) {
            line += ", q " + std::to_string(*p.qIndex);
        }
        // A size is printed only when both halves are known; the layer ids below follow the same
        // rule.
        if (p.width && p.height) {
            line += ", " + std::to_string(*p.width) + "x" + std::to_string(*p.height);
        }
        if (p.refreshFlags) {
            char flags[8];
            // At least two hex digits, so 1 prints as 0x01; the array has room for up to five
            // digits.
            std::snprintf(flags, sizeof(flags), "0x%02" PRIX32, *p.refreshFlags);
            line += std::string(", refresh ") + flags;
        }
        if (p.temporalId && p.spatialId) {
            line += ", temporal id " + std::to_string(*p.temporalId) + ", spatial id " +
                    std::to_string(*p.spatialId);
        }
        std::printf("%s\n", line.c_str());
    }
}

// Each line depends on its own figures and is left out when they are absent, so a stream with none
// of them prints nothing.
void PrintStatistics(const Statistics &stats) {
    if (stats.gop) {
        std::printf("GOPs: %" PRIu64 ", frames per GOP: min %" PRIu64 ", max %" PRIu64 ", mean %.1f\n",
                    stats.gop->count, stats.gop->min, stats.gop->max, stats.gop->mean);
    }
    // The hidden count is not part of this sum. When the other five are all zero the line is
    // dropped, whereas the JSON form prints the zeros.
    if (stats.picturesRead &&
        stats.key + stats.inter + stats.intraOnly + stats.switchFrames + stats.shownAgain > 0) {
        std::printf("pictures: key %" PRIu64 ", inter %" PRIu64 ", intra-only %" PRIu64 ", switch %" PRIu64
                    ", shown-again %" PRIu64 ", hidden %" PRIu64 "\n",
                    stats.key, stats.inter, stats.intraOnly, stats.switchFrames, stats.shownAgain,
                    stats.hidden);
    }
    if (stats.qIndex) {
        std::printf("q index: min %" PRIu64 ", max %" PRIu64 ", mean %.1f\n", stats.qIndex->min,
                    stats.qIndex->max, stats.qIndex->mean);
    }
    if (stats.windowBitrate) {
        std::printf("1 s window bitrate: max %" PRIu64 " bit/s at %.6f s, min %" PRIu64 " bit/s\n",
                    stats.windowBitrate->max, stats.windowBitrate->maxAtSeconds, stats.windowBitrate->min);
    }
    if (!stats.resolutions.empty()) {
        std::string line = "resolutions:";
        for (size_t i = 0; i < stats.resolutions.size(); ++i) {
            const Resolution &r = stats.resolutions[i];
            // Builds a line such as "resolutions: 640x360 from frame 0, 1280x720 from frame 300";
            // the first entry gets only a space because the label ends with a colon.
            line += (i > 0 ? ", " : " ") + std::to_string(r.width) + "x" + std::to_string(r.height) +
                    " from frame " + std::to_string(r.frame);
        }
        std::printf("%s\n", line.c_str());
    }
}

}  // namespace IvfInfo
