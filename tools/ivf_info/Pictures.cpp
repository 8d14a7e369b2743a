#include "Pictures.h"

#include "Av1Picture.h"

namespace IvfInfo {

const char *PictureTypeName(PictureType type) {
    switch (type) {
        case PictureType::KEY:
            return "key";
        case PictureType::INTER:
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

PictureReader::PictureReader(const std::string &fourcc)
    : mCodec(fourcc == "VP80"   ? Codec::VP8
             : fourcc == "VP90" ? Codec::VP9
             : fourcc == "AV01" ? Codec::AV1
                                : Codec::OTHER) {
    if (mCodec == Codec::AV1) {
        mAv1 = std::make_unique<Av1PictureReader>();
    }
}

PictureReader::~PictureReader() = default;

void PictureReader::Read(const unsigned char *payload, size_t size, Pictures &pictures) {
    pictures.clear();
    switch (mCodec) {
        case Codec::VP8:
            ReadVp8Picture(payload, size, pictures);
            break;
        case Codec::VP9:
            ReadVp9Pictures(payload, size, pictures);
            break;
        case Codec::AV1:
            mAv1->Read(payload, size, pictures);
            break;
        case Codec::OTHER:
            return;
    }
    if (pictures.empty()) {
        pictures.emplace_back();
    }
}

}  // namespace IvfInfo
