#include <cinttypes>

#include "IvfReport.h"

namespace IvfInfo {

namespace {

// A JSON string literal; bytes from 0x80 up pass through, so UTF-8 text stays
// readable.
std::string Quoted(const std::string &text) {
    std::string quoted = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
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
    }
    return quoted + "\"";
}

}  // namespace

void JsonReport::OpenDocument() {
    if (!mOpened) {
        std::printf("{\n  \"file\": %s,\n", Quoted(mPath).c_str());
        mOpened = true;
    }
}

void JsonReport::OnHeader(const IvfHeader &header) {
    OpenDocument();
    // Printable runs first, so a zero byte becomes the text \x00, whose backslash Quoted then
    // doubles; a JSON parser gives back \x00 as four visible characters.
    std::printf(
        "  \"header\": {\"signature\": %s, \"version\": %u, \"headerLength\": %u, \"fourcc\": %s, "
        "\"width\": %u, \"height\": %u, \"timeBaseRate\": %" PRIu32 ", \"timeBaseScale\": %" PRIu32
        ", \"claimedFrameCount\": %" PRIu32 "},\n",
        Quoted(Printable(header.signature)).c_str(), header.version, header.headerLength,
        Quoted(Printable(header.fourcc)).c_str(), header.width, header.height, header.timeBaseRate,
        header.timeBaseScale, header.claimedFrameCount);
}

void JsonReport::OnFrame(const IvfFrame &frame) {
    OpenDocument();
    std::printf("%s    {\"index\": %" PRIu64 ", \"timestamp\": %" PRIu64 ", \"offset\": %" PRIu64
                ", \"size\": %" PRIu32 "}",
                mFramesOpen ? ",\n" : "  \"frames\": [\n", frame.index, frame.timestamp, frame.offset,
                frame.size);
    mFramesOpen = true;
}

// A warning can arrive between two frames, where printing it would break the open array, so it is
// stored already quoted.
void JsonReport::OnWarning(const std::string &text) {
    mWarnings += (mWarnings.empty() ? "" : ", ") + Quoted(text);
}

void JsonReport::OnEnd(const IvfSummary &summary, const std::string &error) {
    OpenDocument();
    if (!summary.headerRead) {
        std::printf("  \"header\": null,\n");
    }
    // Without frames the array was never opened, so an empty one is written whole.
    std::printf(mFramesOpen ? "\n  ],\n" : "  \"frames\": [],\n");
    if (summary.headerRead) {
        std::printf("  \"summary\": {\"frames\": %" PRIu64 ", \"payloadBytes\": %" PRIu64
                    ", \"smallestSize\": %" PRIu32 ", \"largestSize\": %" PRIu32
                    ", \"claimedFrameCountMatches\": %s},\n",
                    summary.frames, summary.payloadBytes, summary.smallest, summary.largest,
                    summary.claimedFrameCount == summary.frames ? "true" : "false");
    } else {
        std::printf("  \"summary\": null,\n");
    }
    std::printf("  \"warnings\": [%s],\n", mWarnings.c_str());
    std::printf("  \"error\": %s\n}\n", error.empty() ? "null" : Quoted(error).c_str());
}

}  // namespace IvfInfo
