// HDR metadata on a buffer handle of the allocator stand-in, driven by
// operations decoded from the input: metadata of any contents and lengths put
// under the HDR keys (and a neighbour key), failures injected into the
// allocator's stores and reads, SetHdrInfoToHandle with arbitrary blocks, and
// GetHdrColorMetaData into records full of leftovers. A plain model of the
// handle's store must agree with the handle after every operation, and with
// every result; the handle may also be null.
#include <gralloc_standin/GrallocTestKit.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "FuzzInput.h"
#include "GraBufferProcessor.h"

using namespace Vendor::Taluvo;
using OHOS::HDI::Display::Graphic::Common::V1_0::HdrStaticMetadata;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr unsigned int KEY_HDR_TYPE = 3;
constexpr unsigned int KEY_HDR_STATIC = 4;
constexpr unsigned int KEY_HDR_DYNAMIC = 5;
constexpr unsigned int KEY_NEIGHBOUR = 6;  // never touched by the HDR operations
constexpr int32_t HANDLE_VIVID = 3;        // the handle's number for HDR Vivid
const Bytes VIVID_TYPE = {3, 0, 0, 0};

void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// What the stand-in keeps for the handle, and how it answers.
struct StoreModel {
    bool isPrivate;
    std::map<unsigned int, Bytes> metadata;
    std::map<unsigned int, int32_t> setAnswers;
    std::map<unsigned int, int32_t> getAnswers;

    static int32_t Answer(const std::map<unsigned int, int32_t> &answers, unsigned int key) {
        const auto found = answers.find(key);
        return found == answers.end() ? 0 : found->second;
    }

    int32_t Get(unsigned int key, Bytes &bytes) const {
        if (!isPrivate) {
            return gralloc::GRALLOC_ERR_NOT_PRIV_HANDLE;
        }
        if (const int32_t answer = Answer(getAnswers, key); answer != 0) {
            return answer;
        }
        const auto found = metadata.find(key);
        if (found == metadata.end()) {
            return gralloc::GRALLOC_ERR_NO_KEY;
        }
        bytes = found->second;
        return 0;
    }

    int32_t Set(unsigned int key, const Bytes &bytes) {
        if (!isPrivate) {
            return gralloc::GRALLOC_ERR_NOT_PRIV_HANDLE;
        }
        if (const int32_t answer = Answer(setAnswers, key); answer != 0) {
            return answer;
        }
        metadata[key] = bytes;
        return 0;
    }
};

// A buffer handle and the model of its store.
struct Buffer {
    BufferHandle *handle;
    StoreModel store;
};

void CheckStoreAgrees(const Buffer &buffer) {
    for (unsigned int key : {KEY_HDR_TYPE, KEY_HDR_STATIC, KEY_HDR_DYNAMIC, KEY_NEIGHBOUR}) {
        const auto stored = gralloc_standin::StoredMetadata(buffer.handle, key);
        const auto modelled = buffer.store.metadata.find(key);
        Check(stored.has_value() == (modelled != buffer.store.metadata.end()));
        Check(!stored || *stored == modelled->second);
    }
}

// Every call since the last check went to this handle, of a kind allowed, under
// the HDR keys allowed.
template <typename Allowed>
void CheckCalls(const Buffer &buffer, Allowed allowed) {
    for (const auto &record : gralloc_standin::Calls()) {
        Check(record.handle == buffer.handle && allowed(record.call, record.key));
    }
    gralloc_standin::ClearCalls();
}

void PutMetadata(FuzzInput &input, Buffer &buffer) {
    const unsigned int key = KEY_HDR_TYPE + input.Take<uint8_t>() % 4;
    Bytes bytes = input.TakeBytes(input.Take<uint8_t>());
    gralloc_standin::PutMetadata(buffer.handle, key, bytes);
    if (buffer.store.isPrivate) {
        buffer.store.metadata[key] = std::move(bytes);
    }
}

