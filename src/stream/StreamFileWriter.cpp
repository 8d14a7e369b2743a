#define VIDEO_LOG_TAG "StreamFileWriter"
#include "StreamFileWriter.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#include "IvfLayout.h"
#include "LittleEndian.h"
#include "VideoLog.h"

namespace Vendor {
namespace Taluvo {

namespace {

// Frames are gathered up to this many bytes before they are written: one
// system call per buffer instead of one or two per frame
// (StreamFileWriterBench, BM_WriterFrames with 200-byte frames).
constexpr size_t BUFFER_SIZE = size_t{256} << 10;

// Writes the pieces in order, again after a short write or an interruption.
// The number of bytes written; error is the failing call's errno, or 0 when
// everything was written.
uint64_t WriteAll(int fd, iovec *pieces, int count, int &error) {
    uint64_t written = 0;
    error = 0;
    while (count > 0) {
        const ssize_t result = writev(fd, pieces, count);
        if (result < 0 && errno == EINTR) {
            continue;
        }
        // A result of 0 sets no errno, so it is reported as EIO; trying again could loop forever.
        if (result <= 0) {
            error = result < 0 ? errno : EIO;
            return written;
        }
        auto done = static_cast<size_t>(result);
        written += done;
        // Skips the pieces written whole and then moves the start of the one cut short, changing
        // the caller's array. With pieces of 100, 12 and 50 bytes and a result of 105, the first
        // is skipped and the second resumes at its byte 5 with 7 left.
        for (; count > 0 && done >= pieces->iov_len; --count, ++pieces) {
            done -= pieces->iov_len;
        }
        if (count > 0) {
            pieces->iov_base = static_cast<char *>(pieces->iov_base) + done;
            pieces->iov_len -= done;
        }
    }
    return written;
}

// Attempts at opening a path: each symbolic link to a missing file that is
// followed takes one, and so does a file removed between two opens.
constexpr int OPEN_ATTEMPTS = 40;

// Replaces the path of a symbolic link in name (PATH_MAX bytes) by the path
// of its target, relative to the link's directory where the target is
// relative; target is room for reading the link. False when name is no link
// (any more) or the target's path does not fit, with errno ENAMETOOLONG then.
bool FollowLink(char *name, char *target) {
    const ssize_t length = readlink(name, target, PATH_MAX);
    if (length < 0 || length >= PATH_MAX) {
        errno = length < 0 ? errno : ENAMETOOLONG;
        return false;
    }
    const char *slash = std::strrchr(name, '/');
    const size_t directory = target[0] != '/' && slash != nullptr ? static_cast<size_t>(slash - name) + 1 : 0;
    if (directory + static_cast<size_t>(length) >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(name + directory, target, static_cast<size_t>(length));
    name[directory + static_cast<size_t>(length)] = '\0';
    return true;
}

// Opens path for writing, truncated, and says whether this call created the
// file; name (PATH_MAX bytes) receives the path of the file opened, which
// differs from path where a symbolic link to a missing file was followed to
// create its target; target is room for reading a link. Opened without
// blocking, so that a FIFO without a reader fails at once (ENXIO) instead of
// waiting for one; writes block as usual afterwards.
int OpenForWriting(const char *path, char *name, char *target, bool &created) {
    constexpr int FLAGS = O_WRONLY | O_NONBLOCK | O_CLOEXEC;
    const size_t length = std::strlen(path);
    if (length >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(name, path, length + 1);
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        if (attempt == OPEN_ATTEMPTS) {
            errno = ELOOP;
            return -1;
        }
        fd = open(name, FLAGS | O_CREAT | O_EXCL, 0666);
        created = fd >= 0;
        if (fd >= 0 || errno != EEXIST) {
            break;
        }
        fd = open(name, FLAGS | O_TRUNC);
        if (fd >= 0 || errno != ENOENT) {
            break;
        }
        // Something is there that does not open: a link to a missing file,
        // whose target is created next, or a file removed in between, which
        // is created after all.
        if (!FollowLink(name, target) && errno == ENAMETOOLONG) {
            return -1;
        }
    }
    if (fd < 0) {
        return -1;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        (void)close(fd);
        if (created) {
            (void)unlink(name);
        }
        errno = error;
        return -1;
    }
    return fd;
}

}  // namespace

StreamFileWriter::StreamFileWriter() = default;

StreamFileWriter::~StreamFileWriter() {
    // The result is lost here, so a caller that must know whether the last frames arrived calls
    // Close itself.
    if (mFd >= 0) {
        (void)Close();
    }
}

int32_t StreamFileWriter::Open(const char *path, const char fourcc[4], uint16_t width, uint16_t height,
                               uint32_t timebaseDen, uint32_t timebaseNum) {
    return Open(path, fourcc, width, height, timebaseDen, timebaseNum, 0);
}

int32_t StreamFileWriter::Open(const char *path, const char fourcc[4], uint16_t width, uint16_t height,
                               uint32_t timebaseDen, uint32_t timebaseNum, uint32_t frameCount) {
    CHECK_NULL_RETURN_VAL(path, -1);
    CHECK_NULL_RETURN_VAL(fourcc, -1);
    if (mFd >= 0) {
        VIDEO_LOGE("cannot open %{public}s: the writer is open, Close it first", path);
        return -1;
    }
    if (!mBuffer) {
        mBuffer.reset(new (std::nothrow) unsigned char[BUFFER_SIZE]);
        if (!mBuffer) {
            VIDEO_LOGE("cannot open %{public}s: no memory for the write buffer", path);
            return -1;
        }
    }
    // No frame is held before Open succeeds: the write buffer holds the path
    // names while symbolic links are followed, instead of the caller's stack.
    static_assert(BUFFER_SIZE >= 2 * PATH_MAX, "room for two path names");
    char *const name = reinterpret_cast<char *>(mBuffer.get());
    bool created = false;
    const int fd = OpenForWriting(path, name, name + PATH_MAX, created);
    if (fd < 0) {
        const int error = errno;
        VIDEO_LOGE("cannot create %{public}s: errno %{public}d", path, error);
        errno = error;
        return -1;
    }
    unsigned char header[IVF_FILE_HEADER_SIZE] = {};
    std::memcpy(header + IVF_SIGNATURE_OFFSET, IVF_SIGNATURE, sizeof(IVF_SIGNATURE));
    StoreLittleEndian<uint16_t>(header + IVF_VERSION_OFFSET, IVF_VERSION);
    StoreLittleEndian<uint16_t>(header + IVF_HEADER_SIZE_OFFSET, IVF_FILE_HEADER_SIZE);
    std::memcpy(header + IVF_FOURCC_OFFSET, fourcc, 4);
    StoreLittleEndian<uint16_t>(header + IVF_WIDTH_OFFSET, width);
    StoreLittleEndian<uint16_t>(header + IVF_HEIGHT_OFFSET, height);
    StoreLittleEndian<uint32_t>(header + IVF_TIMEBASE_DEN_OFFSET, timebaseDen);
    StoreLittleEndian<uint32_t>(header + IVF_TIMEBASE_NUM_OFFSET, timebaseNum);
    StoreLittleEndian<uint32_t>(header + IVF_FRAME_COUNT_OFFSET, frameCount);
    iovec piece{header, sizeof(header)};
    int error = 0;
    if (WriteAll(fd, &piece, 1, error) < sizeof(header)) {
        (void)close(fd);
        if (created) {
            (void)unlink(name);
        }
        VIDEO_LOGE("cannot write the file header of %{public}s: errno %{public}d", path, error);
        errno = error;
        return -1;
    }
    mFd = fd;
    mBuffered = 0;
    mFramesHeld = 0;
    mFramesInFile = 0;
    mFileBytes = IVF_FILE_HEADER_SIZE;
    mWriteFailed = false;
    return 0;
}

int32_t StreamFileWriter::WriteFrame(const uint8_t *data, uint32_t size, uint64_t timestamp) {
    if (mFd < 0) {
        VIDEO_LOGE("cannot write a frame: the writer is not open");
        return -1;
    }
    CHECK_RETURN_VAL(data == nullptr && size > 0, -1);
    if (size == 0 || size > IVF_MAX_FRAME_SIZE) {
        VIDEO_LOGE("frame size %{public}u refused: readers end the stream at it", size);
        return -1;
    }
    if (mWriteFailed) {
        VIDEO_LOGE("frame refused: a write failed earlier");
        return -1;
    }
    // Held frames count too, as Close will include them; the 64-bit sum cannot wrap.
    if (uint64_t{mFramesInFile} + mFramesHeld == UINT32_MAX) {
        VIDEO_LOGE("frame refused: the header cannot count more than %{public}u frames", UINT32_MAX);
        return -1;
    }
    unsigned char header[IVF_FRAME_HEADER_SIZE];
    StoreLittleEndian<uint32_t>(header + IVF_FRAME_SIZE_OFFSET, size);
    StoreLittleEndian<uint64_t>(header + IVF_FRAME_TIMESTAMP_OFFSET, timestamp);
    const uint64_t frameBytes = IVF_FRAME_HEADER_SIZE + uint64_t{size};
    // A frame of 262132 bytes plus its 12-byte header fills the buffer exactly and is still held;
    // one byte more goes straight to the file.
    if (frameBytes > BUFFER_SIZE) {
        return WriteHeld(header, data, size);
    }
    // With 262000 bytes held, 144 are free: a 200-byte frame needs 212, so the held frames are
    // written first.
    if (frameBytes > BUFFER_SIZE - mBuffered && WriteHeld(nullptr, nullptr, 0) != 0) {
        return -1;
    }
    // From here a 0 means accepted, not written: a write error shows up in a later WriteFrame or
    // in Close.
    Hold(header, data, size);
    return 0;
}

int32_t StreamFileWriter::Close() {
    if (mFd < 0) {
        VIDEO_LOGE("cannot close: the writer is not open");
        return -1;
    }
    const bool failedBefore = mWriteFailed;
    // Every step is taken whatever the one before gave; the first failure is
    // the one logged.
    const bool held = mBuffered == 0 || WriteHeld(nullptr, nullptr, 0) == 0;
    unsigned char count[4];
    StoreLittleEndian<uint32_t>(count, mFramesInFile);
    // Where the output cannot seek, the header keeps the count Open wrote.
    const bool seekable = lseek(mFd, 0, SEEK_CUR) >= 0 || errno != ESPIPE;
    const bool counted =
        !seekable || pwrite(mFd, count, sizeof(count), IVF_FRAME_COUNT_OFFSET) == sizeof(count);
    const int countError = errno;
    const bool closed = close(mFd) == 0;
    const int closeError = errno;
    mFd = -1;
    if (!held) {
        return -1;
    }
    if (!counted) {
        VIDEO_LOGE("cannot write the frame count into the header: errno %{public}d", countError);
        errno = countError;
        return -1;
    }
    if (!closed) {
        VIDEO_LOGE("cannot close the file: errno %{public}d", closeError);
        errno = closeError;
        return -1;
    }
    if (failedBefore) {
        const uint32_t kept = mFramesInFile;
        VIDEO_LOGE("closed with the %{public}u frames that reached the file before a write failed", kept);
        return -1;
    }
    return 0;
}

void StreamFileWriter::Hold(const unsigned char *frameHeader, const uint8_t *data, uint32_t size) {
    // The caller has made sure that header and data fit; nothing is checked here.
    std::memcpy(mBuffer.get() + mBuffered, frameHeader, IVF_FRAME_HEADER_SIZE);
    std::memcpy(mBuffer.get() + mBuffered + IVF_FRAME_HEADER_SIZE, data, size);
    mBuffered += IVF_FRAME_HEADER_SIZE + size;
    ++mFramesHeld;
}

// The held frames, then, with a frameHeader, one more frame straight from the
// caller's memory.
int32_t StreamFileWriter::WriteHeld(const unsigned char *frameHeader, const uint8_t *data, uint32_t size) {
    const size_t frameHeaderBytes = frameHeader != nullptr ? IVF_FRAME_HEADER_SIZE : 0;
    // The casts only satisfy iovec, since writev does not modify the pieces. Without a frameHeader
    // the last two are empty.
    iovec pieces[] = {{mBuffer.get(), mBuffered},
                      {const_cast<unsigned char *>(frameHeader), frameHeaderBytes},
                      {const_cast<uint8_t *>(data), frameHeader != nullptr ? size : 0}};
    const uint64_t wanted = mBuffered + pieces[1].iov_len + pieces[2].iov_len;
    int error = 0;
    const uint64_t written = WriteAll(mFd, pieces, 3, error);
    if (written < wanted) {
        KeepWholeFrames(written, error);
        return -1;
    }
    mFileBytes += written;
    mFramesInFile += mFramesHeld + (frameHeader != nullptr ? 1 : 0);
    mBuffered = 0;
    mFramesHeld = 0;
    return 0;
}

// After a write that stopped after written bytes (of the held frames and
// possibly one more): counts the held frames that reached the file whole and
// cuts off whatever came after them.
void StreamFileWriter::KeepWholeFrames(uint64_t written, int error) {
    uint64_t kept = 0;
    while (kept < mBuffered) {
        const uint64_t frameEnd = kept + IVF_FRAME_HEADER_SIZE +
                                  LoadLittleEndian<uint32_t>(mBuffer.get() + kept + IVF_FRAME_SIZE_OFFSET);
        if (frameEnd > written) {
            break;
        }
        kept = frameEnd;
        ++mFramesInFile;
    }
    mFileBytes += kept;
    mBuffered = 0;
    mFramesHeld = 0;
    mWriteFailed = true;
    // Each log call stays on one line: compilers differ in the __LINE__ of a
    // macro call that spans lines.
    const uint32_t whole = mFramesInFile;
    if (written > kept && ftruncate(mFd, static_cast<off_t>(mFileBytes)) != 0) {
        const int cut = errno;
        VIDEO_LOGE("write error %{public}d; cut after %{public}u frames: %{public}d", error, whole, cut);
        errno = error;
        return;
    }
    VIDEO_LOGE("write error %{public}d: the file keeps its header and %{public}u whole frames", error, whole);
    errno = error;
}

}  // namespace Taluvo
}  // namespace Vendor
