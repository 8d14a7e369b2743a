// The message thread: a handler per message number, a sent message waiting for
// its reply, a posted one handled later. Quoted in the README.
#include <cstdint>
#include <cstdio>
#include <memory>

// README:begin
#include "MsgThread.h"
// README:end

int main() {
    // README:begin
    using namespace Vendor::Taluvo;
    constexpr uint32_t MSG_DECODE = 1;  // "msg" is an unsigned 32-bit value

    MsgThread thread;
    thread.RegisterHandler(MSG_DECODE, [](std::shared_ptr<MediaMeta> &meta) {
        int32_t width = 0;
        meta->GetValue(MEDIA_ATTR_WIDTH, width);
        return width > 0 ? 0 : -1;  // stored under "ret"
    });
    thread.CreatThread("VdecWorker");  // at most 15 characters, or the worker keeps its inherited name

    auto request = MediaMeta::Create();
    request->SetValue("msg", MSG_DECODE);
    request->SetValue(MEDIA_ATTR_WIDTH, 1920);
    std::shared_ptr<MediaMeta> reply;
    int32_t ret = -1;
    if (thread.SendMsg(request, reply) == 0) {  // -1 at once for an empty request, no "msg" or no handler
        reply->GetValue("ret", ret);            // 0
    }
    if (thread.SendMsg(request, reply, 50) == MsgThread::SEND_TIMED_OUT) {  // waits at most 50 ms
        // no reply in time: reply is empty; the message is still handled once
    }
    auto later = MediaMeta::Create();
    later->SetValue("msg", MSG_DECODE);
    thread.PostMsg(later);   // handled later, in queue order
    thread.DestroyThread();  // also done by the destructor
    // README:end
    std::printf("ret %d\n", ret);
    return ret == 0 ? 0 : 1;
}