void InjectAnswer(FuzzInput &input, Buffer &buffer) {
    const auto choice = input.Take<uint8_t>();
    const unsigned int key = KEY_HDR_TYPE + (choice >> 1) % 3;
    const auto answer = input.Take<int32_t>();
    const bool ofSet = (choice & 1) != 0;
    (ofSet ? gralloc_standin::AnswerSetMetadata : gralloc_standin::AnswerGetMetadata)(buffer.handle, key,
                                                                                      answer);
    if (buffer.store.isPrivate) {
        auto &answers = ofSet ? buffer.store.setAnswers : buffer.store.getAnswers;
        if (answer == 0) {
            answers.erase(key);
        } else {
            answers[key] = answer;
        }
    }
}

// The result of SetHdrInfoToHandle, with the model changed as the handle must be.
int32_t ModelSet(StoreModel &store, const HdrDynMetaData &block) {
    store.metadata.erase(KEY_HDR_TYPE);
    store.metadata.erase(KEY_HDR_DYNAMIC);
    if (block.valid == 0) {
        return 0;
    }
    if (block.hdrType != HDR_TYPE_VIVID) {
        return -1;
    }
    if (block.metaDataSize < HDR_DYN_DATA_HEAD_SIZE) {
        return -4;
    }
    if (block.metaDataSize > HDR_DYN_DATA_MAX_SIZE) {
        return -3;
    }
    const int32_t ret = store.Set(KEY_HDR_TYPE, VIVID_TYPE);
    if (ret != 0) {
        return ret;
    }
    return store.Set(KEY_HDR_DYNAMIC,
                     Bytes(block.metaData + HDR_DYN_DATA_HEAD_SIZE, block.metaData + block.metaDataSize));
}

void SetHdrInfo(FuzzInput &input, Buffer &buffer) {
    const auto block = input.Take<HdrDynMetaData>();
    const int32_t expected = ModelSet(buffer.store, block);
    Check(GraBufferProcessor::SetHdrInfoToHandle(buffer.handle, block) == expected);
    CheckCalls(buffer, [](gralloc_standin::Call call, unsigned int key) {
        return (call == gralloc_standin::Call::ERASE_METADATA_KEY ||
                call == gralloc_standin::Call::SET_METADATA) &&
               (key == KEY_HDR_TYPE || key == KEY_HDR_DYNAMIC);
    });
}

HdrStaticMetaData LeftoverStaticMeta(FuzzInput &input) {
    HdrStaticMetaData meta{};
    meta.masteringDisplayValid = true;
    meta.contentLightLevelValid = true;
    for (uint32_t &value : meta.displayPrimariesX) {
        value = input.Take<uint32_t>();
    }
    for (uint32_t &value : meta.displayPrimariesY) {
        value = input.Take<uint32_t>();
    }
    meta.whitePointX = input.Take<uint32_t>();
    meta.whitePointY = input.Take<uint32_t>();
    meta.maxDisplayMasteringLuminance = input.Take<uint32_t>();
    meta.minDisplayMasteringLuminance = input.Take<uint32_t>();
    meta.maxContentLightLevel = input.Take<uint16_t>();
    meta.maxPicAverageLightLevel = input.Take<uint16_t>();
    return meta;
}

bool SameStaticMeta(const HdrStaticMetaData &a, const HdrStaticMetaData &b) {
    return a.masteringDisplayValid == b.masteringDisplayValid &&
           std::memcmp(a.displayPrimariesX, b.displayPrimariesX, sizeof a.displayPrimariesX) == 0 &&
           std::memcmp(a.displayPrimariesY, b.displayPrimariesY, sizeof a.displayPrimariesY) == 0 &&
           a.whitePointX == b.whitePointX && a.whitePointY == b.whitePointY &&
           a.maxDisplayMasteringLuminance == b.maxDisplayMasteringLuminance &&
           a.minDisplayMasteringLuminance == b.minDisplayMasteringLuminance &&
           a.contentLightLevelValid == b.contentLightLevelValid &&
           a.maxContentLightLevel == b.maxContentLightLevel &&
           a.maxPicAverageLightLevel == b.maxPicAverageLightLevel;
}

