// Where a copy goes (--output): a file, or standard output for "-". An output
// that exists is opened, without truncating it, and compared with the opened
// input before anything is written, so that a copy never lands on its own
// input; the writer then opens it through that descriptor, the file compared.
#ifndef TALUVO_IVF_INFO_OUTPUT_TARGET_H
#define TALUVO_IVF_INFO_OUTPUT_TARGET_H

#include <sys/stat.h>

#include <string>

namespace IvfInfo {

class OutputTarget {
public:
    OutputTarget() = default;
    ~OutputTarget();
    OutputTarget(const OutputTarget &) = delete;
    OutputTarget &operator=(const OutputTarget &) = delete;

    // False with error set, nothing written, when the output is the input,
    // is "-" while standard output was closed at the start, or exists and
    // cannot be opened for writing (a FIFO without a reader among them).
    bool Open(const std::string &name, const struct stat &input, std::string &error);
    // The path the writer opens.
    const std::string &WriterPath() const { return mWriterPath; }
    // True when the copy goes where standard output goes (the tool's own
    // lines go to standard error then).
    bool IsStandardOutput() const { return mStandardOutput; }

private:
    int mFd = -1;  // an existing output, opened here
    std::string mWriterPath;
    bool mStandardOutput = false;
};

}  // namespace IvfInfo

#endif
