// A codec buffer from the common library, presented as a platform buffer
// handle. Needs libtaluvocommon.so on the library search path. Quoted in the
// README.
#include <cstdint>
#include <memory>

#include "GraBufferProcessor.h"
// README:begin
#include "TaluvoBufferHandle.h"
// README:end

int main() {
    using namespace Vendor::Taluvo;
    const int32_t format = 0;
    const uint8_t flag1 = 0;
    const int createArg = 1;
    uint32_t width = 0;
    // README:begin
    TaluvoBufferHandleInfo info{1920, 1920, 1080, format, 0, flag1};  // width, stride, height, format, flags
    std::shared_ptr<TaluvoBufferHandle> buffer =
        TaluvoBufferHandle::Create(info, createArg);  // empty on failure
    if (buffer) {
        BufferHandle *handle = buffer->GetHandle();
        width = GraBufferProcessor::GetWidth(handle);  // 1920
        int fd = buffer->GetTaluvoBuffer()->GetFd();
        (void)fd;
    }  // the last owner releases buffer, record and library
    // README:end
    return width == 1920 ? 0 : 1;
}
