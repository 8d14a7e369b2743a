// Standard input (a pipe, most often) copied into an unlinked temporary file,
// so that it is walked as a regular file: the library's reader seeks to the
// start of its stream, which a pipe cannot do.
#ifndef TALUVO_IVF_INFO_STANDARD_INPUT_COPY_H
#define TALUVO_IVF_INFO_STANDARD_INPUT_COPY_H

#include <string>

namespace IvfInfo {

class StandardInputCopy {
public:
    StandardInputCopy() = default;
    ~StandardInputCopy();
    StandardInputCopy(const StandardInputCopy &) = delete;
    StandardInputCopy &operator=(const StandardInputCopy &) = delete;

    // Reads standard input to its end into a file in $TMPDIR (/tmp when it is
    // not set); false with error set when that fails.
    bool Make(std::string &error);
    // A path that opens the copy (under /proc/self/fd).
    std::string Path() const;

private:
    int mFd = -1;
};

}  // namespace IvfInfo

#endif
