/*
 * Lets a test make private handles, prepare how calls on them turn out and read back the log of
 * calls. The settings live in one entry per handle, keyed by the handle's address in the shared
 * StandinState, and the setters reach it through WithHandleState, which ignores handles that are
 * not private.
 */
#include <gralloc_standin/GrallocTestKit.h>

#include <utility>

#include "StandinState.h"

namespace gralloc_standin {

namespace {

// Applies fn to the state of a private handle (made on first use for one
// recognised by its layout); does nothing for any other handle.
template <typename Fn>
void WithHandleState(const BufferHandle *handle, Fn fn) {
    if (!IsPrivate(handle)) {
        return;
    }
    // The index operator inserts a missing entry, so even a lookup or a clear leaves one behind.
    WithState([&](StandinState &state) { fn(state.handles[handle]); });
}

}  // namespace

PrivHandle::PrivHandle(const gralloc::BufferOptions &options) : mHandle(new BufferHandle()) {
    // The record starts zeroed, and 0 would be a valid descriptor number.
    mHandle->fd = -1;
    // A fresh entry: one left behind by a record freed at this address must
    // not lend its metadata, answers or attributes to this handle.
    HandleState entry;
    entry.madeByKit = true;
    entry.options = options;
    // Plain emplace would keep an old entry at this address.
    WithState([&](StandinState &state) { state.handles.insert_or_assign(mHandle, std::move(entry)); });
}

PrivHandle::~PrivHandle() {
    // Erased before the record is freed: afterwards a new handle could get the same address and
    // lose its entry here.
    WithState([&](StandinState &state) { state.handles.erase(mHandle); });
    delete mHandle;
}

void PutMetadata(const BufferHandle *handle, unsigned int key, const std::vector<uint8_t> &bytes) {
    WithHandleState(handle, [&](HandleState &entry) { entry.metadata[key] = bytes; });
}

// Empty both for a handle that is not private and for an absent key; a stored empty string comes
// back as an empty vector.
std::optional<std::vector<uint8_t>> StoredMetadata(const BufferHandle *handle, unsigned int key) {
    std::optional<std::vector<uint8_t>> bytes;
    WithHandleState(handle, [&](HandleState &entry) {
        const auto found = entry.metadata.find(key);
        if (found != entry.metadata.end()) {
            bytes = found->second;
        }
    });
    return bytes;
}

namespace {

// 0 stands for no answer: setting -5 and then 0 removes the entry again, so success itself cannot
// be injected.
void SetAnswer(std::map<unsigned int, int32_t> &answers, unsigned int key, int32_t answer) {
    if (answer == 0) {
        answers.erase(key);
    } else {
        answers[key] = answer;
    }
}

}  // namespace

void AnswerSetMetadata(const BufferHandle *handle, unsigned int key, int32_t answer) {
    WithHandleState(handle, [&](HandleState &entry) { SetAnswer(entry.setAnswers, key, answer); });
}

void AnswerGetMetadata(const BufferHandle *handle, unsigned int key, int32_t answer) {
    WithHandleState(handle, [&](HandleState &entry) { SetAnswer(entry.getAnswers, key, answer); });
}

// Unlike an answer, a value of 0 is kept as a value; only ClearAttribute removes it.
void SetAttribute(const BufferHandle *handle, unsigned int attr, int value) {
    WithHandleState(handle, [&](HandleState &entry) { entry.attributes[attr] = value; });
}

void ClearAttribute(const BufferHandle *handle, unsigned int attr) {
    WithHandleState(handle, [&](HandleState &entry) { entry.attributes.erase(attr); });
}

void ThrowFromBufferOptions(const BufferHandle *handle, bool enable) {
    WithHandleState(handle, [&](HandleState &entry) { entry.throwFromOptions = enable; });
}

// Uses the pointer only as a key, so the record may already be freed. Entries made by the kit stay
// until ~PrivHandle.
void ForgetHandle(const BufferHandle *handle) {
    WithState([&](StandinState &state) {
        const auto found = state.handles.find(handle);
        if (found != state.handles.end() && !found->second.madeByKit) {
            state.handles.erase(found);
        }
    });
}

std::vector<CallRecord> Calls() {
    // The log is copied out, so later calls do not change the result.
    return WithState([](StandinState &state) { return state.calls; });
}

void ClearCalls() {
    WithState([](StandinState &state) { state.calls.clear(); });
}

}  // namespace gralloc_standin
