// Shared state of the allocator stand-in: what it knows of each handle, and
// the call log. Every access goes through WithState under one mutex.
#ifndef GRALLOC_STANDIN_STANDIN_STATE_H
#define GRALLOC_STANDIN_STANDIN_STATE_H

#include <gralloc_priv.h>
#include <gralloc_standin/GrallocTestKit.h>

#include <map>
#include <mutex>
#include <vector>

namespace gralloc_standin {

struct HandleState {
    bool madeByKit = false;
    gralloc::BufferOptions options{};
    std::map<unsigned int, std::vector<uint8_t>> metadata;
    std::map<unsigned int, int32_t> setAnswers;
    std::map<unsigned int, int32_t> getAnswers;
    std::map<unsigned int, int> attributes;
    bool throwFromOptions = false;
};

struct StandinState {
    std::map<const BufferHandle *, HandleState> handles;
    std::vector<CallRecord> calls;
};

// The one state of the stand-in and its mutex.
std::mutex &StateMutex();
StandinState &State();

template <typename Fn>
auto WithState(Fn fn) {
    std::lock_guard<std::mutex> lock(StateMutex());
    return fn(State());
}

void RecordCall(Call call, const BufferHandle *handle, unsigned int key = 0);

// Made by the kit, or laid out as the allocator's private handle.
bool IsPrivate(const BufferHandle *handle);
bool HasPrivateLayout(const BufferHandle *handle);

// The options record of a handle recognised by its layout, from its head.
gralloc::BufferOptions DerivedOptions(const BufferHandle &handle);

}  // namespace gralloc_standin

#endif
