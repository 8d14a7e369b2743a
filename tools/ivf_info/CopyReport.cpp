#include <cinttypes>

#include "IvfReport.h"

namespace IvfInfo {

void CopyReport::OnHeader(const IvfHeader &header) {
    mOpen = mWriter.Open(mOutput.c_str(), header.fourcc.c_str(), header.width, header.height,
                         header.timeBaseRate, header.timeBaseScale) == 0;
    mWriteFailed = !mOpen;
}

void CopyReport::OnFrame(const IvfFrame &frame) {
    if (frame.payload == nullptr) {
        return;
    }
    if (mWriter.WriteFrame(frame.payload->data(), frame.size, frame.timestamp) != 0) {
        mWriteFailed = true;
        return;
    }
    ++mCopied;
}

void CopyReport::OnWarning(const std::string &text) {
    ToStandardError(mName, "warning: " + text);
}

void CopyReport::OnEnd(const IvfSummary &summary, const std::string &error) {
    mClosed = mOpen && mWriter.Close() == 0 && !mWriteFailed;
    if (!error.empty()) {
        ToStandardError(mName, error);
    }
    if (mOpen && !mClosed) {
        ToStandardError(mOutput, "cannot write the copy (--verbose shows why)");
    } else if (!mOpen && summary.headerRead) {
        ToStandardError(mOutput, "cannot create the copy (--verbose shows why)");
    }
    if (!mClosed) {
        return;
    }
    std::printf("%" PRIu64 " %s copied to %s\n", mCopied, mCopied == 1 ? "frame" : "frames", mOutput.c_str());
    if (error.empty() && !Complete()) {
        ToStandardError(mName, "frames " + std::to_string(mFirst) + "-" + std::to_string(mLast) +
                                   " asked for, but the file ends after " + std::to_string(summary.frames) +
                                   " frames");
    }
}

}  // namespace IvfInfo
