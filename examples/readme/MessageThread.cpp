// The message thread: a handler per message number, a sent message waiting for
// its reply, a posted one handled later, a delayed one taken back before it is
// due, and what the thread does shown by a debug command.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "MsgThread.h"

int main() {
    using namespace Vendor::Taluvo;
    constexpr uint32_t MSG_DECODE = 1;  // "msg" is an unsigned 32-bit value

    MsgThread thread;
    thread.RegisterHandler(MSG_DECODE, [](std::shared_ptr<MediaMeta> &meta) {
        int32_t width = 0;
        meta->GetValue(MEDIA_ATTR_WIDTH, width);
        return width > 0 ? 0 : -1;  // stored under "ret"
    });
    thread.CreatThread("VdecWorker");  // at most 15 characters, or the worker keeps its inherited name
    thread.SetQueueLimit(1000);        // PostMsg and SendMsg give -1 while 1000 wait (0, the default: none)

    auto request = MediaMeta::Create();
    request->SetValue("msg", MSG_DECODE);
    request->SetValue(MEDIA_ATTR_WIDTH, 1920);
    std::shared_ptr<MediaMeta> reply;
    int32_t ret = -1;
    if (thread.SendMsg(request, reply) == 0) {  // -1 at once for an empty request, no "msg" or no handler
        reply->GetValue("ret", ret);            // 0
    }
    const int32_t timed = thread.SendMsg(request, reply, 50);  // waits at most 50 ms
    if (timed == MsgThread::SEND_TIMED_OUT) {
        // not started in time: withdrawn, never handled, request is ours again
    } else if (timed == MsgThread::SEND_STILL_RUNNING) {
        // its handler still runs with request: ours again once that handler has
        // returned (a later reply shows it); nothing more is written into it
    }
    auto later = MediaMeta::Create();
    later->SetValue("msg", MSG_DECODE);
    thread.PostMsg(later);  // handled later, in queue order

    constexpr uint32_t MSG_FLUSH = 2;
    thread.RegisterHandler(MSG_FLUSH, [](std::shared_ptr<MediaMeta> &) { return 0; });
    auto flush = MediaMeta::Create();
    flush->SetValue("msg", MSG_FLUSH);
    thread.PostMsg(flush, 500);                      // handled no earlier than 500 ms from now
    bool pending = thread.HasMsgs(MSG_FLUSH);        // true: queued or delayed, not started
    int32_t removed = thread.RemoveMsgs(MSG_FLUSH);  // 1: dropped before its handler ran

    // Per number since the start (or ResetStats()), by number: runs, failed
    // runs, and wait (from due to start) and run times in ns, totals and maxima.
    std::vector<MsgStats> stats = thread.GetStats();  // here one entry, msg 1, with its runs so far

    // The service's debug command "threads", from any thread (a handler's too),
    // shows while a decode runs, say:
    //   "VdecWorker": worker running, handling msg(1) for 2 ms, 1 waiting
    //     msg(2) delayed, due in 498 ms
    //     msg(1): 2 handled, 0 failed; ran 64 us in all, 42 us at most; waited 35 us in all, 30 us ...
    auto debugCommand = [&thread](const std::string &command, std::string &out) {
        if (command == "threads") {
            out += thread.Dump();
        }
    };
    std::string out;
    debugCommand("threads", out);
    thread.DestroyThread();  // also done by the destructor
    std::printf("ret %d, pending %d, removed %d\n%s", ret, pending ? 1 : 0, removed, out.c_str());
    return ret == 0 && pending && removed == 1 && !thread.HasMsgs(MSG_FLUSH) && !stats.empty() &&
                   stats[0].msg == MSG_DECODE && out.rfind("\"VdecWorker\"", 0) == 0
               ? 0
               : 1;
}
