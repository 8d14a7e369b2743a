// Static helpers over platform graphic buffer handles: geometry, format, usage
// and memory layout read through the private allocator interface, and HDR
// metadata attached to or read from a handle.
//
// Every fact about a buffer comes from the allocator's buffer-options record.
// Fields named optNN carry the options word at byte 0xNN unchanged (its low 32
// bits where the word is 64-bit and the field 32-bit); this library gives them
// no meaning of its own.
#ifndef TALUVO_GRA_BUFFER_PROCESSOR_H
#define TALUVO_GRA_BUFFER_PROCESSOR_H

#include <buffer_handle.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "ColorUtils.h"
#include "TaluvoExport.h"

namespace Vendor {
namespace Taluvo {

// How an encoder client passes a graphic buffer in a data area.
struct VencClientData {
    void *clientData;      // not read by this library
    BufferHandle *handle;  // the buffer
};
static_assert(sizeof(VencClientData) == 2 * sizeof(void *));

// Geometry and format of one buffer, from GetBufferHandleInfo.
struct BufferHandleInfo {
    uint32_t width;   // options word 0x18, in pixels
    uint32_t opt28;   // options word 0x28
    uint32_t height;  // options word 0x1C, in lines
    uint32_t format;  // options word 0x10, the pixel format number
    uint32_t opt30;   // low half of the 64-bit options word 0x30
    uint64_t opt08;   // options word 0x08 (64-bit)
};

// A source and a destination buffer of one processing step on the GPU.
struct BufferInfoOfGPU {
    uint32_t srcOpt00;     // source's options word 0x00
    uint32_t srcWidth;     // source's width (options word 0x18)
    uint32_t srcHeight;    // source's height (options word 0x1C)
    uint32_t srcIovaSize;  // source's device address range size (options word 0xC0)
    uint32_t srcFormat;    // source's pixel format number (options word 0x10)
    uint32_t srcOpt4C;     // source's options word 0x4C
    uint32_t srcOpt28;     // source's options word 0x28
    uint32_t dstOpt00;     // destination's options word 0x00
    uint32_t dstIovaSize;  // destination's device address range size (options word 0xC0)
    uint32_t dstOpt4C;     // destination's options word 0x4C
    uint32_t dstOpt28;     // destination's options word 0x28
};

// layoutKind value: the planes lie line by line.
constexpr uint32_t BUFFER_LAYOUT_LINEAR = 0;
// layoutKind value: a compressed layout, described by BufferInfo::layoutWords.
constexpr uint32_t BUFFER_LAYOUT_COMPRESSED = 2;

// The facts of one buffer that ExtractBufferBasicInfo reads, in the order the
// codec service keeps them; ExtractBufferInfo lays them out as BufferInfo.
struct BufferBasicInfo {
    uint32_t width;       // options word 0x18, in pixels
    uint32_t height;      // options word 0x1C, in lines
    uint32_t opt00;       // options word 0x00
    uint32_t iovaSize;    // size of the device address range (options word 0xC0)
    uint32_t callerWord;  // the caller's; carried into BufferInfo
    uint32_t optBC;       // options word 0xBC
    uint32_t opt40;       // options word 0x40
    uint64_t opt08;       // options word 0x08 (64-bit)
    uint32_t opt28;       // options word 0x28
    uint32_t opt44;       // options word 0x44
    uint32_t opt48;       // options word 0x48
    uint32_t opt4C;       // options word 0x4C
    uint32_t opt50;       // options word 0x50
    uint32_t opt2C;       // options word 0x2C
    uint32_t format;      // options word 0x10, the pixel format number
    uint32_t layoutKind;  // BUFFER_LAYOUT_*
    int32_t layoutAttr;   // allocator attribute 2050, for a layout decided per buffer
};

// Number of words that describe a compressed layout.
constexpr size_t BUFFER_LAYOUT_WORDS = 14;

// Fixed byte layout: the common library takes a pointer to it.
struct BufferInfo {
    uint32_t width;       // 0x00: as in BufferBasicInfo
    uint32_t height;      // 0x04: as in BufferBasicInfo
    uint32_t opt00;       // 0x08: options word 0x00
    uint32_t iovaSize;    // 0x0C: as in BufferBasicInfo
    uint32_t callerWord;  // 0x10: as in BufferBasicInfo
    uint32_t optBC;       // 0x14: options word 0xBC
    uint32_t opt40;       // 0x18: options word 0x40
    // 0x1C: alignment gap, never written
    uint64_t opt08;                             // 0x20: options word 0x08
    uint32_t opt2C;                             // 0x28: options word 0x2C
    uint32_t opt28;                             // 0x2C: options word 0x28
    uint32_t opt44;                             // 0x30: options word 0x44
    uint32_t opt48;                             // 0x34: options word 0x48
    uint32_t opt4C;                             // 0x38: options word 0x4C
    uint32_t opt50;                             // 0x3C: options word 0x50
    uint32_t layoutKind;                        // 0x40: BUFFER_LAYOUT_*
    int32_t layoutAttr;                         // 0x44: as in BufferBasicInfo
    uint32_t layoutWords[BUFFER_LAYOUT_WORDS];  // 0x48, only for the compressed layout
};

static_assert(offsetof(BufferInfo, width) == 0x00);
static_assert(offsetof(BufferInfo, height) == 0x04);
static_assert(offsetof(BufferInfo, opt00) == 0x08);
static_assert(offsetof(BufferInfo, iovaSize) == 0x0C);
static_assert(offsetof(BufferInfo, callerWord) == 0x10);
static_assert(offsetof(BufferInfo, optBC) == 0x14);
static_assert(offsetof(BufferInfo, opt40) == 0x18);
static_assert(offsetof(BufferInfo, opt08) == 0x20);
static_assert(offsetof(BufferInfo, opt2C) == 0x28);
static_assert(offsetof(BufferInfo, opt28) == 0x2C);
static_assert(offsetof(BufferInfo, opt44) == 0x30);
static_assert(offsetof(BufferInfo, opt48) == 0x34);
static_assert(offsetof(BufferInfo, opt4C) == 0x38);
static_assert(offsetof(BufferInfo, opt50) == 0x3C);
static_assert(offsetof(BufferInfo, layoutKind) == 0x40);
static_assert(offsetof(BufferInfo, layoutAttr) == 0x44);
static_assert(offsetof(BufferInfo, layoutWords) == 0x48);
static_assert(sizeof(BufferInfo) == 0x80);

// Memory description of a codec buffer; fixed byte layout of 80 bytes, since
// the common library takes a pointer to it. The platform's runtime holds
// `name` in 24 bytes (0x20 to 0x37), followed by the zero byte at 0x38 and an
// alignment gap. libstdc++'s string object is 32 bytes: there it spans 0x20 to
// 0x3F and covers the place of the zero byte, while every named offset and the
// size stay as they are.
struct MemMeta {
    int32_t createArg;   // 0x00
    uint32_t size;       // 0x04
    uint8_t zero08[7];   // 0x08
    uint8_t flag1;       // 0x0F
    uint8_t zero10[16];  // 0x10
    std::string name;    // 0x20
#if defined(_LIBCPP_VERSION)
    uint8_t zero38;
#endif
    uint64_t opt08;  // 0x40
    uint32_t optBC;  // 0x48
    int32_t opt00;   // 0x4C; -1 means none
};

static_assert(offsetof(MemMeta, createArg) == 0x00);
static_assert(offsetof(MemMeta, size) == 0x04);
static_assert(offsetof(MemMeta, zero08) == 0x08);
static_assert(offsetof(MemMeta, flag1) == 0x0F);
static_assert(offsetof(MemMeta, zero10) == 0x10);
static_assert(offsetof(MemMeta, name) == 0x20);
static_assert(offsetof(MemMeta, opt08) == 0x40);
static_assert(offsetof(MemMeta, optBC) == 0x48);
static_assert(offsetof(MemMeta, opt00) == 0x4C);
static_assert(sizeof(MemMeta) == 80);

// Crop rectangle of a video frame; not kept on buffers by this library.
struct VideoCropInfo {
    int32_t left;    // first column
    int32_t top;     // first line
    int32_t width;   // in pixels
    int32_t height;  // in lines
};

// Number of regions a RoiRegions record holds.
constexpr size_t ROI_REGIONS_MAX = 8;

// Regions of interest; this library only clears the count.
struct RoiRegions {
    uint32_t regionCount;                    // regions in use
    VideoCropInfo regions[ROI_REGIONS_MAX];  // the first regionCount are in use
};

// Bytes of the head that precedes HDR dynamic metadata given to SetHdrInfoToHandle.
constexpr uint32_t HDR_DYN_DATA_HEAD_SIZE = 5;
// Capacity of HdrDynMetaData::metaData, in bytes.
constexpr uint32_t HDR_DYN_DATA_MAX_SIZE = 128;
// hdrType of HDR Vivid, the only kind handled.
constexpr int32_t HDR_TYPE_VIVID = 2;

// One block of HDR dynamic metadata. Given to SetHdrInfoToHandle, metaData
// starts with a head of HDR_DYN_DATA_HEAD_SIZE bytes (not stored on the handle)
// and metaDataSize counts head and payload; from GetHdrColorMetaData it holds
// the payload alone.
struct HdrDynMetaData {
    uint32_t valid;                           // nonzero when the record holds metadata
    int32_t hdrType;                          // HDR_TYPE_VIVID
    uint32_t metaDataSize;                    // bytes of metaData in use
    uint8_t metaData[HDR_DYN_DATA_MAX_SIZE];  // the bytes
};

// The colour facts ConvertToYuvInfo turns into the codec's YUV code.
struct ColorInfo {
    uint32_t userWord;    // the caller's; not read here
    Primaries primaries;  // colour primaries
    RangeType range;      // sample range
};

// Results: 0 success, -3 invalid handle or argument, unless noted. Each
// operation that takes a handle first checks that it is one of the allocator's
// private handles and writes nothing to the caller's records when it is not.
class TALUVO_EXPORT GraBufferProcessor {
public:
    GraBufferProcessor() = delete;

