/*
 * Walks an IVF file from start to end and hands what it finds to a listener, returning true only
 * when the last frame ends exactly at the end of the file. The library's reader decides through an
 * ifstream where frames begin and how long they are, while a second descriptor on the same file
 * fetches the header fields and timestamps by offset. The two positions are independent, so the
 * walk keeps its own running offset, which must match the stream's. The listener gets the header
 * first, then a possible warning, then each complete frame, and one closing call on success and
 * failure alike.
 */
#include "IvfWalk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "StreamFileHeaderParser.h"

namespace IvfInfo {

namespace {

using Vendor::Taluvo::StreamFileHeaderParser;

constexpr char IVF_SIGNATURE[] = "DKIF";
// Counted without the terminating zero, which sizeof on the array would include.
constexpr size_t IVF_SIGNATURE_SIZE = 4;
// Payloads are read through a buffer of this size: a frame header may claim up
// to 2 GiB, which is no reason to allocate that much.
constexpr size_t PAYLOAD_CHUNK_SIZE = size_t{1} << 20;
// A large stream buffer: two system calls per frame would cost far more than
// the copies out of the buffer.
constexpr size_t STREAM_BUFFER_SIZE = size_t{1} << 20;

// Goes from the last byte to the first, so the highest byte is shifted up furthest. Bytes 38 04
// (hex) with count 2 give 4, then 4 * 256 + 56 = 1080. A count above 8 would push the top bytes
// out of the result.
uint64_t LoadLittleEndian(const unsigned char *bytes, int count) {
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

const char *KindOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a directory";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "not a plain file";
}

std::string FrameAt(uint64_t index, uint64_t offset) {
    return "frame " + std::to_string(index) + " at offset " + std::to_string(offset);
}

std::string CutShort(const std::string &what, uint64_t got, uint64_t wanted) {
    return what + " cut short by the end of the file (" + std::to_string(got) + " of " +
           std::to_string(wanted) + " bytes)";
}

// The file beside the reader's stream: the tool's own reads of the fields the
// reader skips. Opened without blocking, so that a FIFO is recognised by its
// type instead of waited on.
class RawFile {
public:
    explicit RawFile(const std::string &path) : mFd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
    ~RawFile() {
        if (mFd >= 0) {
            close(mFd);
        }
    }
    // A copy would close the same descriptor a second time.
    RawFile(const RawFile &) = delete;
    RawFile &operator=(const RawFile &) = delete;

    int Fd() const { return mFd; }
    // True when all count bytes at offset were read.
    bool ReadAt(uint64_t offset, unsigned char *bytes, size_t count) const {
        // pread leaves the file position alone, so reads may come in any order. A short read
        // counts as failure just like an error.
        return pread(mFd, bytes, count, static_cast<off_t>(offset)) == static_cast<ssize_t>(count);
    }

private:
    int mFd;
};

// Good for one Run: the summary adds up over the walk and is not reset.
class Walk {
public:
    Walk(const std::string &path, IvfWalkListener &listener) : mPath(path), mListener(listener), mRaw(path) {}

    bool Run() {
        if (mRaw.Fd() < 0) {
            // errno still comes from the open in RawFile's constructor, so no call that may change
            // it belongs before this check.
            return Fail("cannot open the file: " + std::string(std::strerror(errno)));
        }
        struct stat status {};
        if (fstat(mRaw.Fd(), &status) != 0) {
            return Fail("cannot open the file: " + std::string(std::strerror(errno)));
        }
        if (!S_ISREG(status.st_mode)) {
            return Fail(std::string("not a regular file (") + KindOf(status.st_mode) +
                        "); only regular files can be walked");
        }
        // Taken once; the header check and the test for a clean end both measure against this
        // size.
        mFileSize = static_cast<uint64_t>(status.st_size);
        return ReadHeader() && WalkFrames();
    }

private:
    // Every failure leaves through here, so the listener gets its closing call with the frames
    // counted so far, and the false return stops the steps after it.
    bool Fail(const std::string &error) {
        mListener.OnEnd(mSummary, error);
        return false;
    }

    bool ReadHeader() {
        unsigned char bytes[IVF_FILE_HEADER_SIZE] = {};
        const bool signatureRead =
            mFileSize >= IVF_SIGNATURE_SIZE && mRaw.ReadAt(0, bytes, IVF_SIGNATURE_SIZE);
        // Tested before the length, so a 10-byte text file is reported as not IVF, while a 10-byte
        // file that starts with DKIF is reported as too short.
        if (signatureRead && std::memcmp(bytes, IVF_SIGNATURE, IVF_SIGNATURE_SIZE) != 0) {
            return Fail("not an IVF file (no DKIF signature)");
        }
        if (mFileSize < IVF_FILE_HEADER_SIZE || !mRaw.ReadAt(0, bytes, sizeof(bytes))) {
            return Fail("shorter than the " + std::to_string(IVF_FILE_HEADER_SIZE) + "-byte IVF file header");
        }
        IvfHeader header;
        header.signature.assign(reinterpret_cast<const char *>(bytes), 4);
        header.version = static_cast<uint16_t>(LoadLittleEndian(bytes + 4, 2));
        header.headerLength = static_cast<uint16_t>(LoadLittleEndian(bytes + 6, 2));
        header.fourcc.assign(reinterpret_cast<const char *>(bytes + 8), 4);
        header.width = static_cast<uint16_t>(LoadLittleEndian(bytes + 12, 2));
        header.height = static_cast<uint16_t>(LoadLittleEndian(bytes + 14, 2));
        header.timeBaseRate = static_cast<uint32_t>(LoadLittleEndian(bytes + 16, 4));
        header.timeBaseScale = static_cast<uint32_t>(LoadLittleEndian(bytes + 20, 4));
        header.claimedFrameCount = static_cast<uint32_t>(LoadLittleEndian(bytes + 24, 4));
        // Set before the listener is called, so that a later failure still reports the header as
        // read along with its claimed count.
        mSummary.headerRead = true;
        mSummary.claimedFrameCount = header.claimedFrameCount;
        mListener.OnHeader(header);
        if (header.headerLength != IVF_FILE_HEADER_SIZE) {
            mListener.OnWarning("header length " + std::to_string(header.headerLength) + " instead of " +
                                std::to_string(IVF_FILE_HEADER_SIZE) + "; frames are read from byte " +
                                std::to_string(IVF_FILE_HEADER_SIZE) + ", as the library reads them");
        }
        return true;
    }

