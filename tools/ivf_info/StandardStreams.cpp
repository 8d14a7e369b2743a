#include "StandardStreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace IvfInfo {

namespace {

bool gClosedAtStart[3] = {};

}  // namespace

void OpenClosedStandardStreams() {
    for (int fd = 0; fd < 3; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) {
            continue;
        }
        gClosedAtStart[fd] = true;
        // open gives the lowest free number, which is fd: the ones below it
        // are open by now.
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            (void)dup2(opened, fd);
            (void)close(opened);
        }
    }
}

bool WasClosedAtStart(int fd) {
    return fd >= 0 && fd < 3 && gClosedAtStart[fd];
}

}  // namespace IvfInfo
