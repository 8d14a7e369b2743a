// Interface of the media processors (copy/blit, HDR to SDR, super resolution)
// that the codec service's modules create and drive through MediaProcessorBase.
// In this library their processing operations are placeholders that succeed
// without touching the buffers. The classes are exported with their virtual
// tables and type information so that other modules can create, call,
// dynamic_cast and destroy them; the order of the virtual operations is part
// of that interface and must not change.
#ifndef MEDIA_PROCESSOR_H
#define MEDIA_PROCESSOR_H

#include <cstdint>
#include <string>

#include "TaluvoExport.h"

namespace Vendor {
namespace Taluvo {

// Conversion of a whole picture from one pixel format to another.
struct FormatConvertParam {
    int32_t srcFormat = 0;
    int32_t dstFormat = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

// A crop of the input picture scaled to the output size.
struct CropScaleInfo {
    uint32_t cropLeft = 0;
    uint32_t cropTop = 0;
    uint32_t cropWidth = 0;
    uint32_t cropHeight = 0;
    uint32_t dstWidth = 0;
    uint32_t dstHeight = 0;
};

// What an algorithm instance is made from; its name comes first.
struct AlgoInstanceParam {
    std::string algoName;
};

class TALUVO_EXPORT MediaProcessorBase {
public:
    virtual int32_t Init() = 0;
    virtual int32_t Process(const FormatConvertParam &param, const void *input, void *output) = 0;
    virtual int32_t Process(const CropScaleInfo &param, const void *input, void *output) = 0;
    virtual void Deinit() = 0;
    // The base hosts no algorithm: creating one succeeds, destroying does nothing.
    virtual int32_t CreateAlgorithmInstance(const AlgoInstanceParam &param);
    virtual void DestroyAlgorithmInstance();
    virtual ~MediaProcessorBase();
};

class TALUVO_EXPORT MediaProcessorCopybit : public MediaProcessorBase {
public:
    MediaProcessorCopybit();
    ~MediaProcessorCopybit() override;

    int32_t Init() override;
    int32_t Process(const FormatConvertParam &param, const void *input, void *output) override;
    int32_t Process(const CropScaleInfo &param, const void *input, void *output) override;
    void Deinit() override;

    void Dump(const uint32_t &level) const;

protected:
    int32_t mInputFd = -1;
    uint64_t mInputHandle = 0;
    std::string mName = "Taluvo";
    int32_t mOutputFd = -1;
    uint64_t mOutputHandle = 0;
};

class TALUVO_EXPORT MediaProcessorHdr2Sdr : public MediaProcessorCopybit {
public:
    MediaProcessorHdr2Sdr();
    ~MediaProcessorHdr2Sdr() override;

    using MediaProcessorCopybit::Process;
    int32_t Init() override;
    int32_t Process(const FormatConvertParam &param, const void *input, void *output) override;
};

class TALUVO_EXPORT MediaProcessorAISR : public MediaProcessorBase {
public:
    MediaProcessorAISR();
    ~MediaProcessorAISR() override;

    int32_t Init() override;
    int32_t Process(const FormatConvertParam &param, const void *input, void *output) override;
    int32_t Process(const CropScaleInfo &param, const void *input, void *output) override;
    void Deinit() override;
    // Keeps a copy of the algorithm's name; -1 (name unchanged) when the copy
    // cannot be allocated.
    int32_t CreateAlgorithmInstance(const AlgoInstanceParam &param) override;
    // Leaves the name as it is.
    void DestroyAlgorithmInstance() override;

protected:
    std::string algoName;
};

}  // namespace Taluvo
}  // namespace Vendor

#endif