    // Why the reader stopped at offset (a frame header's position) before the
    // end of the file.
    bool FailEarlyEnd(uint64_t offset) {
        // With 5 bytes left and a 12-byte frame header, the error reads "5 of 12 bytes". If a
        // whole header fits, its size field is reported instead, as an unsigned number.
        const uint64_t left = mFileSize - offset;
        if (left < IVF_FRAME_HEADER_SIZE) {
            return Fail(FrameAt(mSummary.frames, offset) + ": " +
                        CutShort("header", left, IVF_FRAME_HEADER_SIZE));
        }
        unsigned char size[4] = {};
        if (!mRaw.ReadAt(offset, size, sizeof(size))) {
            return Fail(FrameAt(mSummary.frames, offset) + ": cannot read the frame header");
        }
        return Fail(FrameAt(mSummary.frames, offset) + ": invalid payload size " +
                    std::to_string(LoadLittleEndian(size, 4)));
    }

    // Reads and drops size payload bytes; the number actually read.
    uint64_t SkipPayload(std::ifstream &file, uint64_t size) {
        uint64_t done = 0;
        while (done < size) {
            // A 2.5 MiB payload takes steps of 1, 1 and 0.5 MiB. mChunk must have been sized
            // before this, since an empty one would make every step 0 and the loop endless.
            const auto step = static_cast<std::streamsize>(std::min<uint64_t>(size - done, mChunk.size()));
            file.read(mChunk.data(), step);
            done += static_cast<uint64_t>(file.gcount());
            if (file.gcount() < step) {
                break;
            }
        }
        return done;
    }

    void Count(const IvfFrame &frame) {
        // The first frame sets the minimum outright, so the field's starting value never competes
        // with real sizes.
        mSummary.smallest = mSummary.frames == 0 ? frame.size : std::min(mSummary.smallest, frame.size);
        mSummary.largest = std::max(mSummary.largest, frame.size);
        ++mSummary.frames;
        mSummary.payloadBytes += frame.size;
    }

    bool WalkFrames() {
        std::vector<char> streamBuffer(STREAM_BUFFER_SIZE);
        std::ifstream file;
        // Must come before open, because libstdc++ ignores a buffer set on an open file. The
        // vector is declared ahead of the stream so that it outlives it.
        file.rdbuf()->pubsetbuf(streamBuffer.data(), static_cast<std::streamsize>(streamBuffer.size()));
        file.open(mPath, std::ios::binary);
        if (!file.is_open()) {
            return Fail("cannot open the file: " + std::string(std::strerror(errno)));
        }
        mChunk.resize(PAYLOAD_CHUNK_SIZE);
        uint64_t offset = IVF_FILE_HEADER_SIZE;
        // headerParsed is false for the first call alone, when the stream still stands at the file
        // header; offset already points past it.
        for (bool headerParsed = false;; headerParsed = true) {
            uint8_t endOfStream = 0;
            int32_t frameReady = 0;
            int32_t frameLength = 0;
            if (StreamFileHeaderParser::GetFrameInfo(file, endOfStream, frameReady, frameLength,
                                                     headerParsed) != 0) {
                return Fail("shorter than the " + std::to_string(IVF_FILE_HEADER_SIZE) +
                            "-byte IVF file header");
            }
            if (frameReady == 0) {
                // No further frame is a clean end only if the frames so far fill the file exactly.
                if (offset != mFileSize) {
                    return FailEarlyEnd(offset);
                }
                mListener.OnEnd(mSummary, "");
                return true;
            }
            IvfFrame frame;
            frame.index = mSummary.frames;
            frame.offset = offset;
            frame.size = static_cast<uint32_t>(frameLength);
            // The reader has just read these bytes, so they are there.
            unsigned char timestamp[8] = {};
            mRaw.ReadAt(offset + 4, timestamp, sizeof(timestamp));
            frame.timestamp = LoadLittleEndian(timestamp, 8);
            const uint64_t got = SkipPayload(file, frame.size);
            // A frame with a cut payload is neither passed to the listener nor counted.
            if (got < frame.size) {
                return Fail(FrameAt(frame.index, offset) + ": " + CutShort("payload", got, frame.size));
            }
            mListener.OnFrame(frame);
            Count(frame);
            // With a 32-byte file header and 12-byte frame headers, a first payload of 100 bytes
            // puts the second frame at 144.
            offset += IVF_FRAME_HEADER_SIZE + got;
        }
    }

    // Only a reference, so the caller's string must outlive the walk.
    const std::string &mPath;
    IvfWalkListener &mListener;
    RawFile mRaw;
    uint64_t mFileSize = 0;
    IvfSummary mSummary;
    std::vector<char> mChunk;
};

}  // namespace

bool WalkIvfFile(const std::string &path, IvfWalkListener &listener) {
    return Walk(path, listener).Run();
}

}  // namespace IvfInfo
