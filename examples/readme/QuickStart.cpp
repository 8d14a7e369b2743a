// The quick start: a message thread whose handler reads a container and
// answers through it.
#include <cstdio>

#include "MsgThread.h"

using namespace Vendor::Taluvo;

int main() {
    MsgThread thread;
    thread.RegisterHandler(1, [](std::shared_ptr<MediaMeta> &meta) {
        int32_t width = 0;
        meta->GetValue(MEDIA_ATTR_WIDTH, width);
        std::printf("handling a frame %d pixels wide\n", width);
        return 0;  // the reply carries it as "ret"
    });
    thread.CreatThread("QuickStart");

    std::shared_ptr<MediaMeta> request = MediaMeta::Create();
    request->SetValue("msg", uint32_t{1});  // the handler's number
    request->SetValue(MEDIA_ATTR_WIDTH, 1920);
    std::shared_ptr<MediaMeta> reply;
    if (thread.SendMsg(request, reply) != 0) {
        return 1;
    }
    std::printf("reply: %s\n", reply->ToString().c_str());
    return 0;
}
