/*
 * Init and the format-conversion Process report success at once, and the output buffer stays as
 * the caller passed it.
 */
#include "MediaProcessor.h"

namespace Vendor {
namespace Taluvo {

MediaProcessorHdr2Sdr::MediaProcessorHdr2Sdr() = default;

MediaProcessorHdr2Sdr::~MediaProcessorHdr2Sdr() = default;

int32_t MediaProcessorHdr2Sdr::Init() {
    return 0;
}

int32_t MediaProcessorHdr2Sdr::Process(const FormatConvertParam &, const void *, void *) {
    return 0;
}

}  // namespace Taluvo
}  // namespace Vendor
