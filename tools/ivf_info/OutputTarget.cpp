#include "OutputTarget.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "StandardStreams.h"

namespace IvfInfo {

namespace {

bool SameFile(const struct stat &a, const struct stat &b) {
    return a.st_ino != 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

OutputTarget::~OutputTarget() {
    if (mFd >= 0) {
        close(mFd);
    }
}

bool OutputTarget::Open(const std::string &name, const struct stat &input, std::string &error) {
    const bool standardOutputOpen = !WasClosedAtStart(STDOUT_FILENO);
    int fd = STDOUT_FILENO;
    if (name == "-") {
        if (!standardOutputOpen) {
            error = "standard output is closed";
            return false;
        }
    } else {
        // Without blocking, as the writer opens it: a FIFO without a reader
        // fails at once.
        mFd = open(name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (mFd < 0 && errno == ENOENT) {
            // Nothing there (or a link to nothing): the writer creates a new
            // file, which is not the input.
            mWriterPath = name;
            return true;
        }
        if (mFd < 0) {
            error = std::string("cannot create the copy: ") + std::strerror(errno);
            return false;
        }
        fd = mFd;
    }
    struct stat output {};
    struct stat standardOutput {};
    if (fstat(fd, &output) != 0) {
        error = std::string("cannot create the copy: ") + std::strerror(errno);
        return false;
    }
    if (SameFile(output, input)) {
        error = "is FILE itself; the copy needs a file of its own";
        return false;
    }
    mStandardOutput =
        standardOutputOpen && fstat(STDOUT_FILENO, &standardOutput) == 0 && SameFile(output, standardOutput);
    mWriterPath = "/proc/self/fd/" + std::to_string(fd);
    return true;
}

}  // namespace IvfInfo
