/*
 * Algorithm-instance steps that hold no state: creating reports success without reading its
 * parameter, and destroying does nothing.
 */
#include "MediaProcessor.h"

namespace Vendor {
namespace Taluvo {

int32_t MediaProcessorBase::CreateAlgorithmInstance(const AlgoInstanceParam &) {
    return 0;
}

void MediaProcessorBase::DestroyAlgorithmInstance() {}

MediaProcessorBase::~MediaProcessorBase() = default;

}  // namespace Taluvo
}  // namespace Vendor
