// A codec buffer from the common library, presented as a platform buffer
// handle. Needs libtaluvocommon.so on the library search path.

#include <cstdint>
#include <cstdio>
#include <memory>

#include "GraBufferProcessor.h"
#include "TaluvoBufferHandle.h"

int main() {
    using namespace Vendor::Taluvo;
    const int32_t format = 0;
    const uint8_t flag1 = 0;
    const int createArg = 1;
    TaluvoBufferHandleInfo info{1920, 1920, 1080, format, 0, flag1};  // width, stride, height, format, flags
    // Empty on failure (std::bad_alloc only when the pointer's own record cannot be
    // allocated); the last owner releases buffer, handle record and library.
    std::shared_ptr<TaluvoBufferHandle> buffer = TaluvoBufferHandle::Create(info, createArg);
    if (!buffer) {
        return 1;
    }
    BufferHandle *handle = buffer->GetHandle();   // GraBufferProcessor::GetWidth(handle) == 1920
    int fd = buffer->GetTaluvoBuffer()->GetFd();  // the buffer's memory
    std::printf("width %u, fd %d\n", GraBufferProcessor::GetWidth(handle), fd);
    return GraBufferProcessor::GetWidth(handle) == 1920 ? 0 : 1;
}
