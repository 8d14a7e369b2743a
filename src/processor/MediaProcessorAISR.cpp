#include "MediaProcessor.h"

#include <new>

namespace Vendor {
namespace Taluvo {

MediaProcessorAISR::MediaProcessorAISR() = default;

MediaProcessorAISR::~MediaProcessorAISR() = default;

int32_t MediaProcessorAISR::Init() {
    return 0;
}

int32_t MediaProcessorAISR::Process(const FormatConvertParam &, const void *, void *) {
    return 0;
}

int32_t MediaProcessorAISR::Process(const CropScaleInfo &, const void *, void *) {
    return 0;
}

void MediaProcessorAISR::Deinit() {}

int32_t MediaProcessorAISR::CreateAlgorithmInstance(const AlgoInstanceParam &param) {
    // Results, not exceptions: a copy that cannot be allocated keeps the old name.
    try {
        algoName = param.algoName;
    } catch (const std::bad_alloc &) {
        return -1;
    }
    return 0;
}

void MediaProcessorAISR::DestroyAlgorithmInstance() {}

}  // namespace Taluvo
}  // namespace Vendor