    // Tells a private handle of the allocator from anything else.
    // \param handle any pointer, null too
    // \return true when handle is one of the allocator's private handles (false
    // for null)
    static bool CheckHandle(BufferHandle *handle);
    // The handle that a VencClientData area carries.
    // \param data the area, null too
    // \param dataLen its size in bytes
    // \return the handle of a VencClientData area of exactly its size; null
    // otherwise
    static BufferHandle *GetBufferHandle(void *data, unsigned int dataLen);

    // Fills info from the handle's options.
    // \param handle a private handle
    // \param info receives the buffer's description
    // \retval 0 info is filled
    // \retval -3 handle is null or not a private handle
    static int32_t GetBufferHandleInfo(void *handle, BufferHandleInfo &info);
    // Fills info from the options of both handles.
    // \param info receives the description of both buffers
    // \param srcHandle, dstHandle private handles of the source and the target
    // \retval 0 info is filled
    // \retval -3 either handle is null or not a private handle
    static int32_t GetBufferHandleInfo(BufferInfoOfGPU &info, const void *srcHandle, const void *dstHandle);
    // Validate only: no crop rectangle or region is kept on the buffer.
    // \param handle a private handle
    // \param crop left as it is
    // \retval 0 handle is a private handle
    // \retval -3 it is not
    static int32_t GetBufferCropInfo(void *handle, VideoCropInfo &crop);
    // Validate only, as GetBufferCropInfo.
    // \param handle a private handle
    // \param crop not kept
    // \retval 0 handle is a private handle
    // \retval -3 it is not
    static int32_t SetBufferCropInfo(void *handle, const VideoCropInfo &crop);
    // Validate only, as GetBufferCropInfo.
    // \param handle a private handle
    // \param region not kept
    // \retval 0 handle is a private handle
    // \retval -3 it is not
    static int32_t SetAttrRegion(BufferHandle *handle, int region);
    // Has the allocator describe the handle in its own log; an invalid handle
    // logs one check error instead.
    // \param handle a private handle
    static void Dump(BufferHandle *handle);

