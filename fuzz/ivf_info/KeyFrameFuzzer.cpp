// Judges arbitrary payloads as key frames or not, as the IVF tool does for
// each frame of a stream. The input's first byte picks the stream's FourCC;
// then come payloads, each a 16-bit length and its bytes, judged in turn by
// one reader (an AV1 reader keeps the sequence header it saw). Each payload
// lies in memory of exactly its size, so that any read past it is caught.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "FuzzInput.h"
#include "KeyFrame.h"

using IvfInfo::KeyFrame;
using IvfInfo::KeyFrameReader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput input(data, size);
    static const char *const FOURCCS[] = {"VP80", "VP90", "AV01", "H264"};
    const auto choice = static_cast<size_t>(input.Take<uint8_t>() % 4);
    KeyFrameReader reader(FOURCCS[choice]);
    while (!input.Empty()) {
        const auto length = input.Take<uint16_t>();
        const auto bytes = input.TakeBytes(length);
        std::unique_ptr<unsigned char[]> payload;
        if (length > 0) {
            payload.reset(new unsigned char[length]);
            std::copy(bytes.begin(), bytes.end(), payload.get());
        }
        const KeyFrame key = reader.Judge(payload.get(), length);
        // Only a stream of another FourCC has frames that are neither.
        if ((key == KeyFrame::UNKNOWN) != (choice == 3)) {
            std::abort();
        }
    }
    return 0;
}
