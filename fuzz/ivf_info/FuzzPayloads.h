// The input form of the IVF tool's fuzzers: the first byte picks the
// stream's FourCC, then come payloads, each a 16-bit length and its bytes.
// Each payload lies in memory of exactly its size, so that any read past it
// is caught.
#ifndef TALUVO_FUZZ_PAYLOADS_H
#define TALUVO_FUZZ_PAYLOADS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzInput.h"

// The FourCCs an input picks from; the last is a codec the tool does not read.
constexpr const char *FUZZ_FOURCCS[] = {"VP80", "VP90", "AV01", "H264"};
constexpr size_t FUZZ_OTHER_FOURCC = 3;

// The index into FUZZ_FOURCCS the input's first byte picks.
inline size_t TakeFourcc(FuzzInput &input) {
    return static_cast<size_t>(input.Take<uint8_t>() % 4);
}

// Calls read(payload, size) for each payload left in the input.
template <typename Read>
void ForEachPayload(FuzzInput &input, Read &&read) {
    while (!input.Empty()) {
        const auto length = input.Take<uint16_t>();
        const auto bytes = input.TakeBytes(length);
        std::unique_ptr<unsigned char[]> payload;
        if (length > 0) {
            payload.reset(new unsigned char[length]);
            std::copy(bytes.begin(), bytes.end(), payload.get());
        }
        read(payload.get(), static_cast<size_t>(length));
    }
}

#endif
