#include "StreamCopy.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "IvfLayout.h"
#include "TemporaryFile.h"

namespace IvfInfo {

namespace {

constexpr size_t COPY_CHUNK_SIZE = size_t{1} << 20;

// Until fd has bytes or its end (a FIFO: its last writer left). A FIFO
// opened without blocking reads as ended (0 bytes) as long as no writer
// opened it, but polls as quiet, so that it is waited on here.
void WaitForInput(int fd) {
    pollfd wanted{fd, POLLIN, 0};
    while (poll(&wanted, 1, -1) < 0 && errno == EINTR) {
    }
}

std::string Reason(const std::string &what) {
    return what + ": " + std::strerror(errno);
}

}  // namespace

StreamCopy::~StreamCopy() {
    if (mFd >= 0) {
        close(mFd);
    }
}

bool StreamCopy::Make(int fd, std::string &error) {
    mFd = MakeTemporaryFile(error);
    if (mFd < 0) {
        return false;
    }
    using Vendor::Taluvo::IVF_SIGNATURE;
    std::vector<char> chunk(COPY_CHUNK_SIZE);
    uint64_t copied = 0;
    for (;;) {
        WaitForInput(fd);
        const ssize_t got = read(fd, chunk.data(), chunk.size());
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;
        }
        if (got < 0) {
            error = Reason("cannot read the stream");
            return false;
        }
        if (got == 0) {
            return true;
        }
        if (!WriteAll(mFd, chunk.data(), static_cast<size_t>(got))) {
            error = Reason("cannot copy the stream into a temporary file");
            return false;
        }
        // The signature is in the first bytes of the copy.
        const bool signatureCopied =
            copied < sizeof(IVF_SIGNATURE) && copied + static_cast<uint64_t>(got) >= sizeof(IVF_SIGNATURE);
        copied += static_cast<uint64_t>(got);
        char signature[sizeof(IVF_SIGNATURE)];
        if (signatureCopied && (pread(mFd, signature, sizeof(signature), 0) != sizeof(signature) ||
                                std::memcmp(signature, IVF_SIGNATURE, sizeof(signature)) != 0)) {
            return true;
        }
    }
}

std::string StreamCopy::Path() const {
    return "/proc/self/fd/" + std::to_string(mFd);
}

}  // namespace IvfInfo
