// The test kit's controls, and the hooks through which the allocator built
// into the kit consults them.
#include <gralloc_standin/GrallocTestKit.h>

#include <map>
#include <utility>

#include "MetadataStore.h"
#include "PrivateLayout.h"
#include "SharedState.h"
#include "TestHooks.h"

namespace gralloc_standin {

namespace {

// What the tests decided about one handle.
struct HandleControls {
    // Stays empty in entries that WithControls makes, so a handle recognised by its layout isn't
    // mistaken for a kit handle once it has controls.
    std::optional<gralloc::BufferOptions> kitOptions;  // set for handles made by PrivHandle
    std::map<unsigned int, int32_t> setAnswers;
    std::map<unsigned int, int32_t> getAnswers;
    std::map<unsigned int, int> attributes;
    bool throwFromOptions = false;
};

// Handles are keyed by address alone, so an entry left behind would apply to the next record
// placed there.
struct KitState {
    std::map<const BufferHandle *, HandleControls> handles;
    bool recording = false;
    std::vector<CallRecord> calls;
};

// The mutex isn't recursive: fn must not call IsPrivate, KitOptions or anything else that enters
// WithKit, or the thread deadlocks. Results are returned by value, copied while the lock is held.
template <typename Fn>
auto WithKit(Fn fn) {
    return WithSharedState<KitState>(fn);
}

// The controls of a handle, or null.
const HandleControls *Find(const KitState &kit, const BufferHandle *handle) {
    // Looks up without creating an entry. The pointer is good only while the caller still holds
    // the kit's lock.
    const auto found = kit.handles.find(handle);
    return found == kit.handles.end() ? nullptr : &found->second;
}

// Applies fn to the controls of a private handle (made on first use for one
// recognised by its layout); does nothing for any other handle.
template <typename Fn>
void WithControls(const BufferHandle *handle, Fn fn) {
    // Has to run before WithKit, because IsPrivate takes the same mutex through KitOptions.
    if (!IsPrivate(handle)) {
        return;
    }
    WithKit([&](KitState &kit) { fn(kit.handles[handle]); });
}

// Zero is never stored: answer 5 under key 3 makes AnswerFrom give 5, and a following 0 removes
// the entry so it gives nullopt again.
void SetAnswer(std::map<unsigned int, int32_t> &answers, unsigned int key, int32_t answer) {
    if (answer == 0) {
        answers.erase(key);
    } else {
        answers[key] = answer;
    }
}

std::optional<int32_t> AnswerFrom(const std::map<unsigned int, int32_t> &answers, unsigned int key) {
    const auto found = answers.find(key);
    return found == answers.end() ? std::nullopt : std::optional<int32_t>(found->second);
}

}  // namespace

void NoteCall(Call call, const BufferHandle *handle, unsigned int key) {
    WithKit([&](KitState &kit) {
        // The pointer is logged without being dereferenced, so null and foreign handles are
        // recorded too.
        if (kit.recording) {
            kit.calls.push_back(CallRecord{call, handle, key});
        }
    });
}

std::optional<gralloc::BufferOptions> KitOptions(const BufferHandle *handle) {
    return WithKit([&](const KitState &kit) -> std::optional<gralloc::BufferOptions> {
        const HandleControls *controls = Find(kit, handle);
        // Empty both for an unknown handle and for one that has controls but was recognised by its
        // layout.
        return controls == nullptr ? std::nullopt : controls->kitOptions;
    });
}

std::optional<int32_t> InjectedAnswer(Call call, const BufferHandle *handle, unsigned int key) {
    return WithKit([&](const KitState &kit) -> std::optional<int32_t> {
        const HandleControls *controls = Find(kit, handle);
        if (controls == nullptr) {
            return std::nullopt;
        }
        switch (call) {
            case Call::SET_METADATA:
                return AnswerFrom(controls->setAnswers, key);
            case Call::GET_METADATA:
                return AnswerFrom(controls->getAnswers, key);
            case Call::GET_BUFFER_OPTIONS:
                // The key plays no part here, and -1 only signals that an answer exists.
                return controls->throwFromOptions ? std::optional<int32_t>(-1) : std::nullopt;
            default:
                return std::nullopt;
        }
    });
}

std::optional<int> AttributeValue(const BufferHandle *handle, unsigned int attr) {
    return WithKit([&](const KitState &kit) -> std::optional<int> {
        const HandleControls *controls = Find(kit, handle);
        if (controls == nullptr) {
            return std::nullopt;
        }
        const auto found = controls->attributes.find(attr);
        return found == controls->attributes.end() ? std::nullopt : std::optional<int>(found->second);
    });
}

PrivHandle::PrivHandle(const gralloc::BufferOptions &options) : mHandle(new BufferHandle()) {
    // With the zero left by the initialiser, the record would name whatever file is open as
    // descriptor 0, and kit handles would share that file's metadata. With -1 each is known by its
    // own address and head.
    mHandle->fd = -1;
    // Fresh controls and no metadata: nothing left behind by a record freed at
    // this address may reach this handle.
    ForgetMetadata(mHandle);
    HandleControls controls;
    controls.kitOptions = options;
    // Replaces an entry that is already there; a plain insert would keep the old controls and drop
    // the new options.
    WithKit([&](KitState &kit) { kit.handles.insert_or_assign(mHandle, std::move(controls)); });
}

PrivHandle::~PrivHandle() {
    // Must come before the delete: afterwards the address may already belong to another handle,
    // whose controls would be erased.
    ForgetHandle(mHandle);
    delete mHandle;
}

void PutMetadata(const BufferHandle *handle, unsigned int key, const std::vector<uint8_t> &bytes) {
    if (IsPrivate(handle)) {
        // Writes to the store directly, without consulting InjectedAnswer or noting a call, so a
        // test can set up metadata under a key whose SetMetadata is made to fail.
        StoreMetadata(handle, key, bytes);
    }
}

std::optional<std::vector<uint8_t>> StoredMetadata(const BufferHandle *handle, unsigned int key) {
    // A handle that isn't private and a key that was never stored both give nullopt; stored empty
    // bytes give an empty vector.
    return IsPrivate(handle) ? FindMetadata(handle, key) : std::nullopt;
}

void AnswerSetMetadata(const BufferHandle *handle, unsigned int key, int32_t answer) {
    WithControls(handle, [&](HandleControls &controls) { SetAnswer(controls.setAnswers, key, answer); });
}

void AnswerGetMetadata(const BufferHandle *handle, unsigned int key, int32_t answer) {
    WithControls(handle, [&](HandleControls &controls) { SetAnswer(controls.getAnswers, key, answer); });
}

void SetAttribute(const BufferHandle *handle, unsigned int attr, int value) {
    // Zero is an ordinary value here, unlike in SetAnswer; only ClearAttribute or forgetting the
    // handle takes the attribute away.
    WithControls(handle, [&](HandleControls &controls) { controls.attributes[attr] = value; });
}

void ClearAttribute(const BufferHandle *handle, unsigned int attr) {
    WithControls(handle, [&](HandleControls &controls) { controls.attributes.erase(attr); });
}

void ThrowFromBufferOptions(const BufferHandle *handle, bool enable) {
    WithControls(handle, [&](HandleControls &controls) { controls.throwFromOptions = enable; });
}

// Doesn't ask IsPrivate, so the controls go even if the record's head has changed since they were
// set. Handles that share the buffer through their descriptor lose its metadata as well, but keep
// their own controls.
void ForgetHandle(const BufferHandle *handle) {
    if (handle == nullptr) {
        return;
    }
    ForgetMetadata(handle);
    WithKit([&](KitState &kit) { kit.handles.erase(handle); });
}

CallRecording::CallRecording() {
    // Clearing and switching on happen under one lock, so no call from another thread slips in
    // between.
    WithKit([](KitState &kit) {
        kit.calls.clear();
        kit.recording = true;
    });
}

CallRecording::~CallRecording() {
    // Recording is a single flag, so the end of one CallRecording stops and empties the log for
    // any other still alive. Read Calls() before the object goes.
    WithKit([](KitState &kit) {
        kit.recording = false;
        kit.calls.clear();
    });
}

std::vector<CallRecord> Calls() {
    // Hands out a copy, which later calls and ClearCalls leave unchanged.
    return WithKit([](const KitState &kit) { return kit.calls; });
}

void ClearCalls() {
    // Leaves the recording flag alone, so a live CallRecording goes on logging from an empty list.
    WithKit([](KitState &kit) { kit.calls.clear(); });
}

}  // namespace gralloc_standin
