// The pictures a frame of a VP8, VP9 or AV1 stream holds, each read from its
// own header: a VP8 frame holds one, a VP9 superframe one per frame in it
// (hidden alt-refs among them), an AV1 temporal unit one per frame header.
// Only the start of each header is read, up to the quantizer index. The
// payload may come from anywhere: every read is bounds-checked, and a field
// that a malformed or cut header does not give is left empty (null).
#ifndef TALUVO_IVF_INFO_PICTURES_H
#define TALUVO_IVF_INFO_PICTURES_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PayloadCodec.h"

namespace IvfInfo {

enum class PictureType { KEY, INTER, INTRA_ONLY, SWITCH, SHOWN_AGAIN };

// "key", "inter", "intra-only", "switch" or "shown-again".
const char *PictureTypeName(PictureType type);

// Each field empty where the codec or the header does not give it.
struct Picture {
    std::optional<PictureType> type;
    std::optional<bool> shown;       // show_frame; a picture shown again is shown
    std::optional<uint32_t> qIndex;  // VP8 y_ac_qi, VP9 and AV1 base_q_idx
    std::optional<uint32_t> width;   // where the header codes the size
    std::optional<uint32_t> height;
    std::optional<uint32_t> refreshFlags;  // VP9 and AV1 refresh_frame_flags
    std::optional<uint32_t> temporalId;    // AV1, from the OBU extension
    std::optional<uint32_t> spatialId;
};

using Pictures = std::vector<Picture>;

// VP8's frame tag and the first partition's header up to y_ac_qi: one picture.
void ReadVp8Picture(const unsigned char *payload, size_t size, Pictures &pictures);
// VP9's uncompressed headers up to base_q_idx: one picture per frame of a
// superframe, or of the payload when it is not one.
void ReadVp9Pictures(const unsigned char *payload, size_t size, Pictures &pictures);

class Av1PictureReader;

// Reads the pictures of a stream's frames in order; an AV1 stream keeps what
// its sequence header and earlier frames said for the frames after them.
class PictureReader {
public:
    // fourcc as stored in the file header: "VP80", "VP90" and "AV01" are read.
    explicit PictureReader(const std::string &fourcc);
    ~PictureReader();
    PictureReader(const PictureReader &) = delete;
    PictureReader &operator=(const PictureReader &) = delete;

    // Whether the stream's frames have pictures to read.
    bool Reads() const { return mCodec != PayloadCodec::OTHER; }
    // pictures becomes the frame's pictures: at least one for a stream that
    // Reads(), all fields empty when none could be read.
    void Read(const unsigned char *payload, size_t size, Pictures &pictures);

private:
    PayloadCodec mCodec;
    std::unique_ptr<Av1PictureReader> mAv1;
};

}  // namespace IvfInfo

#endif
