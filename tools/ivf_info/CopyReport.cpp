/*
 * Turns the events of one walk into a copied file: the header creates the output, payloads from
 * the range are appended, and the end closes it and prints the outcome. The flags set along the
 * way feed WantsPayload and Done, so a failed create or write ends the walk before another frame
 * is delivered.
 */
#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "IvfReport.h"

namespace IvfInfo {

void CopyReport::OnHeader(const IvfHeader &header) {
    // An output that cannot seek (a pipe) keeps this count.
    const auto rangeLength = static_cast<uint32_t>(mLast - mFirst + 1);
    mOpen = mWriter.Open(mWriterPath.c_str(), header.fourcc.c_str(), header.width, header.height,
                         header.timeBaseRate, header.timeBaseScale, rangeLength) == 0;
    mWriteError = mOpen ? 0 : errno;
    mWriteFailed = !mOpen;
}

void CopyReport::OnFrame(const IvfFrame &frame) {
    if (frame.index < mFirst && frame.key == KeyFrame::YES) {
        mKeySeen = true;
        mLastKey = frame.index;
    }
    if (frame.index == mFirst && frame.key == KeyFrame::NO && mOpen) {
        ToStandardError(mName, "warning: frame " + std::to_string(mFirst) +
                                   " is not a key frame, so the copy " + "may not decode; " +
                                   (mKeySeen ? "the key frame before it is frame " + std::to_string(mLastKey)
                                             : std::string("no frame before it is a key frame")));
    }
    // The walk hands over a payload only where WantsPayload agreed, so frames before the range
    // stop here, having served the key frame search alone.
    if (frame.payload == nullptr) {
        return;
    }
    if (mWriter.WriteFrame(frame.payload->data(), frame.size, frame.timestamp) != 0) {
        mWriteError = errno;
        mWriteFailed = true;
        return;
    }
    ++mCopied;
}

void CopyReport::OnWarning(const std::string &text) {
    ToStandardError(mName, "warning: " + text);
}

void CopyReport::OnEnd(const IvfSummary &summary, const IvfError &error) {
    const bool wasOpen = mOpen;
    if (mOpen) {
        const bool closed = mWriter.Close() == 0;
        // The first failure keeps its errno: a close that fails after a failed write must not
        // replace the earlier cause.
        if (!closed && mWriteError == 0) {
            mWriteError = errno;
        }
        mClosed = closed && !mWriteFailed;
        mOpen = false;
    }
    if (!error.Empty()) {
        ToStandardError(mName, error.message);
    }
    const std::string why = mWriteError != 0 ? std::strerror(mWriteError) : "unknown cause";
    if (wasOpen && !mClosed) {
        // mOpen is also false when the walk ended before OnHeader; headerRead keeps that case from
        // being blamed on the output.
        ToStandardError(mOutput, "cannot write the copy: " + why);
    } else if (!wasOpen && summary.headerRead) {
        ToStandardError(mOutput, "cannot create the copy: " + why);
    }
    if (!mClosed) {
        return;
    }
    std::fflush(stdout);
    std::fprintf(mLines, "%" PRIu64 " %s copied to %s\n", mCopied, mCopied == 1 ? "frame" : "frames",
                 mOutput.c_str());
    // With 5-9 asked of a 7-frame file, mCopied is 2 rather than 5 and this line is printed; after
    // a walk error, the message above already explains the short copy.
    if (error.Empty() && !Complete()) {
        ToStandardError(mName, "frames " + std::to_string(mFirst) + "-" + std::to_string(mLast) +
                                   " asked for, but the file ends after " + std::to_string(summary.frames) +
                                   " frames");
    }
}

}  // namespace IvfInfo
