// Judges arbitrary payloads as key frames or not, as the IVF tool does for
// each frame of a stream, in the form FuzzPayloads.h describes: judged in
// turn by one reader (an AV1 reader keeps the sequence header it saw).
#include <cstdint>
#include <cstdlib>

#include "FuzzPayloads.h"
#include "KeyFrame.h"

using IvfInfo::KeyFrame;
using IvfInfo::KeyFrameReader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput input(data, size);
    const size_t choice = TakeFourcc(input);
    KeyFrameReader reader(FUZZ_FOURCCS[choice]);
    ForEachPayload(input, [&](const unsigned char *payload, size_t length) {
        const KeyFrame key = reader.Judge(payload, length);
        // Only a stream of another FourCC has frames that are neither.
        if ((key == KeyFrame::UNKNOWN) != (choice == FUZZ_OTHER_FOURCC)) {
            std::abort();
        }
    });
    return 0;
}
