// FILE as the walk reads it. A regular file is read through the descriptor
// opened here, so that the file compared with the copy's output is the file
// read; a stream (- for standard input, a pipe such as /dev/stdin or <(...),
// a FIFO, a character device) is first copied into a temporary file, since
// the library's reader seeks.
#ifndef TALUVO_IVF_INFO_INPUT_FILE_H
#define TALUVO_IVF_INFO_INPUT_FILE_H

#include <sys/stat.h>

#include <string>

#include "StreamCopy.h"

namespace IvfInfo {

class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;

    // False with error set when a stream cannot be read or copied. A file
    // that cannot be opened is left to the walk, which reports why.
    bool Open(const std::string &name, std::string &error);
    // The path the walk opens.
    const std::string &WalkPath() const { return mWalkPath; }
    // The file read, when it was opened (st_ino 0 otherwise).
    const struct stat &Status() const { return mStatus; }

private:
    int mFd = -1;
    StreamCopy mCopy;
    std::string mWalkPath;
    struct stat mStatus {};
};

}  // namespace IvfInfo

#endif