// Static metadata only from exactly 48 bytes; otherwise both flags false and
// the rest as it was.
HdrStaticMetaData ModelStaticMeta(const StoreModel &store, HdrStaticMetaData meta) {
    meta.masteringDisplayValid = false;
    meta.contentLightLevelValid = false;
    Bytes bytes;
    if (store.Get(KEY_HDR_STATIC, bytes) == 0 && bytes.size() == sizeof(HdrStaticMetadata)) {
        HdrStaticMetadata graphic;
        std::memcpy(&graphic, bytes.data(), sizeof graphic);
        GraphicStaticMetaToInnerStaticMeta(graphic, meta);
    }
    return meta;
}

// Dynamic metadata unless the handle's type says another kind, or the payload
// cannot be read or is beyond 128 bytes; only valid changes when none is taken.
HdrDynMetaData ModelDynamicMeta(const StoreModel &store, HdrDynMetaData meta) {
    meta.valid = 0;
    Bytes type;
    if (store.Get(KEY_HDR_TYPE, type) == 0 && type.size() == sizeof(int32_t)) {
        int32_t value = 0;
        std::memcpy(&value, type.data(), sizeof value);
        if (value != HANDLE_VIVID) {
            return meta;
        }
    }
    Bytes payload;
    if (store.Get(KEY_HDR_DYNAMIC, payload) != 0 || payload.size() > HDR_DYN_DATA_MAX_SIZE) {
        return meta;
    }
    meta.valid = 1;
    meta.hdrType = HDR_TYPE_VIVID;
    meta.metaDataSize = static_cast<uint32_t>(payload.size());
    if (!payload.empty()) {
        std::memcpy(meta.metaData, payload.data(), payload.size());
    }
    return meta;
}

void GetHdrColorMeta(FuzzInput &input, Buffer &buffer) {
    HdrStaticMetaData staticMeta = LeftoverStaticMeta(input);
    auto dynMeta = input.Take<HdrDynMetaData>();
    const HdrStaticMetaData expectedStatic = ModelStaticMeta(buffer.store, staticMeta);
    const HdrDynMetaData expectedDynamic = ModelDynamicMeta(buffer.store, dynMeta);
    GraBufferProcessor::GetHdrColorMetaData(buffer.handle, staticMeta, dynMeta);
    Check(SameStaticMeta(staticMeta, expectedStatic));
    Check(std::memcmp(&dynMeta, &expectedDynamic, sizeof dynMeta) == 0);
    Check(dynMeta.valid == 0 || dynMeta.metaDataSize <= HDR_DYN_DATA_MAX_SIZE);
    CheckCalls(buffer, [](gralloc_standin::Call call, unsigned int key) {
        return call == gralloc_standin::Call::GET_METADATA &&
               (key == KEY_HDR_TYPE || key == KEY_HDR_STATIC || key == KEY_HDR_DYNAMIC);
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using Operation = void (*)(FuzzInput &, Buffer &);
    constexpr Operation operations[] = {PutMetadata, InjectAnswer, SetHdrInfo, GetHdrColorMeta};
    constexpr size_t count = sizeof operations / sizeof operations[0];
    FuzzInput input(data, size);
    const gralloc_standin::CallRecording recording;
    const bool nullHandle = input.Take<uint8_t>() % 8 == 7;
    const gralloc_standin::PrivHandle privHandle;
    Buffer buffer{nullHandle ? nullptr : privHandle.Get(), StoreModel{!nullHandle, {}, {}, {}}};
    gralloc_standin::ClearCalls();
    while (!input.Empty()) {
        operations[input.Take<uint8_t>() % count](input, buffer);
        CheckStoreAgrees(buffer);
    }
    gralloc_standin::ClearCalls();
    return 0;
}
