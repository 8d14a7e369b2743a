// Whether a frame of a VP8, VP9 or AV1 stream is a key frame, read from the
// payload's own header as the IVF tool's users see it in ffprobe's packet
// flags. The payload may come from anywhere: every read is bounds-checked,
// and a payload that is cut short or malformed is not a key frame.
#ifndef TALUVO_IVF_INFO_KEY_FRAME_H
#define TALUVO_IVF_INFO_KEY_FRAME_H

#include <cstddef>
#include <string>

#include "PayloadCodec.h"

namespace IvfInfo {

enum class KeyFrame { UNKNOWN, YES, NO };

class KeyFrameReader {
public:
    // fourcc as stored in the file header: "VP80", "VP90" and "AV01" are read;
    // the frames of any other stream are UNKNOWN.
    explicit KeyFrameReader(const std::string &fourcc);

    // Judges one payload; an AV1 stream keeps what its latest sequence header
    // said for the frames after it.
    KeyFrame Judge(const unsigned char *payload, size_t size);

private:
    KeyFrame JudgeAv1(const unsigned char *payload, size_t size);

    PayloadCodec mCodec;
    bool mAv1SequenceSeen = false;
    bool mAv1ReducedStillPicture = false;
};

}  // namespace IvfInfo

#endif
