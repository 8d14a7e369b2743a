// Reads the pictures of arbitrary payloads, as the IVF tool does for each
// frame of a stream, in the form FuzzPayloads.h describes (the key-frame
// fuzzer's, whose corpus is shared): read in turn by one reader (an AV1
// reader keeps the sequence header and reference frames it saw).
#include <cstdint>
#include <cstdlib>

#include "FuzzPayloads.h"
#include "Pictures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput input(data, size);
    const size_t choice = TakeFourcc(input);
    IvfInfo::PictureReader reader(FUZZ_FOURCCS[choice]);
    IvfInfo::Pictures pictures;
    ForEachPayload(input, [&](const unsigned char *payload, size_t length) {
        reader.Read(payload, length, pictures);
        // A stream that is read has at least one picture per frame, another
        // none; a VP9 superframe holds at most 8; a q index has 8 bits.
        if (pictures.empty() != (choice == FUZZ_OTHER_FOURCC) || (choice == 1 && pictures.size() > 8)) {
            std::abort();
        }
        for (const IvfInfo::Picture &picture : pictures) {
            if (picture.qIndex && *picture.qIndex > 255) {
                std::abort();
            }
        }
    });
    return 0;
}