    // The options usage word.
    // \param handle a private handle
    // \return the usage word, or -3 when handle is not a private handle
    static int32_t BufferConsumerUsageGet(BufferHandle *handle);
    // The options usage word, the same as BufferConsumerUsageGet.
    // \param handle a private handle
    // \return the usage word, or -3 when handle is not a private handle
    static int32_t BufferProducerUsageGet(BufferHandle *handle);
    // The width (options word 0x18).
    // \param handle a private handle
    // \return the width in pixels, 0 for an invalid handle
    static uint32_t GetWidth(BufferHandle *handle);
    // The height (options word 0x1C).
    // \param handle a private handle
    // \return the height in lines, 0 for an invalid handle
    static uint32_t GetHeight(BufferHandle *handle);
    // The size of the device address range (options word 0xC0).
    // \param handle a private handle
    // \return the size in bytes, 0 for an invalid handle
    static uint32_t GetIovaSize(BufferHandle *handle);
    // The pixel format (options word 0x10).
    // \param handle a private handle
    // \return the pixel format number, 0 for an invalid handle
    static uint32_t GetFormat(BufferHandle *handle);

    // Fills the basic description of a buffer from the handle's options.
    // \param handle a private handle
    // \param info receives the description; callerWord is left alone, and
    // layoutAttr unless the layout is decided per buffer
    // \retval 0 info is filled
    // \retval -3 handle is null or not a private handle
    static int32_t ExtractBufferBasicInfo(const void *handle, BufferBasicInfo &info);
    // Fills the full description of a buffer.
    // \param info receives basic, and layoutWords only for the compressed layout
    // \param basic the basic description, as ExtractBufferBasicInfo gives it
    // \param handle a private handle
    // \retval 0 info is filled
    // \retval -3 handle is null or not a private handle
    static int32_t ExtractBufferInfo(BufferInfo &info, BufferBasicInfo basic, BufferHandle *handle);
    // Fills the memory description of a buffer.
    // \param handle a private handle
    // \param meta receives size, opt08, optBC and opt00; its other fields are
    // left alone
    // \retval 0 meta is filled
    // \retval -3 handle is null or not a private handle
    static int32_t ExtractBufferInfo(void *handle, MemMeta &meta);
    // Sets the region count to 0; no check.
    // \param handle not read
    // \param regions its regionCount is set to 0
    static void GetRoiInfo(BufferHandle *handle, RoiRegions &regions);

