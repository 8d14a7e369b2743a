/*
 * Each step returns at once, with 0 where it has a result; both Process forms leave their
 * arguments unread and the output buffer as the caller passed it.
 */
#include "MediaProcessor.h"

namespace Vendor {
namespace Taluvo {

MediaProcessorCopybit::MediaProcessorCopybit() = default;

MediaProcessorCopybit::~MediaProcessorCopybit() = default;

int32_t MediaProcessorCopybit::Init() {
    return 0;
}

int32_t MediaProcessorCopybit::Process(const FormatConvertParam &, const void *, void *) {
    return 0;
}

int32_t MediaProcessorCopybit::Process(const CropScaleInfo &, const void *, void *) {
    return 0;
}

void MediaProcessorCopybit::Deinit() {}

void MediaProcessorCopybit::Dump(const uint32_t &) const {}

}  // namespace Taluvo
}  // namespace Vendor
