// Writer of IVF stream files (the layout of IvfLayout.h), for dumping encoder
// output frame by frame; StreamFileHeaderParser reads back every stream it
// writes.
//
//     StreamFileWriter writer;
//     if (writer.Open("/data/dump.ivf", "VP90", 1920, 1080, 30, 1) != 0) { return; }
//     writer.WriteFrame(payload, payloadSize, pts);   // once per encoded frame
//     writer.Close();                                 // writes the frame count
#ifndef TALUVO_STREAM_FILE_WRITER_H
#define TALUVO_STREAM_FILE_WRITER_H

#include <cstdint>
#include <memory>

#include "TaluvoExport.h"

namespace Vendor {
namespace Taluvo {

// One IVF file at a time, used by one thread at a time. Every operation returns
// 0 or -1, and logs one error line when it returns -1. Small frames are
// gathered in memory and reach the file when the buffer is full and at Close.
// A write error leaves the file as a complete stream of the frames that reached
// it (a frame cut short is cut off); the frames still held in memory then are
// lost, further frames are refused and Close returns -1, after it has written
// the count of the frames in the file.
class StreamFileWriter {
public:
    // A closed writer; it allocates nothing until the first Open.
    TALUVO_EXPORT StreamFileWriter();
    // Closes an open file as Close does.
    TALUVO_EXPORT ~StreamFileWriter();
    StreamFileWriter(const StreamFileWriter &) = delete;
    StreamFileWriter &operator=(const StreamFileWriter &) = delete;

    // Creates or truncates the file at path and writes the 32-byte file header:
    // "DKIF", version 0, header size 32, the four bytes of fourcc, width,
    // height, the time base (timebaseNum / timebaseDen seconds per timestamp
    // unit) and a frame count of 0. A FIFO is written when it has a reader;
    // without one, Open fails at once instead of waiting for one. A symbolic
    // link is followed; one whose target does not exist yet gets it created.
    // \param path the file's path
    // \param fourcc the codec's four characters, not a terminated string
    // \param width, height the pictures' size in pixels
    // \param timebaseDen, timebaseNum the time base, as above
    // \retval 0 the file is open with its header written
    // \retval -1 for a null path or fourcc, a writer that is already open, a
    // file that cannot be opened (a FIFO without a reader among them) or a
    // header that cannot be written (one error line); the writer stays closed,
    // a file that this call created is removed again, and errno says why the
    // file could not be opened or written.
    TALUVO_EXPORT int32_t Open(const char *path, const char fourcc[4], uint16_t width, uint16_t height,
                               uint32_t timebaseDen, uint32_t timebaseNum);
    // Open with frameCount as the header's frame count from the start. Close
    // stores the number of frames in the file over it where the file can
    // seek; an output that cannot (a pipe, a FIFO, a terminal) keeps this
    // count, so a caller that knows how many frames it will write says so
    // here.
    // \param path, fourcc, width, height, timebaseDen, timebaseNum as above
    // \param frameCount the header's frame count until Close stores another
    // \retval 0 the file is open with its header written
    // \retval -1 as above
    TALUVO_EXPORT int32_t Open(const char *path, const char fourcc[4], uint16_t width, uint16_t height,
                               uint32_t timebaseDen, uint32_t timebaseNum, uint32_t frameCount);
    // Appends one frame: its 12-byte header (size, timestamp) and size bytes
    // of data. -1 when the writer is not open, data is null with a size above
    // 0, size is 0 or above 2147483647 (the reader ends the stream at such a
    // frame), 4294967295 frames were written, an earlier write failed, or the
    // write fails now (errno says why); nothing of a refused frame is written.
    // \param data the frame's payload
    // \param size its size in bytes
    // \param timestamp the presentation time, in time base units
    // \retval 0 the frame is written or held in memory
    // \retval -1 it is refused, or a write failed (one error line)
    TALUVO_EXPORT int32_t WriteFrame(const uint8_t *data, uint32_t size, uint64_t timestamp);
    // Writes the frames held in memory, stores the number of frames in the
    // file in its header (where the output can seek; a pipe keeps the count
    // that Open wrote) and closes it. -1 when the writer is not open, when
    // one of these steps fails (the file is closed all the same; errno says
    // why) or when an earlier write failed.
    // \retval 0 every frame given is in the closed file
    // \retval -1 the writer was not open or frames were lost (one error line)
    TALUVO_EXPORT int32_t Close();

private:
    TALUVO_HIDDEN int32_t WriteHeld(const unsigned char *frameHeader, const uint8_t *data, uint32_t size);
    TALUVO_HIDDEN void Hold(const unsigned char *frameHeader, const uint8_t *data, uint32_t size);
    TALUVO_HIDDEN void KeepWholeFrames(uint64_t written, int error);

    std::unique_ptr<unsigned char[]> mBuffer;  // frames not yet written, from the first Open on
    size_t mBuffered = 0;                      // bytes in mBuffer
    uint32_t mFramesHeld = 0;                  // frames in mBuffer
    uint32_t mFramesInFile = 0;                // whole frames in the file
    uint64_t mFileBytes = 0;                   // the file header and those frames
    int mFd = -1;                              // the open file; -1 when closed
    bool mWriteFailed = false;                 // a write failed since Open
};

}  // namespace Taluvo
}  // namespace Vendor

#endif
