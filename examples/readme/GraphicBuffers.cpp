// The facts of a graphic buffer handed over in a VencClientData area. The
// handle here comes from a codec buffer, so the program needs
// libtaluvocommon.so on the library search path.
#include <cstdint>
#include <memory>

#include "GraBufferProcessor.h"
#include "TaluvoBufferHandle.h"

namespace {

using namespace Vendor::Taluvo;

// 0 when the area holds a handle whose facts could all be read.
int Inspect(void *data, uint32_t dataLen) {
    int result = -1;
    BufferHandle *handle = GraBufferProcessor::GetBufferHandle(data, dataLen);  // a VencClientData area
    if (handle != nullptr) {
        uint32_t width = GraBufferProcessor::GetWidth(handle);  // 0 for a foreign handle
        BufferBasicInfo basic{};
        BufferInfo info{};
        if (width > 0 && GraBufferProcessor::ExtractBufferBasicInfo(handle, basic) == 0 &&
            GraBufferProcessor::ExtractBufferInfo(info, basic, handle) == 0) {
            result = 0;  // info is ready for the common library's ExtractPrivateBufferInfo
        }
        HdrStaticMetaData staticMeta{};
        HdrDynMetaData dynMeta{};
        // The flags of the two records tell what was found.
        GraBufferProcessor::GetHdrColorMetaData(handle, staticMeta, dynMeta);
    }
    return result;
}

}  // namespace

int main() {
    auto buffer = TaluvoBufferHandle::Create(TaluvoBufferHandleInfo{1280, 1280, 720, 0, 0, 0}, 1);
    if (!buffer) {
        return 1;
    }
    VencClientData data{nullptr, buffer->GetHandle()};
    return Inspect(&data, sizeof data) == 0 ? 0 : 1;
}
