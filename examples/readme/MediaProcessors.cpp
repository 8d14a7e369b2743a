// A media processor created and driven through its base class.

#include <memory>

#include "MediaProcessor.h"

int main() {
    using namespace Vendor::Taluvo;
    const void *input = nullptr;
    void *output = nullptr;
    std::unique_ptr<MediaProcessorBase> processor = std::make_unique<MediaProcessorAISR>();
    int32_t init = processor->Init();                                // 0
    processor->CreateAlgorithmInstance(AlgoInstanceParam{"sr-x2"});  // keeps the name
    // 0: the processing operations are placeholders that touch no buffer
    int32_t done = processor->Process(CropScaleInfo{}, input, output);
    return init == 0 && done == 0 ? 0 : 1;
}