    // Replaces the HDR type and dynamic metadata of the handle with dynMeta
    // (removes them when dynMeta is not valid).
    // \param handle a private handle of the allocator
    // \param dynMeta the metadata, with its head (see HdrDynMetaData)
    // \retval 0 the handle carries dynMeta, or none when it is not valid
    // \retval -1 a kind other than HDR Vivid, or the allocator's general
    // failure (also when the bytes to store cannot be allocated)
    // \retval -3 the block is longer than metaData
    // \retval -4 the block is shorter than its head
    // \return otherwise the allocator's failure code (for a handle it does not
    // know, say)
    static int32_t SetHdrInfoToHandle(BufferHandle *handle, const HdrDynMetaData &dynMeta);
    // Reads what the handle carries; the flags of the two records tell what
    // was found.
    // \param handle a private handle
    // \param staticMeta receives the static metadata
    // \param dynMeta receives the dynamic metadata, without its head
    static void GetHdrColorMetaData(BufferHandle *handle, HdrStaticMetaData &staticMeta,
                                    HdrDynMetaData &dynMeta);
    // The codec's YUV code of a colour description.
    // \param colorInfo the primaries and the range
    // \param yuvInfo receives the code
    // \retval 0 yuvInfo holds the code
    // \retval -6 the pair is not supported
    static int32_t ConvertToYuvInfo(ColorInfo &colorInfo, int &yuvInfo);

private:
    TALUVO_HIDDEN static void GetDynamicMeta(BufferHandle *handle, HdrDynMetaData &dynMeta);
};

}  // namespace Taluvo
}  // namespace Vendor

#endif
