/*
 * Settles which path the walk opens and which file's status is reported, judging by the type of
 * the opened descriptor rather than by the name, except for "-".
 */
#include "InputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include "StandardStreams.h"

namespace IvfInfo {

InputFile::~InputFile() {
    if (mFd >= 0) {
        close(mFd);
    }
}

bool InputFile::Open(const std::string &name, std::string &error) {
    mWalkPath = name;
    int stream = -1;
    if (name == "-") {
        if (WasClosedAtStart(STDIN_FILENO)) {
            error = "standard input is closed";
            return false;
        }
        stream = STDIN_FILENO;
    } else {
        // Without blocking, so that the type is known before a FIFO is waited on.
        mFd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (mFd < 0 || fstat(mFd, &mStatus) != 0) {
            mStatus = {};
            return true;
        }
        if (!S_ISFIFO(mStatus.st_mode) && !S_ISCHR(mStatus.st_mode)) {
            // This path leads through mFd, so it works only while this object lives and keeps the
            // descriptor open.
            mWalkPath = "/proc/self/fd/" + std::to_string(mFd);
            return true;
        }
        stream = mFd;
    }
    if (!mCopy.Make(stream, error)) {
        return false;
    }
    mWalkPath = mCopy.Path();
    // For a stream, the status is that of the temporary copy.
    if (fstat(mCopy.Fd(), &mStatus) != 0) {
        mStatus = {};
    }
    return true;
}

}  // namespace IvfInfo
