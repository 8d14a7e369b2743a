/*
 * Points descriptor 1 at a temporary file in Begin; End puts it back and copies the file out as
 * one line. A non-negative mSaved means there is a redirection to undo. Restore, shared by End and
 * the destructor, undoes it once.
 */
#include "OneLineOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "TemporaryFile.h"

namespace IvfInfo {

namespace {

constexpr size_t CHUNK_SIZE = size_t{1} << 20;

}  // namespace

OneLineOutput::~OneLineOutput() {
    Restore();
    if (mGathered >= 0) {
        close(mGathered);
    }
}

bool OneLineOutput::Begin(std::string &error) {
    mGathered = MakeTemporaryFile("a JSON line", error);
    if (mGathered < 0) {
        return false;
    }
    // Text buffered earlier must leave now, or it would end up in the gathered file.
    std::fflush(stdout);
    mSaved = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (mSaved < 0 || dup2(mGathered, STDOUT_FILENO) < 0) {
        error = std::string("cannot gather standard output: ") + std::strerror(errno);
        return false;
    }
    return true;
}

void OneLineOutput::End() {
    Restore();
    std::vector<char> chunk(CHUNK_SIZE);
    // Kept across chunks, as a line break can end one chunk and its indentation start the next.
    bool afterBreak = false;
    for (off_t at = 0;;) {
        // Reads by explicit offset, because writing has moved the file's own position.
        const ssize_t got = pread(mGathered, chunk.data(), chunk.size(), at);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        at += got;
        // A line break and the indentation after it go; nothing else does.
        size_t kept = 0;
        for (ssize_t i = 0; i < got; ++i) {
            const char c = chunk[static_cast<size_t>(i)];
            afterBreak = c == '\n' || (afterBreak && c == ' ');
            if (!afterBreak) {
                chunk[kept++] = c;
            }
        }
        std::fwrite(chunk.data(), 1, kept, stdout);
    }
    std::fputc('\n', stdout);
}

void OneLineOutput::Restore() {
    if (mSaved < 0) {
        return;
    }
    // Flushed while descriptor 1 is still the temporary file, so the report's tail is gathered
    // too.
    std::fflush(stdout);
    (void)dup2(mSaved, STDOUT_FILENO);
    close(mSaved);
    mSaved = -1;
}

}  // namespace IvfInfo
