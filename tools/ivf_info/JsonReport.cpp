/*
 * Prints the JSON report to standard output piece by piece as the walk calls in, with frame
 * entries written as they arrive. OnHeader, OnFrame and OnEnd each call OpenDocument before they
 * print, and it starts the object once. Members end with a comma, because OnEnd closes the
 * document with "error" in every case. Warnings and statistics are gathered on the way and come
 * out in OnEnd, after the frames array is closed. The file name, header bytes and messages pass
 * through Quoted.
 */
#include <cinttypes>

#include "IvfReport.h"
#include "PictureReport.h"

namespace IvfInfo {

namespace {

// Length of the well-formed UTF-8 sequence that starts at text[at] (2 to 4
// bytes: no overlong forms, surrogates or code points above U+10FFFF), or 0.
size_t MultibyteLength(const std::string &text, size_t at) {
    // Past the end of the text this gives 0, which is below each lower bound used here, so a
    // sequence cut short fails the checks without a length test of its own.
    const auto byte = [&text, at](size_t k) {
        return at + k < text.size() ? static_cast<unsigned char>(text[at + k]) : 0u;
    };
    const unsigned lead = byte(0);
    size_t length = 0;
    unsigned low = 0x80;  // the range of the second byte
    unsigned high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After E0 a second byte below A0 would be overlong, and after ED one above 9F would be a
        // surrogate. ED A0 80 thus gives 0, while E2 82 AC gives 3.
        low = lead == 0xE0 ? 0xA0 : low;
        high = lead == 0xED ? 0x9F : high;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // After F0 a second byte below 90 would be overlong; after F4 one above 8F would go past
        // U+10FFFF.
        low = lead == 0xF0 ? 0x90 : low;
        high = lead == 0xF4 ? 0x8F : high;
    } else {
        return 0;
    }
    if (byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (size_t k = 2; k < length; ++k) {
        if (byte(k) < 0x80 || byte(k) > 0xBF) {
            return 0;
        }
    }
    return length;
}

}  // namespace

// A JSON string literal. UTF-8 text passes through, so it stays readable; a
// byte that is not part of well-formed UTF-8 (a file name can hold any byte)
// becomes U+FFFD, the replacement character, so that the document is always
// valid JSON.
std::string Quoted(const std::string &text) {
    std::string quoted = "\"";
    for (size_t at = 0; at < text.size();) {
        const char c = text[at];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            const size_t length = MultibyteLength(text, at);
            quoted += length > 0 ? text.substr(at, length) : "\\uFFFD";
            // A malformed byte is skipped alone and the next one judged afresh: E2 82 before a
            // quote gives two replacement characters, and the quote is still escaped.
            at += length > 0 ? length : 1;
            continue;
        }
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20) {
            char escaped[7];
            std::snprintf(escaped, sizeof(escaped), "\\u%04X", byte);
            quoted += escaped;
        } else {
            quoted += c;
        }
        ++at;
    }
    return quoted + "\"";
}

// The field width makes the indentation, two spaces per level: depth 2 gives a line break and four
// spaces, depth 0 the break alone.
void JsonReport::Break(int depth) const {
    if (!mOneLine) {
        std::printf("\n%*s", 2 * depth, "");
    }
}

// mOpened makes repeated calls harmless. OnEnd calls this too, so a walk that ended before the
// header still gives a whole document.
void JsonReport::OpenDocument() {
    if (!mOpened) {
        std::fputc('{', stdout);
        Break(1);
        std::printf("\"formatVersion\": %d,", JSON_FORMAT_VERSION);
        Break(1);
        std::printf("\"file\": %s,", Quoted(mName).c_str());
        mOpened = true;
    }
}

// The time base is printed as scale over rate: a rate of 30 and a scale of 1 give "1/30".
void JsonReport::OnHeader(const IvfHeader &header) {
    OpenDocument();
    Break(1);
    std::printf(
        "\"header\": {\"signature\": %s, \"version\": %u, \"headerLength\": %u, \"fourcc\": %s, "
        "\"width\": %u, \"height\": %u, \"timeBase\": \"%" PRIu32 "/%" PRIu32 "\", \"timeBaseRate\": %" PRIu32
        ", \"timeBaseScale\": %" PRIu32 ", \"claimedFrameCount\": %" PRIu32 "},",
        Quoted(Printable(header.signature)).c_str(), header.version, header.headerLength,
        Quoted(Printable(header.fourcc)).c_str(), header.width, header.height, header.timeBaseScale,
        header.timeBaseRate, header.timeBaseRate, header.timeBaseScale, header.claimedFrameCount);
}

