// The codecs whose payload headers the tool reads (key frames, pictures),
// known by the FourCC stored in the file header.
#ifndef TALUVO_IVF_INFO_PAYLOAD_CODEC_H
#define TALUVO_IVF_INFO_PAYLOAD_CODEC_H

#include <string>

namespace IvfInfo {

enum class PayloadCodec { OTHER, VP8, VP9, AV1 };

// "VP80", "VP90" and "AV01"; OTHER for any other FourCC.
inline PayloadCodec PayloadCodecOf(const std::string &fourcc) {
    return fourcc == "VP80"   ? PayloadCodec::VP8
           : fourcc == "VP90" ? PayloadCodec::VP9
           : fourcc == "AV01" ? PayloadCodec::AV1
                              : PayloadCodec::OTHER;
}

}  // namespace IvfInfo

#endif
