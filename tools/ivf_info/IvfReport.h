// The forms of the tool's report, all written as the walk goes: text lines for
// people (errors and warnings on standard error), one line per frame with its
// checksum for comparing dumps with diff, or one JSON document for scripts
// (everything on standard output); and the copy of a range of frames into a
// new file.
#ifndef TALUVO_IVF_INFO_IVF_REPORT_H
#define TALUVO_IVF_INFO_IVF_REPORT_H

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "IvfWalk.h"
#include "StreamFileWriter.h"
#include "SummaryStats.h"

namespace IvfInfo {

// Printable ASCII as it is, any other byte as \xNN.
std::string Printable(const std::string &bytes);

// A JSON string literal of text; bytes that are not UTF-8 become U+FFFD.
std::string Quoted(const std::string &text);

// "taluvo-ivf-info: NAME: TEXT" on standard error, after what standard output
// holds so far, so that the lines keep their order on a terminal.
void ToStandardError(const std::string &name, const std::string &text);

// The file header, a line per frame unless frames is false (with a line per
// picture under it when headers is true), and the summary with the
// statistics.
class TextReport : public IvfWalkListener {
public:
    explicit TextReport(std::string name, bool frames = true, bool headers = false)
        : mName(std::move(name)), mFrames(frames), mHeaders(headers) {}
    void OnHeader(const IvfHeader &header) override;
    void OnFrame(const IvfFrame &frame) override;
    void OnWarning(const std::string &text) override;
    void OnEnd(const IvfSummary &summary, const IvfError &error) override;

protected:
    const std::string &Name() const { return mName; }

private:
    std::string mName;
    bool mFrames;
    bool mHeaders;
    SummaryStats mStats;
};

// "frame INDEX: timestamp T, size S, crc32 XXXXXXXX" per frame (the payload's
// CRC-32 in hexadecimal), nothing else on standard output; warnings and errors
// as in the text report.
class ChecksumReport : public TextReport {
public:
    using TextReport::TextReport;
    void OnHeader(const IvfHeader &) override {}
    void OnFrame(const IvfFrame &frame) override;
    void OnEnd(const IvfSummary &summary, const IvfError &error) override;
};

// The JSON document's form; a consumer checks it before reading further.
// Version 1: formatVersion, file, header, frames (left out with frames false;
// each with its pictures), summary (with the statistics), warnings, error.
constexpr int JSON_FORMAT_VERSION = 1;

class JsonReport : public IvfWalkListener {
public:
    // oneLine: the document on one line, as JSON Lines hold it.
    JsonReport(std::string name, bool checksums, bool frames = true, bool oneLine = false)
        : mName(std::move(name)), mChecksums(checksums), mFrames(frames), mOneLine(oneLine) {}
    void OnHeader(const IvfHeader &header) override;
    void OnFrame(const IvfFrame &frame) override;
    void OnWarning(const std::string &text) override;
    void OnEnd(const IvfSummary &summary, const IvfError &error) override;

private:
    void OpenDocument();
    // A line break and the indentation of depth, or nothing on one line.
    void Break(int depth) const;

    std::string mName;
    bool mChecksums;
    bool mFrames;
    bool mOneLine;
    bool mOpened = false;
    bool mFramesOpen = false;
    std::string mWarnings;  // the items of the "warnings" array
    SummaryStats mStats;
};

// Another report, and at the end the plot of the frames it was given,
// written into plotPath (opened by Open before the walk) with the file's
// name, codec, coded size and size as its title.
class PlotReport : public IvfWalkListener {
public:
    PlotReport(IvfWalkListener &report, std::string name, std::string plotPath)
        : mReport(report), mName(std::move(name)), mPlotPath(std::move(plotPath)) {}
    ~PlotReport() override;
    PlotReport(const PlotReport &) = delete;
    PlotReport &operator=(const PlotReport &) = delete;
    // Opens the plot's file, refusing the input file (the same device and
    // inode as input, where its st_ino is not 0) and the copy's output (when
    // copyOutput is not empty); false with a message on standard error then,
    // nothing written.
    bool Open(const struct stat &input, const std::string &copyOutput);
    void OnHeader(const IvfHeader &header) override;
    void OnFrame(const IvfFrame &frame) override;
    void OnWarning(const std::string &text) override { mReport.OnWarning(text); }
    void OnEnd(const IvfSummary &summary, const IvfError &error) override;
    bool WantsPayload(uint64_t index) const override { return mReport.WantsPayload(index); }
    bool Done() const override { return mReport.Done(); }
    // The plot was written whole.
    bool Written() const { return mWritten; }

private:
    IvfWalkListener &mReport;
    std::string mName;
    std::string mPlotPath;
    std::string mCodec;  // FourCC and size from the header, once read
    int mFd = -1;
    bool mWritten = false;
    SummaryStats mStats;
};

// Frames first to last (0-based, inclusive) written into output through the
// library's writer (which opens writerPath), with the input's header fields
// and the range's length as the frame count until Close stores the count
// copied; one line on lines (standard output, or standard error when the
// copy goes to standard output) says how many frames the copy holds. A range
// that starts at a frame that is not a key frame gets one warning, which
// names the key frame before it; the copy is made all the same.
class CopyReport : public IvfWalkListener {
public:
    CopyReport(std::string name, std::string output, std::string writerPath, uint64_t first, uint64_t last,
               FILE *lines)
        : mName(std::move(name)),
          mOutput(std::move(output)),
          mWriterPath(std::move(writerPath)),
          mFirst(first),
          mLast(last),
          mLines(lines) {}
    void OnHeader(const IvfHeader &header) override;
    void OnFrame(const IvfFrame &frame) override;
    void OnWarning(const std::string &text) override;
    void OnEnd(const IvfSummary &summary, const IvfError &error) override;
    bool WantsPayload(uint64_t index) const override { return mOpen && index >= mFirst && index <= mLast; }
    bool Done() const override { return mWriteFailed || mCopied == mLast - mFirst + 1; }
    // Every frame of the range copied and the copy closed.
    bool Complete() const { return mClosed && mCopied == mLast - mFirst + 1; }

private:
    std::string mName;
    std::string mOutput;
    std::string mWriterPath;
    uint64_t mFirst;
    uint64_t mLast;
    FILE *mLines;
    Vendor::Taluvo::StreamFileWriter mWriter;
    bool mOpen = false;
    bool mClosed = false;
    bool mWriteFailed = false;
    int mWriteError = 0;  // errno of the writer's call that failed
    uint64_t mCopied = 0;
    bool mKeySeen = false;  // a key frame before first; the latest is mLastKey
    uint64_t mLastKey = 0;
};

}  // namespace IvfInfo

#endif
