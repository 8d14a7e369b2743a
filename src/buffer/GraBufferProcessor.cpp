// Reads the allocator's options record behind graphic buffer handles and moves HDR metadata on and
// off them. Operations that read the record first run CheckHandle, then fetch words through a
// GrallocPrivItf temporary that has to outlive the options view; a failed check gives -3, or 0
// from the unsigned getters. The HDR calls make no such check, and the reading ones report absence
// through valid flags. ExtractBufferBasicInfo settles the layout kind, on which one
// ExtractBufferInfo overload relies to decide whether to fetch the layout words.
#define VIDEO_LOG_TAG "GraBufferProcessor"
#include "GraBufferProcessor.h"

#include <gralloc_priv.h>
#include <securec.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "BufferOptionsView.h"
#include "HandleMetadata.h"
#include "VideoLog.h"

namespace Vendor {
namespace Taluvo {

namespace {

// Layout selector values of the options record, and the allocator attributes
// that decide the layout of a buffer when the selector leaves it to them.
constexpr uint32_t LAYOUT_SELECTOR_COMPRESSED = 6;
constexpr uint32_t LAYOUT_SELECTOR_PER_BUFFER = 7;
constexpr unsigned int ATTR_BUFFER_LAYOUT = 2049;
constexpr unsigned int ATTR_BUFFER_LAYOUT_PARAM = 2050;
// Compared with the allocator's answer for ATTR_BUFFER_LAYOUT, not with the selector, although
// LAYOUT_SELECTOR_COMPRESSED has the same number.
constexpr int ATTR_LAYOUT_COMPRESSED = 6;

// Options byte of each layoutWords element, by element index.
constexpr size_t LAYOUT_WORD_OFFSETS[BUFFER_LAYOUT_WORDS] = {
    0x74, 0x7C, 0x8C, 0x9C, 0xAC, 0x78, 0x98, 0x88, 0xA8, 0x80, 0xA0, 0x90, 0xB0, 0xB8,
};

// CheckHandle and WithBufferOptions take a non-const handle, so const is cast away here. The cast
// validates nothing; callers still have to run the handle check.
BufferHandle *ToHandle(const void *handle) {
    return static_cast<BufferHandle *>(const_cast<void *>(handle));
}

// Expects a handle that has passed CheckHandle. Each call builds and destroys its own interface
// object, so code that needs several words reads them inside one WithBufferOptions call instead.
uint32_t OptionsWord32(BufferHandle *handle, size_t offset) {
    return WithBufferOptions(handle,
                             [offset](const BufferOptionsView &options) { return options.Word32(offset); });
}

// layoutKind, and layoutAttr when the allocator decides the layout per buffer.
void DecideLayout(BufferHandle *handle, uint32_t selector, BufferBasicInfo &info) {
    // Any selector but 7 is final: 6 means compressed, and every other number, 0 included, means
    // linear. layoutAttr is not written on this path and keeps the caller's value.
    if (selector != LAYOUT_SELECTOR_PER_BUFFER) {
        info.layoutKind =
            selector == LAYOUT_SELECTOR_COMPRESSED ? BUFFER_LAYOUT_COMPRESSED : BUFFER_LAYOUT_LINEAR;
        return;
    }
    // The result of the read is not examined. If it leaves layout alone, the -1 differs from
    // ATTR_LAYOUT_COMPRESSED and the buffer counts as linear.
    int layout = -1;
    (void)gralloc::GrallocPrivItf::AttrBufferRead(handle, ATTR_BUFFER_LAYOUT, &layout);
    info.layoutKind = layout == ATTR_LAYOUT_COMPRESSED ? BUFFER_LAYOUT_COMPRESSED : BUFFER_LAYOUT_LINEAR;
    (void)gralloc::GrallocPrivItf::AttrBufferRead(handle, ATTR_BUFFER_LAYOUT_PARAM, &info.layoutAttr);
}

}  // namespace

// Keeps the private-handle check as validFlag and leaves with failValue when it
// fails; the check line names the calling operation.
#define VALIDATE_HANDLE_OR_RETURN(handle, failValue) \
    do {                                             \
        const bool validFlag = CheckHandle(handle);  \
        CHECK_RETURN_VAL(!validFlag, failValue);     \
    } while (0)

// The allocator alone decides what a private handle is; null is passed on to it as well.
bool GraBufferProcessor::CheckHandle(BufferHandle *handle) {
    return gralloc::GrallocPrivItf::IsPrivHandle(handle);
}

// The length has to match VencClientData exactly, so a longer area is refused just like a shorter
// one. The result is the very pointer stored in data, not a duplicate, and null stands for every
// failure.
BufferHandle *GraBufferProcessor::GetBufferHandle(void *data, unsigned int dataLen) {
    CHECK_RETURN_VAL(data == nullptr, nullptr);
    CHECK_RETURN_VAL(dataLen != sizeof(VencClientData), nullptr);
    // The caller's data area need not be aligned for a pointer: copy the member out.
    BufferHandle *handle = nullptr;
    std::memcpy(&handle, static_cast<const unsigned char *>(data) + offsetof(VencClientData, handle),
                sizeof handle);
    if (!CheckHandle(handle)) {
        VIDEO_LOGE("There is a buffer of non-privte_handle_t type.");
        return nullptr;
    }
    return handle;
}

int32_t GraBufferProcessor::GetBufferHandleInfo(void *handle, BufferHandleInfo &info) {
    VALIDATE_HANDLE_OR_RETURN(ToHandle(handle), -3);
    WithBufferOptions(ToHandle(handle), [&info](const BufferOptionsView &options) {
        info.width = options.Word32(OPT_WIDTH);
        info.opt28 = options.Word32(OPT_28);
        info.height = options.Word32(OPT_HEIGHT);
        info.format = options.Word32(OPT_FORMAT);
        // The record holds 64 bits here and the low half comes first in little-endian order: a
        // stored 0x0000000100000002 is relayed as 2.
        info.opt30 = options.Word32(OPT_30);
        info.opt08 = options.Word64(OPT_08);
    });
    return 0;
}

// Both handles are tested before the first word is read, so a failure on either side leaves info
// as it was.
int32_t GraBufferProcessor::GetBufferHandleInfo(BufferInfoOfGPU &info, const void *srcHandle,
                                                const void *dstHandle) {
    if (srcHandle == nullptr || dstHandle == nullptr) {
        VIDEO_LOGE("invalid buffer param");
        return -3;
    }
    VALIDATE_HANDLE_OR_RETURN(ToHandle(srcHandle), -3);
    VALIDATE_HANDLE_OR_RETURN(ToHandle(dstHandle), -3);
    WithBufferOptions(ToHandle(srcHandle), [&](const BufferOptionsView &src) {
        info.srcOpt00 = src.Word32(OPT_00);
        info.srcWidth = src.Word32(OPT_WIDTH);
        info.srcHeight = src.Word32(OPT_HEIGHT);
        info.srcIovaSize = src.Word32(OPT_IOVA_SIZE);
        info.srcFormat = src.Word32(OPT_FORMAT);
        info.srcOpt4C = src.Word32(OPT_4C);
        info.srcOpt28 = src.Word32(OPT_28);
        // The destination's temporary goes before the source's.
        WithBufferOptions(ToHandle(dstHandle), [&info](const BufferOptionsView &dst) {
            // Width, height and format are taken from the source alone; the destination
            // contributes just these four words.
            info.dstOpt00 = dst.Word32(OPT_00);
            info.dstIovaSize = dst.Word32(OPT_IOVA_SIZE);
            info.dstOpt4C = dst.Word32(OPT_4C);
            info.dstOpt28 = dst.Word32(OPT_28);
        });
    });
    return 0;
}

int32_t GraBufferProcessor::GetBufferCropInfo(void *handle, VideoCropInfo &crop) {
    (void)crop;
    VALIDATE_HANDLE_OR_RETURN(ToHandle(handle), -3);
    return 0;
}

int32_t GraBufferProcessor::SetBufferCropInfo(void *handle, const VideoCropInfo &crop) {
    (void)crop;
    VALIDATE_HANDLE_OR_RETURN(ToHandle(handle), -3);
    return 0;
}

int32_t GraBufferProcessor::SetAttrRegion(BufferHandle *handle, int region) {
    (void)region;
    VALIDATE_HANDLE_OR_RETURN(handle, -3);
    return 0;
}

void GraBufferProcessor::Dump(BufferHandle *handle) {
    // Spelled out because VALIDATE_HANDLE_OR_RETURN needs a value to return and this method has
    // none.
    const bool validFlag = CheckHandle(handle);
    CHECK_RETURN_VOID(!validFlag);
    gralloc::GrallocPrivItf itf(handle);
    gralloc::GrallocPrivItf::DumpPrivHandle(handle);
}

// Reads the same options word as BufferProducerUsageGet, so both give the same answer for one
// record. The word is returned as signed: a usage with bit 31 set comes out negative without the
// check having failed.
int32_t GraBufferProcessor::BufferConsumerUsageGet(BufferHandle *handle) {
    VALIDATE_HANDLE_OR_RETURN(handle, -3);
    return static_cast<int32_t>(OptionsWord32(handle, OPT_USAGE));
}

int32_t GraBufferProcessor::BufferProducerUsageGet(BufferHandle *handle) {
    VALIDATE_HANDLE_OR_RETURN(handle, -3);
    return static_cast<int32_t>(OptionsWord32(handle, OPT_USAGE));
}

// Being unsigned, this getter and the three after it answer 0 instead of -3 when the handle fails
// the check.
uint32_t GraBufferProcessor::GetWidth(BufferHandle *handle) {
    VALIDATE_HANDLE_OR_RETURN(handle, 0);
    return OptionsWord32(handle, OPT_WIDTH);
}

uint32_t GraBufferProcessor::GetHeight(BufferHandle *handle) {
    VALIDATE_HANDLE_OR_RETURN(handle, 0);
    return OptionsWord32(handle, OPT_HEIGHT);
}

uint32_t GraBufferProcessor::GetIovaSize(BufferHandle *handle) {
    VALIDATE_HANDLE_OR_RETURN(handle, 0);
    return OptionsWord32(handle, OPT_IOVA_SIZE);
}

uint32_t GraBufferProcessor::GetFormat(BufferHandle *handle) {
    VALIDATE_HANDLE_OR_RETURN(handle, 0);
    return OptionsWord32(handle, OPT_FORMAT);
}

// callerWord is not written here although ExtractBufferInfo passes it on, and layoutAttr is
// written only for the per-buffer selector. Both need a value from the caller beforehand.
int32_t GraBufferProcessor::ExtractBufferBasicInfo(const void *handle, BufferBasicInfo &info) {
    BufferHandle *buffer = ToHandle(handle);
    VALIDATE_HANDLE_OR_RETURN(buffer, -3);
    // The attribute reads happen while the temporary lives.
    WithBufferOptions(buffer, [buffer, &info](const BufferOptionsView &options) {
        info.width = options.Word32(OPT_WIDTH);
        info.height = options.Word32(OPT_HEIGHT);
        info.opt00 = options.Word32(OPT_00);
        info.iovaSize = options.Word32(OPT_IOVA_SIZE);
        info.optBC = options.Word32(OPT_BC);
        info.opt40 = options.Word32(OPT_40);
        info.opt08 = options.Word64(OPT_08);
        info.opt28 = options.Word32(OPT_28);
        info.opt44 = options.Word32(OPT_44);
        info.opt48 = options.Word32(OPT_48);
        info.opt4C = options.Word32(OPT_4C);
        info.opt50 = options.Word32(OPT_50);
        info.opt2C = options.Word32(OPT_2C);
        info.format = options.Word32(OPT_FORMAT);
        DecideLayout(buffer, options.Word32(OPT_LAYOUT_SELECTOR), info);
    });
    return 0;
}

// Most words come from basic, but the layout words are read from handle, so both have to describe
// the same buffer. basic.format is not carried over.
int32_t GraBufferProcessor::ExtractBufferInfo(BufferInfo &info, BufferBasicInfo basic, BufferHandle *handle) {
    VALIDATE_HANDLE_OR_RETURN(handle, -3);
    // Declared at function scope because the options view below points into the record this object
    // returns.
    gralloc::GrallocPrivItf itf(handle);
    info.width = basic.width;
    info.height = basic.height;
    info.opt00 = basic.opt00;
    info.iovaSize = basic.iovaSize;
    info.callerWord = basic.callerWord;
    info.optBC = basic.optBC;
    info.opt40 = basic.opt40;
    info.opt08 = basic.opt08;
    info.opt2C = basic.opt2C;
    info.opt28 = basic.opt28;
    info.opt44 = basic.opt44;
    info.opt48 = basic.opt48;
    info.opt4C = basic.opt4C;
    info.opt50 = basic.opt50;
    info.layoutKind = basic.layoutKind;
    info.layoutAttr = basic.layoutAttr;
    // For a linear buffer layoutWords is not touched, so readers should look at layoutKind first.
    if (basic.layoutKind == BUFFER_LAYOUT_COMPRESSED) {
        const BufferOptionsView options(itf.getBufferOptions());
        for (size_t i = 0; i < BUFFER_LAYOUT_WORDS; ++i) {
            // The offsets do not ascend with the index: element 1 comes from 0x7C and element 5
            // from 0x78. Reordering the table would change what each element means.
            info.layoutWords[i] = options.Word32(LAYOUT_WORD_OFFSETS[i]);
        }
    }
    return 0;
}

// Fills only these four fields; createArg, flag1 and name keep what the caller put there.
int32_t GraBufferProcessor::ExtractBufferInfo(void *handle, MemMeta &meta) {
    VALIDATE_HANDLE_OR_RETURN(ToHandle(handle), -3);
    WithBufferOptions(ToHandle(handle), [&meta](const BufferOptionsView &options) {
        meta.opt08 = options.Word64(OPT_08);
        meta.optBC = options.Word32(OPT_BC);
        // A stored 0xFFFFFFFF turns into -1, the value TaluvoBufferHandle::Init puts in this field
        // itself.
        meta.opt00 = static_cast<int32_t>(options.Word32(OPT_00));
        meta.size = options.Word32(OPT_IOVA_SIZE);
    });
    return 0;
}

// Answers zero regions for every handle, null included, and leaves the rest of regions alone.
void GraBufferProcessor::GetRoiInfo(BufferHandle *handle, RoiRegions &regions) {
    (void)handle;
    regions.regionCount = 0;
}

// Stores the dynamic metadata without its head. GetDynamicMeta does not put the head back, so the
// size read later is smaller by HDR_DYN_DATA_HEAD_SIZE.
int32_t GraBufferProcessor::SetHdrInfoToHandle(BufferHandle *handle, const HdrDynMetaData &dynMeta) {
    // Whatever follows, the handle loses its old HDR type and dynamic metadata.
    EraseHandleMetadata(handle, META_KEY_HDR_TYPE);
    EraseHandleMetadata(handle, META_KEY_HDR_DYNAMIC);
    // Passing a record with valid 0 is therefore the way to strip HDR data from a handle, and it
    // counts as success.
    if (dynMeta.valid == 0) {
        return 0;
    }
    if (dynMeta.hdrType != HDR_TYPE_VIVID) {
        VIDEO_LOGE("unsupport hdr type %{public}d", dynMeta.hdrType);
        return -1;
    }
    const uint32_t metaDataSize = dynMeta.metaDataSize;
    // Keeps the subtraction further down from wrapping to a huge unsigned length. A size equal to
    // the head passes and stores an empty payload.
    CHECK_RETURN_VAL(metaDataSize < HDR_DYN_DATA_HEAD_SIZE, -4);
    // A size beyond metaData would read past the record.
    CHECK_RETURN_VAL(metaDataSize > HDR_DYN_DATA_MAX_SIZE, -3);

    // The number 3 as four little-endian bytes, the form GetDynamicMeta copies back into an
    // int32_t.
    const uint8_t hdrType[] = {HDR_META_TYPE_VIVID, 0, 0, 0};
    int32_t ret = StoreHandleMetadata(handle, META_KEY_HDR_TYPE, hdrType, sizeof hdrType);
    if (ret != 0) {
        VIDEO_LOGW("set hdr type failed");
        return ret;
    }
    // If this second store fails, the type written above stays on the handle and the caller gets
    // the error code.
    ret = StoreHandleMetadata(handle, META_KEY_HDR_DYNAMIC, dynMeta.metaData + HDR_DYN_DATA_HEAD_SIZE,
                              metaDataSize - HDR_DYN_DATA_HEAD_SIZE);
    if (ret != 0) {
        VIDEO_LOGW("set hdr dynamic metadata failed");
    }
    return ret;
}

// Reading HDR metadata back from a handle, and the YUV-info codes.

using OHOS::HDI::Display::Graphic::Common::V1_0::HdrStaticMetadata;

// GetHdrColorMetaData compares the stored byte count with this size and copies the bytes straight
// over the struct, so a change of its size has to stop the build.
static_assert(sizeof(HdrStaticMetadata) == 48, "the handle stores twelve 32-bit floats");

// Both flags drop first, so missing or wrongly sized static metadata shows as false flags while
// other fields keep old values. Dynamic metadata is read either way.
void GraBufferProcessor::GetHdrColorMetaData(BufferHandle *handle, HdrStaticMetaData &staticMeta,
                                             HdrDynMetaData &dynMeta) {
    staticMeta.masteringDisplayValid = false;
    staticMeta.contentLightLevelValid = false;
    std::vector<uint8_t> bytes;
    if (ReadHandleMetadata(handle, META_KEY_HDR_STATIC, bytes) == 0 &&
        bytes.size() == sizeof(HdrStaticMetadata)) {
        HdrStaticMetadata graphicMeta;
        std::memcpy(&graphicMeta, bytes.data(), sizeof graphicMeta);
        GraphicStaticMetaToInnerStaticMeta(graphicMeta, staticMeta);
    }
    GetDynamicMeta(handle, dynMeta);
}

// valid is cleared first and set only after the payload is in place, so every early return reports
// no metadata.
void GraBufferProcessor::GetDynamicMeta(BufferHandle *handle, HdrDynMetaData &dynMeta) {
    dynMeta.valid = 0;
    std::vector<uint8_t> type;
    // An entry that is not exactly four bytes long is treated like a missing type and does not end
    // the call.
    if (ReadHandleMetadata(handle, META_KEY_HDR_TYPE, type) == 0 && type.size() == sizeof(int32_t)) {
        int32_t hdrType = 0;
        std::memcpy(&hdrType, type.data(), sizeof hdrType);
        if (hdrType != HDR_META_TYPE_VIVID) {
            VIDEO_LOGW(
                "got hdr type(%{public}d) from handle but it's not vivid(%{public}d), skip get dynamic meta",
                hdrType, HDR_META_TYPE_VIVID);
            return;
        }
    }
    // A handle without a type is still asked for dynamic metadata.
    std::vector<uint8_t> payload;
    // Refusing an oversized payload here leaves metaData untouched, whereas a failed memcpy_s may
    // zero it.
    if (ReadHandleMetadata(handle, META_KEY_HDR_DYNAMIC, payload) != 0 ||
        payload.size() > HDR_DYN_DATA_MAX_SIZE) {
        return;
    }
    // An empty payload is present with size 0 (what a head-only block attached
    // by SetHdrInfoToHandle stores): it is not handed to memcpy_s, which refuses
    // a copy from no data whenever the allocator hands back no storage for it.
    if (!payload.empty() &&
        memcpy_s(dynMeta.metaData, sizeof dynMeta.metaData, payload.data(), payload.size()) != EOK) {
        return;
    }
    dynMeta.valid = 1;
    // Also set when the handle carried no type, in which case the payload is taken to be Vivid.
    dynMeta.hdrType = HDR_TYPE_VIVID;
    dynMeta.metaDataSize = static_cast<uint32_t>(payload.size());
}

// Looks up primaries and range as a pair, so both have to be listed: BT709 gives 3 for limited and
// 4 for full range, while the two BT601 variants share 1 and 2. An unlisted pair returns -6 and
// leaves yuvInfo unchanged.
int32_t GraBufferProcessor::ConvertToYuvInfo(ColorInfo &colorInfo, int &yuvInfo) {
    // Built on first use, once, and never changed afterwards.
    static const std::map<std::pair<Primaries, RangeType>, int> YUV_INFO_TABLE = {
        {{PRIMARIES_BT601_525, RANGE_TYPE_LIMITED}, 1}, {{PRIMARIES_BT601_525, RANGE_TYPE_FULL}, 2},
        {{PRIMARIES_BT601_625, RANGE_TYPE_LIMITED}, 1}, {{PRIMARIES_BT601_625, RANGE_TYPE_FULL}, 2},
        {{PRIMARIES_BT709, RANGE_TYPE_LIMITED}, 3},     {{PRIMARIES_BT709, RANGE_TYPE_FULL}, 4},
        {{PRIMARIES_BT2020, RANGE_TYPE_LIMITED}, 6},    {{PRIMARIES_BT2020, RANGE_TYPE_FULL}, 7},
    };
    const auto found = YUV_INFO_TABLE.find({colorInfo.primaries, colorInfo.range});
    if (found == YUV_INFO_TABLE.end()) {
        VIDEO_LOGE("input yuvinfo not support");
        return -6;
    }
    yuvInfo = found->second;
    return 0;
}

}  // namespace Taluvo
}  // namespace Vendor
