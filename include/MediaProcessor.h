// Interface of the media processors (copy/blit, HDR to SDR, super resolution)
// that the codec service's modules create and drive through MediaProcessorBase.
// In this library their processing operations are placeholders that succeed
// without touching the buffers. The classes are exported with their virtual
// tables and type information so that other modules can create, call,
// dynamic_cast and destroy them; the order of the virtual operations is part
// of that interface and must not change.
#ifndef TALUVO_MEDIA_PROCESSOR_H
#define TALUVO_MEDIA_PROCESSOR_H

#include <cstdint>
#include <string>

#include "TaluvoExport.h"

namespace Vendor {
namespace Taluvo {

// Conversion of a whole picture from one pixel format to another.
struct FormatConvertParam {
    int32_t srcFormat = 0;  // pixel format number of the input
    int32_t dstFormat = 0;  // pixel format number of the output
    uint32_t width = 0;     // of the picture, in pixels
    uint32_t height = 0;    // of the picture, in lines
};

// A crop of the input picture scaled to the output size.
struct CropScaleInfo {
    uint32_t cropLeft = 0;    // first column of the crop in the input
    uint32_t cropTop = 0;     // first line of the crop in the input
    uint32_t cropWidth = 0;   // of the crop, in pixels
    uint32_t cropHeight = 0;  // of the crop, in lines
    uint32_t dstWidth = 0;    // of the output, in pixels
    uint32_t dstHeight = 0;   // of the output, in lines
};

// What an algorithm instance is made from; its name comes first.
struct AlgoInstanceParam {
    std::string algoName;  // the algorithm's name
};

// The interface every processor is driven through, and destroyed through. A
// processor is used by one thread at a time.
class TALUVO_EXPORT MediaProcessorBase {
public:
    // Prepares the processor for Process. Every processor of this library
    // returns 0.
    // \return 0 on success, nonzero otherwise
    virtual int32_t Init() = 0;
    // Converts a picture from one pixel format to another. The processors of
    // this library return 0 and touch neither buffer.
    // \param param the formats and the picture's size
    // \param input the picture to convert
    // \param output receives the converted picture
    // \return 0 on success, nonzero otherwise
    virtual int32_t Process(const FormatConvertParam &param, const void *input, void *output) = 0;
    // Scales a crop of a picture to the output size. The processors of this
    // library return 0 and touch neither buffer.
    // \param param the crop and the output size
    // \param input the picture to crop
    // \param output receives the scaled crop
    // \return 0 on success, nonzero otherwise
    virtual int32_t Process(const CropScaleInfo &param, const void *input, void *output) = 0;
    // Releases what Init prepared; the processor may be initialised again.
    virtual void Deinit() = 0;
    // Makes the algorithm instance the processor runs. The base hosts no
    // algorithm: creating one succeeds, destroying does nothing.
    // \param param what the instance is made from
    // \return 0 on success, nonzero otherwise; the base always returns 0
    virtual int32_t CreateAlgorithmInstance(const AlgoInstanceParam &param);
    // Ends the algorithm instance CreateAlgorithmInstance made, if any.
    virtual void DestroyAlgorithmInstance();
    // Destroys the processor through the interface, whatever its class.
    virtual ~MediaProcessorBase();
};

// Copy and blit between buffers, also the base of the HDR-to-SDR processor.
class TALUVO_EXPORT MediaProcessorCopybit : public MediaProcessorBase {
public:
    // A processor with no buffers and the name "Taluvo"; Init comes next.
    MediaProcessorCopybit();
    // Destroys the processor.
    ~MediaProcessorCopybit() override;

    int32_t Init() override;
    int32_t Process(const FormatConvertParam &param, const void *input, void *output) override;
    int32_t Process(const CropScaleInfo &param, const void *input, void *output) override;
    void Deinit() override;

    // Writes the processor's state; here it writes nothing.
    // \param level how much detail to write
    void Dump(const uint32_t &level) const;

protected:
    int32_t mInputFd = -1;         // descriptor of the input buffer; -1 for none
    uint64_t mInputHandle = 0;     // the input buffer's handle value; 0 for none
    std::string mName = "Taluvo";  // the processor's name
    int32_t mOutputFd = -1;        // descriptor of the output buffer; -1 for none
    uint64_t mOutputHandle = 0;    // the output buffer's handle value; 0 for none
};

// Tone mapping of HDR pictures to SDR; the crop-and-scale operation is the
// copy processor's.
class TALUVO_EXPORT MediaProcessorHdr2Sdr : public MediaProcessorCopybit {
public:
    // A processor as the copy processor's constructor makes it.
    MediaProcessorHdr2Sdr();
    // Destroys the processor.
    ~MediaProcessorHdr2Sdr() override;

    using MediaProcessorCopybit::Process;
    int32_t Init() override;
    int32_t Process(const FormatConvertParam &param, const void *input, void *output) override;
};

// Super resolution by a named algorithm instance.
class TALUVO_EXPORT MediaProcessorAISR : public MediaProcessorBase {
public:
    // A processor with no algorithm name; CreateAlgorithmInstance gives one.
    MediaProcessorAISR();
    // Destroys the processor.
    ~MediaProcessorAISR() override;

    int32_t Init() override;
    int32_t Process(const FormatConvertParam &param, const void *input, void *output) override;
    int32_t Process(const CropScaleInfo &param, const void *input, void *output) override;
    void Deinit() override;
    // Keeps a copy of the algorithm's name.
    // \param param its algoName is kept
    // \retval 0 the name is kept
    // \retval -1 the copy cannot be allocated; the name is unchanged
    int32_t CreateAlgorithmInstance(const AlgoInstanceParam &param) override;
    // Leaves the name as it is.
    void DestroyAlgorithmInstance() override;

protected:
    std::string algoName;  // the name CreateAlgorithmInstance was last given
};

}  // namespace Taluvo
}  // namespace Vendor

#endif
