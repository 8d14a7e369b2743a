// Test-facing side of the allocator stand-in (taluvo::gralloc_testkit, never
// installed): private handles with chosen buffer-options records, control of
// each handle's metadata and attributes, failure injection and a log of the
// interface calls.
//
// The kit carries its own build of the allocator. A program that links it gets
// that build for the whole process, the library under test included: the
// program's own libraries come before the library's in the loader's search
// order, so the kit's definitions of the interface win over those of the
// installed libgralloc_priv.z.so.
//
// The controls act on any private handle, those made here and those
// recognised by their layout alike; on anything else they do nothing.
#ifndef GRALLOC_STANDIN_GRALLOC_TEST_KIT_H
#define GRALLOC_STANDIN_GRALLOC_TEST_KIT_H

#include <gralloc_priv.h>
#include <gralloc_standin/GrallocCall.h>

#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

namespace gralloc_standin {

// An options record built word by word, at the allocator's byte offsets.
class OptionsRecord {
public:
    OptionsRecord &Set32(size_t offset, uint32_t value) { return Put(offset, &value, sizeof value); }
    OptionsRecord &Set64(size_t offset, uint64_t value) { return Put(offset, &value, sizeof value); }
    const gralloc::BufferOptions &Get() const { return mOptions; }

    static uint32_t Read32(const gralloc::BufferOptions &options, size_t offset) {
        uint32_t value = 0;
        CheckRange(offset, sizeof value);
        std::memcpy(&value, options.bytes + offset, sizeof value);
        return value;
    }
    static uint64_t Read64(const gralloc::BufferOptions &options, size_t offset) {
        uint64_t value = 0;
        CheckRange(offset, sizeof value);
        std::memcpy(&value, options.bytes + offset, sizeof value);
        return value;
    }

private:
    static void CheckRange(size_t offset, size_t size) {
        if (offset > sizeof(gralloc::BufferOptions::bytes) - size) {
            throw std::out_of_range("options offset");
        }
    }
    OptionsRecord &Put(size_t offset, const void *value, size_t size) {
        CheckRange(offset, size);
        std::memcpy(mOptions.bytes + offset, value, size);
        return *this;
    }

    gralloc::BufferOptions mOptions{};
};

// A private handle known to the stand-in for as long as this object lives.
// The record itself holds fd -1 and zeros; its facts come from the options.
class GRALLOC_STANDIN_EXPORT PrivHandle {
public:
    explicit PrivHandle(const gralloc::BufferOptions &options = {});
    ~PrivHandle();
    PrivHandle(const PrivHandle &) = delete;
    PrivHandle &operator=(const PrivHandle &) = delete;

    BufferHandle *Get() const { return mHandle; }

private:
    BufferHandle *mHandle;
};

// Metadata of a handle's buffer, as GetMetadata and SetMetadata see it.
GRALLOC_STANDIN_EXPORT void PutMetadata(const BufferHandle *handle, unsigned int key,
                                        const std::vector<uint8_t> &bytes);
GRALLOC_STANDIN_EXPORT std::optional<std::vector<uint8_t>> StoredMetadata(const BufferHandle *handle,
                                                                          unsigned int key);

// A nonzero answer makes SetMetadata (storing nothing) or GetMetadata (leaving
// the vector as it was) under that key fail with it; 0 restores the normal
// behaviour.
GRALLOC_STANDIN_EXPORT void AnswerSetMetadata(const BufferHandle *handle, unsigned int key, int32_t answer);
GRALLOC_STANDIN_EXPORT void AnswerGetMetadata(const BufferHandle *handle, unsigned int key, int32_t answer);

// Attribute values for AttrBufferRead; without one the read fails and leaves
// the caller's place untouched.
GRALLOC_STANDIN_EXPORT void SetAttribute(const BufferHandle *handle, unsigned int attr, int value);
GRALLOC_STANDIN_EXPORT void ClearAttribute(const BufferHandle *handle, unsigned int attr);

// getBufferOptions throws std::runtime_error while set.
GRALLOC_STANDIN_EXPORT void ThrowFromBufferOptions(const BufferHandle *handle, bool enable);

// Drops everything kept for a handle recognised by its layout (metadata,
// answers, attributes); call it before the record's memory is released.
// Metadata of a record whose descriptor is an open file also goes once that
// descriptor is closed; answers and attributes stay until this call.
GRALLOC_STANDIN_EXPORT void ForgetHandle(const BufferHandle *handle);

// One call of the interface: the handle exactly as passed, and the metadata
// key or attribute (0 for the other calls).
struct CallRecord {
    Call call;
    const BufferHandle *handle;
    unsigned int key;

    bool operator==(const CallRecord &other) const {
        return call == other.call && handle == other.handle && key == other.key;
    }
};

// The log records only while a CallRecording lives, so that a long run keeps
// nothing per call. It starts and ends with an empty log; one at a time.
class GRALLOC_STANDIN_EXPORT CallRecording {
public:
    CallRecording();
    ~CallRecording();
    CallRecording(const CallRecording &) = delete;
    CallRecording &operator=(const CallRecording &) = delete;
};

// Every interface call recorded since the last ClearCalls, in order (all threads).
GRALLOC_STANDIN_EXPORT std::vector<CallRecord> Calls();
GRALLOC_STANDIN_EXPORT void ClearCalls();

}  // namespace gralloc_standin

#endif
