/*
 * Drains standard input into a temporary file whose name is removed at once, and offers a path
 * through the descriptor that stays open. Path is of use only after Make returned true and while
 * the object lives, because the destructor closes that descriptor.
 */
#include "StandardInputCopy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace IvfInfo {

namespace {

constexpr size_t COPY_CHUNK_SIZE = size_t{1} << 20;

// Reads errno, so it has to come right after the call that failed.
std::string Reason(const std::string &what) {
    return what + ": " + std::strerror(errno);
}

// Writes all count bytes, again after a short write or an interruption.
bool WriteAll(int fd, const char *bytes, size_t count) {
    while (count > 0) {
        const ssize_t written = write(fd, bytes, count);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // A write of 0 bytes counts as a failure; going on would repeat it without end.
        if (written <= 0) {
            return false;
        }
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

StandardInputCopy::~StandardInputCopy() {
    if (mFd >= 0) {
        close(mFd);
    }
}

bool StandardInputCopy::Make(std::string &error) {
    // A closed standard input is told as such; the temporary file would
    // otherwise take its descriptor and be read as the input.
    if (fcntl(STDIN_FILENO, F_GETFD) < 0) {
        error = errno == EBADF ? "standard input is closed" : Reason("cannot use standard input");
        return false;
    }
    const char *directory = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkstemp replaces the six X in place, so it needs the
    // string's own writable buffer.
    std::string path = std::string(directory != nullptr && *directory != '\0' ? directory : "/tmp") +
                       "/taluvo-ivf-info-XXXXXX";
    mFd = mkstemp(path.data());
    if (mFd < 0) {
        error = Reason("cannot make a temporary file for standard input in " + path);
        return false;
    }
    // Without a name the file lasts only as long as it is open, so it goes away even if the
    // process is killed.
    unlink(path.c_str());
    std::vector<char> chunk(COPY_CHUNK_SIZE);
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = Reason("cannot read standard input");
            return false;
        }
        // The end of the input; an empty input therefore succeeds with an empty copy.
        if (got == 0) {
            return true;
        }
        if (!WriteAll(mFd, chunk.data(), static_cast<size_t>(got))) {
            error = Reason("cannot copy standard input into a temporary file");
            return false;
        }
    }
}

std::string StandardInputCopy::Path() const {
    // Opening this path on Linux gives a new file offset at 0, so mFd may stay at the end of what
    // was written.
    return "/proc/self/fd/" + std::to_string(mFd);
}

}  // namespace IvfInfo
