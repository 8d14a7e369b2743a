/*
 * Turns a picture type into its name and hands each frame's payload to the reader for the stream's
 * codec, which is chosen once from the fourcc. VP8 and VP9 go to plain functions that get nothing
 * but the payload, while AV1 goes to an object that lives as long as the PictureReader and carries
 * state between calls.
 */
#include "Pictures.h"

#include "Av1Picture.h"

namespace IvfInfo {

const char *PictureTypeName(PictureType type) {
    switch (type) {
        case PictureType::KEY:
            return "key";
        case PictureType::INTER:
            // Leaves for the return below the switch, which also answers for a value outside the
            // enum.
            break;
        case PictureType::INTRA_ONLY:
            return "intra-only";
        case PictureType::SWITCH:
            return "switch";
        case PictureType::SHOWN_AGAIN:
            return "shown-again";
    }
    return "inter";
}

PictureReader::PictureReader(const std::string &fourcc) : mCodec(PayloadCodecOf(fourcc)) {
    if (mCodec == PayloadCodec::AV1) {
        mAv1 = std::make_unique<Av1PictureReader>();
    }
}

// Defined here because the header only declares Av1PictureReader, and unique_ptr needs the
// complete type to delete it.
PictureReader::~PictureReader() = default;

void PictureReader::Read(const unsigned char *payload, size_t size, Pictures &pictures) {
    pictures.clear();
    switch (mCodec) {
        case PayloadCodec::VP8:
            ReadVp8Picture(payload, size, pictures);
            break;
        case PayloadCodec::VP9:
            ReadVp9Pictures(payload, size, pictures);
            break;
        case PayloadCodec::AV1:
            mAv1->Read(payload, size, pictures);
            break;
        case PayloadCodec::OTHER:
            return;
    }
    if (pictures.empty()) {
        pictures.emplace_back();
    }
}

}  // namespace IvfInfo
