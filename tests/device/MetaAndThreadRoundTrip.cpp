// A module of the codec service at its smallest, for builds that link the
// library as the device does (the device tree's GN build, the platform root
// path): one MediaMeta round trip and one message sent through MsgThread.
#include <cstdio>
#include <memory>

#include "MediaMeta.h"
#include "MsgThread.h"

using Vendor::Taluvo::MEDIA_ATTR_WIDTH;
using Vendor::Taluvo::MediaMeta;
using Vendor::Taluvo::MsgThread;

namespace {

constexpr uint32_t MSG_DOUBLE_WIDTH = 1;

bool MetaRoundTrip() {
    auto meta = MediaMeta::Create();
    int32_t width = 0;
    return meta != nullptr && meta->SetValue(MEDIA_ATTR_WIDTH, 1920) &&
           meta->GetValue(MEDIA_ATTR_WIDTH, width) && width == 1920;
}

bool ThreadRoundTrip() {
    MsgThread thread;
    thread.RegisterHandler(MSG_DOUBLE_WIDTH, [](std::shared_ptr<MediaMeta> &meta) {
        int32_t width = 0;
        return meta->GetValue(MEDIA_ATTR_WIDTH, width) ? 2 * width : -1;
    });
    if (thread.CreatThread("RoundTrip") != 0) {
        return false;
    }
    auto request = MediaMeta::Create();
    std::shared_ptr<MediaMeta> reply;
    int32_t ret = 0;
    bool ok = request != nullptr && request->SetValue("msg", MSG_DOUBLE_WIDTH) &&
              request->SetValue(MEDIA_ATTR_WIDTH, 640) && thread.SendMsg(request, reply) == 0 &&
              reply != nullptr && reply->GetValue("ret", ret) && ret == 1280;
    return thread.DestroyThread() == 0 && ok;
}

}  // namespace

int main() {
    if (!MetaRoundTrip() || !ThreadRoundTrip()) {
        std::puts("round trip: FAILED");
        return 1;
    }
    std::puts("round trip: MediaMeta and MsgThread passed");
    return 0;
}
