/*
 * Compares two IVF files by header fields and by timestamp, size and CRC-32 of each frame, and
 * prints the result as text or JSON. Each file is first walked to its end by a Side, which
 * collects the header, frame digests and closing error through listener callbacks. CompareSides
 * then reduces the two to an Outcome, from which both printers work. The walks must be finished
 * before anything is compared, as a Side is empty until then.
 */
#include "Compare.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "InputFile.h"
#include "IvfReport.h"
#include "IvfWalk.h"

namespace IvfInfo {

namespace {

// What is kept of a frame, so that two files can be compared without holding their payloads in
// memory.
struct FrameDigest {
    uint64_t timestamp;
    uint32_t size;
    uint32_t crc32;
};

// One file as walked: its header, each frame's digest, and how the walk
// ended.
class Side : public IvfWalkListener {
public:
    explicit Side(std::string name) : mName(std::move(name)) {}

    // Any fault is told on standard error.
    void Walk() {
        // Lives until the end of the function, so the input stays open throughout the walk that
        // uses its path.
        InputFile input;
        std::string error;
        if (!input.Open(mName, error)) {
            // The walk never starts in this case, so OnEnd() cannot deliver the error and it is
            // set here.
            mError.kind = IvfError::Kind::UNREADABLE;
            mError.message = error;
        } else {
            IvfWalkOptions options;
            // The digests are compared by crc32, so the walk is asked for checksums.
            options.checksums = true;
            WalkIvfFile(input.WalkPath(), *this, options);
        }
        if (!mError.Empty()) {
            ToStandardError(mName, mError.message);
        }
    }

    void OnHeader(const IvfHeader &header) override {
        // The flag tells a header that was read from the default one, which would otherwise be
        // compared as if it came from the file.
        mHeader = header;
        mHeaderRead = true;
    }
    void OnFrame(const IvfFrame &frame) override {
        // Appended in walk order, so the index in mFrames is the frame number that the report
        // prints.
        mFrames.push_back({frame.timestamp, frame.size, frame.crc32});
    }
    void OnWarning(const std::string &) override {}
    // Keeps the error that ended the walk, or an empty one. Warnings and the summary have no part
    // in the comparison.
    void OnEnd(const IvfSummary &, const IvfError &error) override { mError = error; }

