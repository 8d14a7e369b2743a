// State of the stand-in shared by every caller, under a mutex of its own.
#ifndef GRALLOC_STANDIN_SHARED_STATE_H
#define GRALLOC_STANDIN_SHARED_STATE_H

#include <mutex>

namespace gralloc_standin {

template <typename T>
struct SharedState {
    std::mutex mutex;
    T value;
};

// The one T of this library. Never destroyed: handles may be used during
// static destruction.
template <typename T>
SharedState<T> &TheSharedState() {
    static SharedState<T> *state = new SharedState<T>;
    return *state;
}

// Runs fn on the one T with its mutex held.
template <typename T, typename Fn>
auto WithSharedState(Fn fn) {
    SharedState<T> &state = TheSharedState<T>();
    std::lock_guard<std::mutex> lock(state.mutex);
    return fn(state.value);
}

}  // namespace gralloc_standin

#endif
