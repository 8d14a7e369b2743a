// The reading side of HDR metadata on buffer handles, and the YUV-info codes.
#define VIDEO_LOG_TAG "GraBufferProcessor"
#include <securec.h>

#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "GraBufferProcessor.h"
#include "HandleMetadata.h"
#include "VideoLog.h"

namespace Vendor {
namespace Taluvo {

using OHOS::HDI::Display::Graphic::Common::V1_0::HdrStaticMetadata;

static_assert(sizeof(HdrStaticMetadata) == 48, "the handle stores twelve 32-bit floats");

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

void GraBufferProcessor::GetDynamicMeta(BufferHandle *handle, HdrDynMetaData &dynMeta) {
    dynMeta.valid = 0;
    std::vector<uint8_t> type;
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
    dynMeta.hdrType = HDR_TYPE_VIVID;
    dynMeta.metaDataSize = static_cast<uint32_t>(payload.size());
}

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