    const std::string &Name() const { return mName; }
    const IvfHeader &Header() const { return mHeader; }
    bool HeaderRead() const { return mHeaderRead; }
    const std::vector<FrameDigest> &Frames() const { return mFrames; }
    const IvfError &Error() const { return mError; }

private:
    std::string mName;
    IvfHeader mHeader;
    bool mHeaderRead = false;
    std::vector<FrameDigest> mFrames;
    IvfError mError;
};

// A header field that differs: its JSON key and the two values, each as JSON.
struct FieldDifference {
    // Not owned; HeaderDifferences() fills it with string literals.
    const char *key;
    std::string a;
    std::string b;
};

// Renders both headers to lists of JSON values and compares the texts. One lambda builds both
// lists, so equal indexes mean the same field, and a field added there is compared and printed
// without further changes.
std::vector<FieldDifference> HeaderDifferences(const Side &a, const Side &b) {
    const auto fields = [](const IvfHeader &h) {
        // Compared as written, not as a reduced fraction: 1/30 and 2/60 count as different.
        const std::string timeBase = std::to_string(h.timeBaseScale) + "/" + std::to_string(h.timeBaseRate);
        return std::vector<std::pair<const char *, std::string>>{
            {"signature", Quoted(Printable(h.signature))},
            {"version", std::to_string(h.version)},
            {"headerLength", std::to_string(h.headerLength)},
            {"fourcc", Quoted(Printable(h.fourcc))},
            {"width", std::to_string(h.width)},
            {"height", std::to_string(h.height)},
            {"timeBase", Quoted(timeBase)},
            {"claimedFrameCount", std::to_string(h.claimedFrameCount)},
        };
    };
    std::vector<FieldDifference> differences;
    // With a header missing there is nothing to set side by side. CompareSides() checks separately
    // whether just one file had one.
    if (!a.HeaderRead() || !b.HeaderRead()) {
        return differences;
    }
    const auto first = fields(a.Header());
    const auto second = fields(b.Header());
    for (size_t i = 0; i < first.size(); ++i) {
        if (first[i].second != second[i].second) {
            differences.push_back({first[i].first, first[i].second, second[i].second});
        }
    }
    return differences;
}

// What differs at one frame index: "count" where only one file has the
// frame, else "timestamp", "size" and "crc32" as they differ.
std::vector<const char *> FrameDifference(const Side &a, const Side &b, size_t index) {
    // With 10 and 12 frames, indexes 10 and 11 end here. This must come before the lookups below,
    // which need the index to be valid in both files.
    if (index >= a.Frames().size() || index >= b.Frames().size()) {
        return {"count"};
    }
    const FrameDigest &x = a.Frames()[index];
    const FrameDigest &y = b.Frames()[index];
    std::vector<const char *> what;
    if (x.timestamp != y.timestamp) {
        what.push_back("timestamp");
    }
    if (x.size != y.size) {
        what.push_back("size");
    }
    if (x.crc32 != y.crc32) {
        what.push_back("crc32");
    }
    return what;
}

// The result that both printers share. Details are kept for the first differing frame alone; the
// rest are just counted.
struct Outcome {
    std::vector<FieldDifference> header;
    uint64_t differingFrames = 0;
    bool differs = false;  // some frame differs; firstFrame and firstWhat say where
    uint64_t firstFrame = 0;
    std::vector<const char *> firstWhat;
    bool identical = false;
};

Outcome CompareSides(const Side &a, const Side &b) {
    Outcome outcome;
    outcome.header = HeaderDifferences(a, b);
    // Runs to the longer file's end, so surplus frames count as differences.
    const size_t frames = std::max(a.Frames().size(), b.Frames().size());
    for (size_t i = 0; i < frames; ++i) {
        std::vector<const char *> what = FrameDifference(a, b, i);
        if (what.empty()) {
            continue;
        }
        if (!outcome.differs) {
            outcome.differs = true;
            outcome.firstFrame = i;
            outcome.firstWhat = std::move(what);
        }
        ++outcome.differingFrames;
    }
    // A walk that ended in an error rules out identical, even when all frames read so far agree,
    // because the rest of the file is unknown.
    outcome.identical = a.Error().Empty() && b.Error().Empty() && a.HeaderRead() == b.HeaderRead() &&
                        outcome.header.empty() && !outcome.differs;
    return outcome;
}

// "size 200 / 201, crc32 5d01e2ea / 0f0f0f0f": the values of A and of B.
std::string FrameValues(const Side &a, const Side &b, const Outcome &outcome) {
    // Meaningful only when outcome.differs is set, since firstFrame is 0 otherwise. The two range
    // checks below match the "count" case of FrameDifference().
    const size_t i = outcome.firstFrame;
    if (i >= a.Frames().size()) {
        return "only in B";
    }
    if (i >= b.Frames().size()) {
        return "only in A";
    }
    const FrameDigest &x = a.Frames()[i];
    const FrameDigest &y = b.Frames()[i];
    std::string text;
    for (const char *what : outcome.firstWhat) {
        // Large enough for the longest case: two 20-digit timestamps with the separator take 43
        // characters and the terminator.
        char values[64];
        const std::string key = what;
        if (key == "timestamp") {
            std::snprintf(values, sizeof(values), "%" PRIu64 " / %" PRIu64, x.timestamp, y.timestamp);
        } else if (key == "size") {
            std::snprintf(values, sizeof(values), "%" PRIu32 " / %" PRIu32, x.size, y.size);
        } else {
            std::snprintf(values, sizeof(values), "%08" PRIx32 " / %08" PRIx32, x.crc32, y.crc32);
        }
        text += (text.empty() ? "" : ", ") + key + " " + values;
    }
    return text;
}

void PrintText(const Side &a, const Side &b, const Outcome &outcome) {
    for (const Side *side : {&a, &b}) {
        const size_t frames = side->Frames().size();
        std::printf("%s: %s, %zu %s\n", side == &a ? "A" : "B", side->Name().c_str(), frames,
                    frames == 1 ? "frame" : "frames");
    }
    // Nothing below applies to identical files. If a read error is the sole reason they are not,
    // the text shows zero differing frames, and the cause is what Walk() put on standard error.
    if (outcome.identical) {
        std::printf("identical\n");
        return;
    }
    if (!outcome.header.empty()) {
        std::string fields;
        for (const FieldDifference &field : outcome.header) {
            // The conversion to std::string is needed, as two C strings cannot be joined with +.
            fields += (fields.empty() ? "" : ", ") + std::string(field.key) + " " + field.a + " / " + field.b;
        }
        std::printf("header differs: %s\n", fields.c_str());
    }
    if (outcome.differs) {
        std::printf("first difference: frame %" PRIu64 ": %s\n", outcome.firstFrame,
                    FrameValues(a, b, outcome).c_str());
    }
    std::printf("differing frames: %" PRIu64 "\n", outcome.differingFrames);
}

// Gives a complete JSON value, so PrintJson() inserts it without adding quotes.
std::string JsonError(const Side &side) {
    return side.Error().Empty() ? "null" : Quoted(side.Error().message);
}

void PrintJson(const Side &a, const Side &b, const Outcome &outcome) {
    std::string header;
    for (const FieldDifference &field : outcome.header) {
        // field.a and field.b are JSON already, so quoting them again would corrupt the output;
        // the key is still a bare string.
        header += (header.empty() ? "" : ", ") + Quoted(field.key) + ": [" + field.a + ", " + field.b + "]";
    }
    // Stays null when no frame differs, which keeps the key present in every report.
    std::string first = "null";
    if (outcome.differs) {
        std::string what;
        for (const char *item : outcome.firstWhat) {
            what += (what.empty() ? "" : ", ") + Quoted(item);
        }
        first = "{\"frame\": " + std::to_string(outcome.firstFrame) + ", \"what\": [" + what + "]}";
    }
    std::printf("{\n  \"formatVersion\": %d,\n", JSON_FORMAT_VERSION);
    std::printf(
        "  \"compare\": {\"identical\": %s, \"files\": [%s, %s], \"frames\": [%zu, %zu], "
        "\"differingFrames\": %" PRIu64
        ", \"firstDifference\": %s, \"header\": {%s}, "
        "\"errors\": [%s, %s]}\n}\n",
        outcome.identical ? "true" : "false", Quoted(a.Name()).c_str(), Quoted(b.Name()).c_str(),
        a.Frames().size(), b.Frames().size(), outcome.differingFrames, first.c_str(), header.c_str(),
        JsonError(a).c_str(), JsonError(b).c_str());
}

}  // namespace

// Returns 0 for identical files and 1 otherwise, including when one could not be read. Both are
// walked even if the first fails, so the faults of both get reported.
int CompareFiles(const std::string &a, const std::string &b, bool json) {
    Side first(a);
    Side second(b);
    first.Walk();
    second.Walk();
    const Outcome outcome = CompareSides(first, second);
    if (json) {
        PrintJson(first, second, outcome);
    } else {
        PrintText(first, second, outcome);
    }
    return outcome.identical ? 0 : 1;
}

}  // namespace IvfInfo
