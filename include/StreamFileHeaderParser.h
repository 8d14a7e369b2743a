// Reader of IVF stream files: the 32-byte file header, then one 12-byte frame
// header per call. The caller owns the stream (opened in binary mode) and reads
// each frame's payload itself; the stream's position is the reader's only state.
#ifndef TALUVO_STREAM_FILE_HEADER_PARSER_H
#define TALUVO_STREAM_FILE_HEADER_PARSER_H

#include <cstdint>
#include <fstream>

#include "TaluvoExport.h"

namespace Vendor {
namespace Taluvo {

// The reader's operations; the class holds no data, and any thread may call
// them, each with its own stream.
class StreamFileHeaderParser {
public:
    // Reads the next frame header; with headerParsed false it first rewinds and
    // reads the file header. Returns -1 (outputs untouched) when the file is
    // shorter than its header, else 0. The outputs are only ever set, never
    // cleared: endOfStream to 1 when no further frame can be read, frameReady to
    // 1 when a frame header with a payload size of at least 1 was read, and
    // frameLength to the payload size of every complete frame header. So a
    // caller resets endOfStream and frameReady before each call and, whenever
    // frameReady was set, reads exactly frameLength payload bytes before the
    // next call.
    // \param file the stream, opened in binary mode
    // \param endOfStream, frameReady, frameLength set as above
    // \param headerParsed false for the first call, to read the file header
    // \retval 0 a frame header was read, or the stream ended
    // \retval -1 the file is shorter than its header; the outputs are untouched
    TALUVO_EXPORT static int32_t GetFrameInfo(std::ifstream &file, uint8_t &endOfStream, int32_t &frameReady,
                                              int32_t &frameLength, bool headerParsed);

private:
    // Reads the 32-byte file header from the start of the stream: 0, or -1 with
    // the stream cleared and back at 0 when fewer bytes are there.
    static int32_t DecodeIvfFileHeader(std::ifstream &file);
};

}  // namespace Taluvo
}  // namespace Vendor

#endif
