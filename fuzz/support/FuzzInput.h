// Fixed-layout records read one after another from a fuzz input, so that seed
// files can be written field by field. Bytes beyond the end of the input read
// as zeros.
#ifndef TALUVO_FUZZ_INPUT_H
#define TALUVO_FUZZ_INPUT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

class FuzzInput {
public:
    FuzzInput(const uint8_t *data, size_t size) : mData(data), mLeft(size) {}

    bool Empty() const { return mLeft == 0; }

    // The next sizeof(T) bytes as a T, in the machine's byte order.
    template <typename T>
    T Take() {
        static_assert(std::is_trivially_copyable_v<T>, "raw bytes");
        T value;
        TakeInto(&value, sizeof value);
        return value;
    }

    std::vector<uint8_t> TakeBytes(size_t count) {
        std::vector<uint8_t> bytes(count);
        TakeInto(bytes.data(), count);
        return bytes;
    }

private:
    void TakeInto(void *out, size_t count) {
        if (count == 0) {
            return;
        }
        const size_t present = std::min(count, mLeft);
        if (present > 0) {
            std::memcpy(out, mData, present);
        }
        std::memset(static_cast<uint8_t *>(out) + present, 0, count - present);
        mData += present;
        mLeft -= present;
    }

    const uint8_t *mData;
    size_t mLeft;
};

#endif
