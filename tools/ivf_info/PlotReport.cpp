/*
 * Passes the walk's events on to another report while collecting its frames, then writes them as
 * an SVG plot when the walk ends. Open has to succeed first, since OnEnd writes to the descriptor
 * it leaves in mFd. OnEnd closes that descriptor after a full write; on an earlier return the
 * destructor does.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "IvfReport.h"
#include "SvgPlot.h"

namespace IvfInfo {

PlotReport::~PlotReport() {
    if (mFd >= 0) {
        close(mFd);
    }
}

// Opened without truncation, so that the file is compared with the input
// and the copy before any byte of it changes.
bool PlotReport::Open(const struct stat &input, const std::string &copyOutput) {
    const std::string ownFile = "the plot needs a file of its own";
    // Equal paths are refused before open, which would create the file; the inode check below
    // finds one file under two names.
    if (!copyOutput.empty() && copyOutput == mPlotPath) {
        ToStandardError(mPlotPath, "is the copy's file too; " + ownFile);
        return false;
    }
    mFd = open(mPlotPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    struct stat plot {};
    if (mFd < 0 || fstat(mFd, &plot) != 0) {
        ToStandardError(mPlotPath, std::string("cannot create the plot: ") + std::strerror(errno));
        return false;
    }
    const auto same = [&plot](const struct stat &other) {
        // Device and inode together identify a file. Inode 0 never matches, so a zeroed struct
        // stat is not taken for the plot.
        return other.st_ino != 0 && plot.st_dev == other.st_dev && plot.st_ino == other.st_ino;
    };
    struct stat copy {};
    if (same(input)) {
        ToStandardError(mPlotPath, "is FILE itself; " + ownFile);
        return false;
    }
    // A copy that does not exist yet makes stat fail, and then there is nothing to collide with.
    if (!copyOutput.empty() && stat(copyOutput.c_str(), &copy) == 0 && same(copy)) {
        ToStandardError(mPlotPath, "is the copy's file too; " + ownFile);
        return false;
    }
    // Only a regular file is emptied; ftruncate fails on a pipe or a terminal, which is written to
    // as it is.
    if (S_ISREG(plot.st_mode) && ftruncate(mFd, 0) != 0) {
        ToStandardError(mPlotPath, std::string("cannot create the plot: ") + std::strerror(errno));
        return false;
    }
    return true;
}

void PlotReport::OnHeader(const IvfHeader &header) {
    mCodec =
        Printable(header.fourcc) + " " + std::to_string(header.width) + "x" + std::to_string(header.height);
    mReport.OnHeader(header);
}

void PlotReport::OnFrame(const IvfFrame &frame) {
    mStats.Add(frame);
    mReport.OnFrame(frame);
}

void PlotReport::OnEnd(const IvfSummary &summary, const IvfError &error) {
    // The wrapped report ends first, so a plot that cannot be written does not cost its output.
    mReport.OnEnd(summary, error);
    const std::string title =
        Printable(mName) + ": " +
        (summary.headerRead ? mCodec + ", " + std::to_string(summary.fileSize) + " bytes"
                            : std::string("no IVF header read"));
    const std::string svg = SvgPlot(title, mStats.Frames(), summary);
    size_t done = 0;
    while (done < svg.size()) {
        const ssize_t wrote = write(mFd, svg.data() + done, svg.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            ToStandardError(mPlotPath, std::string("cannot write the plot: ") +
                                           (wrote < 0 ? std::strerror(errno) : "nothing written"));
            return;
        }
        done += static_cast<size_t>(wrote);
    }
    // close can still report a failed write, so success is known only here. mFd is cleared either
    // way, or the destructor would close the number a second time.
    mWritten = close(mFd) == 0;
    mFd = -1;
    if (!mWritten) {
        ToStandardError(mPlotPath, std::string("cannot write the plot: ") + std::strerror(errno));
    }
}

}  // namespace IvfInfo