void JsonReport::OnFrame(const IvfFrame &frame) {
    // Must come before the early return: the summary needs the statistics also when no frames are
    // listed.
    mStats.Add(frame);
    if (!mFrames) {
        return;
    }
    OpenDocument();
    if (mFramesOpen) {
        std::fputc(',', stdout);
    } else {
        Break(1);
        std::fputs("\"frames\": [", stdout);
    }
    Break(2);
    std::printf("{\"index\": %" PRIu64 ", \"timestamp\": %" PRIu64 ", \"offset\": %" PRIu64
                ", \"size\": %" PRIu32,
                frame.index, frame.timestamp, frame.offset, frame.size);
    if (mChecksums) {
        // A string, so that leading zeros stay: 0x1A2B prints as "00001a2b".
        std::printf(", \"crc32\": \"%08" PRIx32 "\"", frame.crc32);
    }
    std::printf(", \"key\": %s, \"pictures\": ", frame.key == KeyFrame::UNKNOWN ? "null"
                                                 : frame.key == KeyFrame::YES   ? "true"
                                                                                : "false");
    PrintPicturesJson(frame.pictures);
    std::fputc('}', stdout);
    // From here on a frame starts with a comma, and OnEnd has an array to close.
    mFramesOpen = true;
}

// Kept until OnEnd, since a warning printed between two frames would land inside the open array.
void JsonReport::OnWarning(const std::string &text) {
    mWarnings += (mWarnings.empty() ? "" : ", ") + Quoted(text);
}

void JsonReport::OnEnd(const IvfSummary &summary, const IvfError &error) {
    OpenDocument();
    if (!summary.headerRead) {
        Break(1);
        std::fputs("\"header\": null,", stdout);
    }
    if (mFrames) {
        Break(1);
        // When no frame was listed the array was never opened, so it is written whole here.
        std::fputs(mFramesOpen ? "]," : "\"frames\": [],", stdout);
    }
    Break(1);
    if (summary.headerRead) {
        const double duration = DurationSeconds(summary);
        std::string timing = "\"durationSeconds\": null, \"bitrate\": null";
        // Without a duration there is no bit rate either, so both stay null together.
        if (duration > 0) {
            char text[96];
            std::snprintf(text, sizeof(text), "\"durationSeconds\": %.6f, \"bitrate\": %" PRId64, duration,
                          BitRate(summary));
            timing = text;
        }
        // StatisticsJson returns bare members without braces, which become part of this object.
        std::printf("\"summary\": {\"frames\": %" PRIu64 ", \"payloadBytes\": %" PRIu64
                    ", \"smallestSize\": %" PRIu32 ", \"largestSize\": %" PRIu32
                    ", \"claimedFrameCountMatches\": %s, %s, %s},",
                    summary.frames, summary.payloadBytes, summary.smallest, summary.largest,
                    summary.claimedFrameCount == summary.frames ? "true" : "false", timing.c_str(),
                    StatisticsJson(mStats.Finish(summary)).c_str());
    } else {
        std::fputs("\"summary\": null,", stdout);
    }
    Break(1);
    std::printf("\"warnings\": [%s],", mWarnings.c_str());
    Break(1);
    if (error.Empty()) {
        std::fputs("\"error\": null", stdout);
    } else {
        // Turned into text first, so that a bare null can take the number's place in the same
        // format.
        const std::string frame = error.atFrame ? std::to_string(error.frame) : "null";
        const std::string offset = error.atFrame ? std::to_string(error.offset) : "null";
        std::printf("\"error\": {\"kind\": \"%s\", \"frame\": %s, \"offset\": %s, \"message\": %s}",
                    KindName(error.kind), frame.c_str(), offset.c_str(), Quoted(error.message).c_str());
    }
    Break(0);
    std::fputs("}\n", stdout);
}

}  // namespace IvfInfo
