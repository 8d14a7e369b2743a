#include "IvfWalk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <new>
#include <optional>
#include <vector>

#include "Crc32.h"
#include "IvfLayout.h"
#include "StreamFileHeaderParser.h"

namespace IvfInfo {

namespace {

using Kind = IvfError::Kind;
using Vendor::Taluvo::IVF_FILE_HEADER_SIZE;
using Vendor::Taluvo::IVF_FRAME_HEADER_SIZE;
using Vendor::Taluvo::IVF_SIGNATURE;
using Vendor::Taluvo::StreamFileHeaderParser;
namespace Layout = Vendor::Taluvo;
// Payloads are read through a buffer of this size: a frame header may claim up
// to 2 GiB, which is no reason to allocate that much.
constexpr size_t PAYLOAD_CHUNK_SIZE = size_t{1} << 20;
// A large stream buffer: two system calls per frame would cost far more than
// the copies out of the buffer.
constexpr size_t STREAM_BUFFER_SIZE = size_t{1} << 20;

uint64_t LoadLittleEndian(const unsigned char *bytes, size_t count) {
    uint64_t value = 0;
    for (size_t i = count; i > 0; --i) {
        value = (value << 8) | bytes[i - 1];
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
    RawFile(const RawFile &) = delete;
    RawFile &operator=(const RawFile &) = delete;

    int Fd() const { return mFd; }
    // True when all count bytes at offset were read.
    bool ReadAt(uint64_t offset, unsigned char *bytes, size_t count) const {
        return pread(mFd, bytes, count, static_cast<off_t>(offset)) == static_cast<ssize_t>(count);
    }

private:
    int mFd;
};

// The bytes a file stream has read ahead of its position: a frame header's
// timestamp, which the reader skips, is taken from there before the reader
// consumes the header, saving a system call per frame. (A member pointer
// named through this class reaches the stream buffer's protected view.)
class ReadAhead : public std::filebuf {
public:
    // Copies count bytes from the stream's position on; false when fewer
    // are buffered.
    static bool Copy(std::filebuf &buffer, unsigned char *bytes, size_t count) {
        const char *next = (buffer.*&ReadAhead::gptr)();
        const char *end = (buffer.*&ReadAhead::egptr)();
        if (next == nullptr || static_cast<size_t>(end - next) < count) {
            return false;
        }
        std::memcpy(bytes, next, count);
        return true;
    }
};

class Walk {
public:
    Walk(const std::string &path, IvfWalkListener &listener, const IvfWalkOptions &options)
        : mPath(path), mListener(listener), mOptions(options), mRaw(path) {}

    bool Run() {
        if (mRaw.Fd() < 0) {
            return Fail(Kind::UNREADABLE, "cannot open the file: " + std::string(std::strerror(errno)));
        }
        struct stat status {};
        if (fstat(mRaw.Fd(), &status) != 0) {
            return Fail(Kind::UNREADABLE, "cannot open the file: " + std::string(std::strerror(errno)));
        }
        if (!S_ISREG(status.st_mode)) {
            return Fail(Kind::UNREADABLE, std::string("not a regular file (") + KindOf(status.st_mode) +
                                              "); only regular files can be walked");
        }
        mFileSize = static_cast<uint64_t>(status.st_size);
        mSummary.fileSize = mFileSize;
        return ReadHeader() && WalkFrames();
    }

private:
    bool Fail(Kind kind, const std::string &message) {
        IvfError error;
        error.kind = kind;
        error.message = message;
        mListener.OnEnd(mSummary, error);
        return false;
    }

    // A fault at the frame with this index, whose header is at offset.
    bool FailAt(Kind kind, uint64_t index, uint64_t offset, const std::string &what) {
        IvfError error;
        error.kind = kind;
        error.atFrame = true;
        error.frame = index;
        error.offset = offset;
        error.message =
            "frame " + std::to_string(index) + " at offset " + std::to_string(offset) + ": " + what;
        mListener.OnEnd(mSummary, error);
        return false;
    }

    bool ReadHeader() {
        unsigned char bytes[IVF_FILE_HEADER_SIZE] = {};
        const bool signatureRead =
            mFileSize >= sizeof(IVF_SIGNATURE) && mRaw.ReadAt(0, bytes, sizeof(IVF_SIGNATURE));
        if (signatureRead && std::memcmp(bytes, IVF_SIGNATURE, sizeof(IVF_SIGNATURE)) != 0) {
            return Fail(Kind::NOT_IVF, "not an IVF file (no DKIF signature)");
        }
        if (mFileSize < IVF_FILE_HEADER_SIZE || !mRaw.ReadAt(0, bytes, sizeof(bytes))) {
            return Fail(Kind::NOT_IVF,
                        "shorter than the " + std::to_string(IVF_FILE_HEADER_SIZE) + "-byte IVF file header");
        }
        const auto field = [&bytes](size_t offset, size_t count) {
            return LoadLittleEndian(bytes + offset, count);
        };
        IvfHeader header;
        header.signature.assign(reinterpret_cast<const char *>(bytes + Layout::IVF_SIGNATURE_OFFSET), 4);
        header.version = static_cast<uint16_t>(field(Layout::IVF_VERSION_OFFSET, 2));
        header.headerLength = static_cast<uint16_t>(field(Layout::IVF_HEADER_SIZE_OFFSET, 2));
        header.fourcc.assign(reinterpret_cast<const char *>(bytes + Layout::IVF_FOURCC_OFFSET), 4);
        header.width = static_cast<uint16_t>(field(Layout::IVF_WIDTH_OFFSET, 2));
        header.height = static_cast<uint16_t>(field(Layout::IVF_HEIGHT_OFFSET, 2));
        header.timeBaseRate = static_cast<uint32_t>(field(Layout::IVF_TIMEBASE_DEN_OFFSET, 4));
        header.timeBaseScale = static_cast<uint32_t>(field(Layout::IVF_TIMEBASE_NUM_OFFSET, 4));
        header.claimedFrameCount = static_cast<uint32_t>(field(Layout::IVF_FRAME_COUNT_OFFSET, 4));
        mSummary.headerRead = true;
        mSummary.timeBaseRate = header.timeBaseRate;
        mSummary.timeBaseScale = header.timeBaseScale;
        mKeyFrames.emplace(header.fourcc);
        mPictures.emplace(header.fourcc);
        mSummary.claimedFrameCount = header.claimedFrameCount;
        mListener.OnHeader(header);
        if (header.headerLength != IVF_FILE_HEADER_SIZE) {
            mListener.OnWarning("header length " + std::to_string(header.headerLength) + " instead of " +
                                std::to_string(IVF_FILE_HEADER_SIZE) + "; frames are read from byte " +
                                std::to_string(IVF_FILE_HEADER_SIZE) + ", as the library reads them");
        }
        return true;
    }

    // The end of what the walk may read: the size at the start, or less when
    // the file was cut shorter since.
    uint64_t End() const {
        struct stat status {};
        if (fstat(mRaw.Fd(), &status) == 0 && static_cast<uint64_t>(status.st_size) < mFileSize) {
            return static_cast<uint64_t>(status.st_size);
        }
        return mFileSize;
    }

    // Why the reader stopped at offset (a frame header's position) before the
    // end of the file.
    bool FailEarlyEnd(uint64_t offset) {
        const uint64_t end = End();
        const uint64_t left = end > offset ? end - offset : 0;
        if (left < IVF_FRAME_HEADER_SIZE) {
            return FailAt(Kind::TRUNCATED, mSummary.frames, offset,
                          CutShort("header", left, IVF_FRAME_HEADER_SIZE));
        }
        unsigned char size[4] = {};
        if (!mRaw.ReadAt(offset + Layout::IVF_FRAME_SIZE_OFFSET, size, sizeof(size))) {
            return FailAt(Kind::UNREADABLE, mSummary.frames, offset, "cannot read the frame header");
        }
        return FailAt(Kind::INVALID_FRAME, mSummary.frames, offset,
                      "invalid payload size " + std::to_string(LoadLittleEndian(size, sizeof(size))));
    }

    // Reads up to available of the frame's payload bytes, computing their
    // checksum and keeping them when asked; the number read. The headers of
    // a VP8, VP9 or AV1 payload are read from all of it, since they may lie
    // anywhere in it (the frames of a VP9 superframe, the OBUs of an AV1
    // temporal unit after a key frame's tiles): from the read buffer when the
    // payload fits in it, else from the payload kept whole.
    uint64_t ReadPayload(std::ifstream &file, IvfFrame &frame, uint64_t available) {
        const uint64_t wanted = std::min<uint64_t>(frame.size, available);
        const bool listenerWants = mListener.WantsPayload(frame.index);
        const bool keep = listenerWants || (mPictures->Reads() && wanted > mChunk.size());
        mPayload.clear();
        uint32_t crc = 0;
        uint64_t done = 0;
        while (done < wanted) {
            const auto step = static_cast<std::streamsize>(std::min<uint64_t>(wanted - done, mChunk.size()));
            file.read(reinterpret_cast<char *>(mChunk.data()), step);
            const auto got = static_cast<size_t>(file.gcount());
            if (mOptions.checksums) {
                crc = Crc32(crc, mChunk.data(), got);
            }
            if (keep && !Keep(got)) {
                return done;
            }
            done += got;
            if (file.gcount() < step) {
                break;
            }
        }
        frame.crc32 = crc;
        const unsigned char *bytes = keep ? mPayload.data() : mChunk.data();
        const size_t size = keep ? mPayload.size() : done;
        frame.key = mKeyFrames->Judge(bytes, size);
        if (mOptions.pictures && mPictures->Reads()) {
            mPictures->Read(bytes, size, mFramePictures);
            frame.pictures = &mFramePictures;
        }
        frame.payload = listenerWants ? &mPayload : nullptr;
        return done;
    }

    // Appends count bytes of mChunk to the kept payload; false when that
    // needs more memory than there is.
    bool Keep(size_t count) {
        try {
            mPayload.insert(mPayload.end(), mChunk.begin(), mChunk.begin() + static_cast<ptrdiff_t>(count));
            return true;
        } catch (const std::bad_alloc &) {
            mOutOfMemory = true;
            return false;
        }
    }

    void Count(const IvfFrame &frame) {
        mSummary.firstTimestamp =
            mSummary.frames == 0 ? frame.timestamp : std::min(mSummary.firstTimestamp, frame.timestamp);
        mSummary.lastTimestamp = std::max(mSummary.lastTimestamp, frame.timestamp);
        mSummary.smallest = mSummary.frames == 0 ? frame.size : std::min(mSummary.smallest, frame.size);
        mSummary.largest = std::max(mSummary.largest, frame.size);
        ++mSummary.frames;
        mSummary.payloadBytes += frame.size;
    }

    // Frames up to the size the file had at the start; offset, the position of
    // the next frame header, never passes it.
    bool WalkFrames() {
        std::vector<char> streamBuffer(STREAM_BUFFER_SIZE);
        std::ifstream file;
        file.rdbuf()->pubsetbuf(streamBuffer.data(), static_cast<std::streamsize>(streamBuffer.size()));
        file.open(mPath, std::ios::binary);
        if (!file.is_open()) {
            return Fail(Kind::UNREADABLE, "cannot open the file: " + std::string(std::strerror(errno)));
        }
        mChunk.resize(PAYLOAD_CHUNK_SIZE);
        uint64_t offset = IVF_FILE_HEADER_SIZE;
        for (bool headerParsed = false;; headerParsed = true) {
            // The next frame header, while the stream still holds it.
            unsigned char header[IVF_FRAME_HEADER_SIZE] = {};
            const bool headerBuffered =
                headerParsed && ReadAhead::Copy(*file.rdbuf(), header, sizeof(header));
            uint8_t endOfStream = 0;
            int32_t frameReady = 0;
            int32_t frameLength = 0;
            if (StreamFileHeaderParser::GetFrameInfo(file, endOfStream, frameReady, frameLength,
                                                     headerParsed) != 0) {
                return Fail(Kind::NOT_IVF, "shorter than the " + std::to_string(IVF_FILE_HEADER_SIZE) +
                                               "-byte IVF file header");
            }
            if (offset == mFileSize || mListener.Done()) {
                // Whatever came after the start is not ours to walk.
                mListener.OnEnd(mSummary, IvfError());
                return true;
            }
            if (frameReady == 0) {
                return FailEarlyEnd(offset);
            }
            const uint64_t left = mFileSize - offset;
            if (left < IVF_FRAME_HEADER_SIZE) {
                return FailAt(Kind::TRUNCATED, mSummary.frames, offset,
                              CutShort("header", left, IVF_FRAME_HEADER_SIZE));
            }
            IvfFrame frame;
            frame.index = mSummary.frames;
            frame.offset = offset;
            frame.size = static_cast<uint32_t>(frameLength);
            unsigned char *const timestamp = header + Layout::IVF_FRAME_TIMESTAMP_OFFSET;
            const size_t timestampSize = sizeof(header) - Layout::IVF_FRAME_TIMESTAMP_OFFSET;
            if (!headerBuffered) {
                // The reader has just read these bytes, so they are there.
                mRaw.ReadAt(offset + Layout::IVF_FRAME_TIMESTAMP_OFFSET, timestamp, timestampSize);
            }
            frame.timestamp = LoadLittleEndian(timestamp, timestampSize);
            const uint64_t got = ReadPayload(file, frame, left - IVF_FRAME_HEADER_SIZE);
            if (mOutOfMemory) {
                return FailAt(Kind::OUT_OF_MEMORY, frame.index, offset,
                              "no memory for its " + std::to_string(frame.size) + "-byte payload");
            }
            if (got < frame.size) {
                return FailAt(Kind::TRUNCATED, frame.index, offset, CutShort("payload", got, frame.size));
            }
            mListener.OnFrame(frame);
            Count(frame);
            offset += IVF_FRAME_HEADER_SIZE + got;
        }
    }

    const std::string &mPath;
    IvfWalkListener &mListener;
    const IvfWalkOptions &mOptions;
    RawFile mRaw;
    uint64_t mFileSize = 0;  // at the start
    IvfSummary mSummary;
    std::vector<unsigned char> mChunk;
    std::vector<unsigned char> mPayload;  // of the frame read last, when kept
    bool mOutOfMemory = false;
    std::optional<KeyFrameReader> mKeyFrames;  // once the header was read
    std::optional<PictureReader> mPictures;    // likewise
    Pictures mFramePictures;                   // of the frame read last
};

}  // namespace

const char *KindName(IvfError::Kind kind) {
    switch (kind) {
        case Kind::NONE:
            break;
        case Kind::UNREADABLE:
            return "unreadable";
        case Kind::NOT_IVF:
            return "not-ivf";
        case Kind::TRUNCATED:
            return "truncated";
        case Kind::INVALID_FRAME:
            return "invalid-frame";
        case Kind::OUT_OF_MEMORY:
            return "out-of-memory";
    }
    return "none";
}

double DurationSeconds(const IvfSummary &summary) {
    if (summary.frames < 2 || summary.timeBaseRate == 0) {
        return -1;
    }
    const double span = static_cast<double>(summary.lastTimestamp - summary.firstTimestamp);
    const double frames = static_cast<double>(summary.frames);
    return span * frames / (frames - 1) * summary.timeBaseScale / summary.timeBaseRate;
}

int64_t BitRate(const IvfSummary &summary) {
    if (DurationSeconds(summary) <= 0) {
        return -1;
    }
    // bits / (span * frames / (frames - 1) * scale / rate), in integers where
    // they do not overflow, so that an even rate comes out exact.
    __extension__ typedef unsigned __int128 Wide;
    const Wide span = summary.lastTimestamp - summary.firstTimestamp;
    Wide divisor = 0;
    Wide dividend = 0;
    if (!__builtin_mul_overflow(span * summary.frames, Wide{summary.timeBaseScale}, &divisor) &&
        !__builtin_mul_overflow(Wide{summary.fileSize} * 8 * summary.timeBaseRate, Wide{summary.frames - 1},
                                &dividend) &&
        divisor > 0) {
        const Wide rate = dividend / divisor;
        return rate > INT64_MAX ? INT64_MAX : static_cast<int64_t>(rate);
    }
    const double rate = static_cast<double>(summary.fileSize) * 8 / DurationSeconds(summary);
    return rate >= static_cast<double>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(rate);
}

bool WalkIvfFile(const std::string &path, IvfWalkListener &listener, const IvfWalkOptions &options) {
    return Walk(path, listener, options).Run();
}

}  // namespace IvfInfo
