/*
 * Makes a scratch file with no name left in the file system, and writes a whole buffer to a
 * descriptor.
 */
#include "TemporaryFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace IvfInfo {

int MakeTemporaryFile(std::string &error) {
    const char *directory = std::getenv("TMPDIR");
    std::string path = std::string(directory != nullptr && *directory != '\0' ? directory : "/tmp") +
                       "/taluvo-ivf-info-XXXXXX";
    // mkostemp fills in the X's inside path itself, so the unlink below removes the file really
    // made.
    const int fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "cannot make a temporary file for the stream in " + path + ": " + std::strerror(errno);
        return -1;
    }
    unlink(path.c_str());
    return fd;
}

bool WriteAll(int fd, const char *bytes, size_t count) {
    while (count > 0) {
        const ssize_t written = write(fd, bytes, count);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // A write of 0 bytes counts as failure too, else the loop could spin without progress.
        if (written <= 0) {
            return false;
        }
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace IvfInfo
