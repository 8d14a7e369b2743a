// A stream (standard input, a pipe, a FIFO, a terminal) copied into an
// unlinked temporary file, so that it is walked as a regular file: the
// library's reader seeks to the start of its stream, which a pipe cannot do.
#ifndef TALUVO_IVF_INFO_STREAM_COPY_H
#define TALUVO_IVF_INFO_STREAM_COPY_H

#include <string>

namespace IvfInfo {

class StreamCopy {
public:
    StreamCopy() = default;
    ~StreamCopy();
    StreamCopy(const StreamCopy &) = delete;
    StreamCopy &operator=(const StreamCopy &) = delete;

    // Reads fd (which may be opened without blocking) to its end into the
    // copy, waiting for a FIFO's writer; false with error set when that
    // fails. A stream that does not start with the IVF signature is copied no
    // further than that (an endless device ends there too).
    bool Make(int fd, std::string &error);
    // A path that opens the copy (under /proc/self/fd).
    std::string Path() const;
    int Fd() const { return mFd; }

private:
    int mFd = -1;
};

}  // namespace IvfInfo

#endif
