// The peer of the message thread's benchmarks: an asio io_context run by one
// thread of its own, at the message thread's worker priority.
#ifndef TALUVO_BENCH_THREAD_ASIO_WORKER_H
#define TALUVO_BENCH_THREAD_ASIO_WORKER_H

#include <sys/prctl.h>
#include <sys/resource.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <thread>
#include <utility>

// nice -20, as MsgThread's worker runs.
inline void RaiseWorkerPriority() {
    (void)setpriority(PRIO_PROCESS, 0, -20);
}

class AsioWorker {
public:
    // timerSlackNs: how late the thread's timed sleeps may end, 0 for the
    // system's default (50 us); MsgThread's worker uses 1 ns.
    explicit AsioWorker(unsigned long timerSlackNs = 0)
        : mGuard(boost::asio::make_work_guard(mContext)), mWorker([this, timerSlackNs] {
              RaiseWorkerPriority();
              if (timerSlackNs != 0) {
                  (void)prctl(PR_SET_TIMERSLACK, timerSlackNs);
              }
              mContext.run();
          }) {}
    ~AsioWorker() {
        mGuard.reset();
        mWorker.join();
    }
    AsioWorker(const AsioWorker &) = delete;
    AsioWorker &operator=(const AsioWorker &) = delete;

    template <typename Handler>
    void Post(Handler &&handler) {
        boost::asio::post(mContext, std::forward<Handler>(handler));
    }

    boost::asio::io_context &Context() { return mContext; }

private:
    boost::asio::io_context mContext;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> mGuard;
    std::thread mWorker;
};

#endif
