// Key frames read from payload headers that are cut short, malformed or
// hostile: every judgement stays inside the payload and says "not a key
// frame" for what it cannot read.
#include "KeyFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using IvfInfo::KeyFrame;
using IvfInfo::KeyFrameReader;

namespace {

using Bytes = std::vector<unsigned char>;

// Payloads judged one after another by one reader, and what each gives.
struct KeyFrameCase {
    const char *name;
    // Handed to the reader's constructor. The last case uses "H264" to show that another codec
    // gives UNKNOWN and not NO.
    const char *fourcc;
    // Order matters: an AV1 sequence header in one payload still serves the frames of the payloads
    // after it.
    std::vector<Bytes> payloads;
    // One entry for each payload, in the same order.
    std::vector<KeyFrame> expected;
};

// Joins the parts in order with nothing between them; an empty part adds no bytes.
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes &part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// AV1 OBUs with a size field: a temporal delimiter, a sequence header (reduced
// still picture header or not) and frames by their first header byte
// (show_existing_frame, frame_type, show_frame).
const Bytes TD = {0x12, 0x00};
// 0x0A is 0 0001 0 1 0 in bits: OBU type 1, no extension, size field present. The size is 1, and
// the body's zero bits leave the reduced still picture flag clear.
const Bytes SEQUENCE = {0x0A, 0x01, 0x00};
// The body 0x18 is 000 1 1 000: profile 0, then the still picture and reduced header bits, both
// set.
const Bytes STILL_SEQUENCE = {0x0A, 0x01, 0x18};
// 0x32 is OBU type 6 with a size field, here 2. The body's 0x10 is 0 00 1 in its top bits: not
// shown again, type 0 (key), shown.
const Bytes SHOWN_KEY = {0x32, 0x02, 0x10, 0xFF};
const Bytes HIDDEN_KEY = {0x32, 0x02, 0x00, 0xFF};
const Bytes SHOWN_INTER = {0x32, 0x02, 0x30, 0xFF};
// After STILL_SEQUENCE these same bytes must give YES, because a frame under a reduced header
// codes neither its type nor whether it is shown.
const Bytes HIDDEN_INTER = {0x32, 0x02, 0x20, 0xFF};
const Bytes SHOW_EXISTING = {0x32, 0x01, 0x80};

// A VP9 superframe of the two frames, with its index (one byte per size).
Bytes Superframe(const Bytes &first, const Bytes &second) {
    // 0xC1 is 110 00 001 in bits: the fixed marker, then bytes per size minus one and frame count
    // minus one.
    const unsigned char marker = 0xC0 | 0x01;  // 1-byte sizes, 2 frames
    // The index ends the payload, with the marker on both sides of the sizes: frames of 3 and 4
    // bytes give C1 03 04 C1. Each size has one byte, so a frame may be at most 255 bytes long.
    return Concat({first,
                   second,
                   {marker, static_cast<unsigned char>(first.size()),
                    static_cast<unsigned char>(second.size()), marker}});
}

TEST(KeyFrameTest, JudgesEachCodecsHeaderAndRefusesWhatItCannotRead) {
    constexpr KeyFrame YES = KeyFrame::YES;
    constexpr KeyFrame NO = KeyFrame::NO;
    // Bit 0 of the first byte is clear for a key frame, and bits 1 to 3 hold the version, so 0x18
    // in a later case is version 4. The start code 9D 01 2A lies at offsets 3 to 5; cutting to
    // five bytes loses its last byte.
    const Bytes vp8Key = {0x10, 0x02, 0x00, 0x9D, 0x01, 0x2A, 0x40, 0x00, 0x40, 0x00};
    // 0x82 is 10 0 0 0 0 1 0 in bits: frame marker 2, profile 0, not shown again, key frame,
    // shown. The sync code 49 83 42 follows.
    const Bytes vp9Key = {0x82, 0x49, 0x83, 0x42};
    const Bytes vp9Inter = {0x86, 0x00, 0x40};
    // The profile's low bit comes first, so 0xA0 is profile 1 and 0xB0 profile 3. In the size
    // above 2^32 - 1, four 0x80 bytes add nothing and the fifth gives 0x10 << 28, which is 2^32.
    // 0x36 sets the extension flag, and its next byte 0x08 means spatial layer 1.
    const KeyFrameCase cases[] = {
        {"VP8 key frame", "VP80", {vp8Key}, {YES}},
        {"VP8 key frame cut inside its start code",
         "VP80",
         {Bytes(vp8Key.begin(), vp8Key.begin() + 5)},
         {NO}},
        {"VP8 inter frame", "VP80", {{0x11, 0x02, 0x00, 0x9D, 0x01, 0x2A}}, {NO}},
        {"VP8 key frame without the start code", "VP80", {{0x10, 0x02, 0x00, 0x9D, 0x01, 0x2B}}, {NO}},
        {"VP8 version above 3", "VP80", {{0x18, 0x02, 0x00, 0x9D, 0x01, 0x2A}}, {NO}},
        {"VP8 empty payload", "VP80", {{}}, {NO}},
        {"VP9 key frame, profile 0", "VP90", {vp9Key}, {YES}},
        {"VP9 key frame, profile 1", "VP90", {{0xA0}}, {YES}},
        {"VP9 key frame, profile 3", "VP90", {{0xB0}}, {YES}},
        {"VP9 profile 3 with its reserved bit set", "VP90", {{0xB8}}, {NO}},
        {"VP9 inter frame", "VP90", {vp9Inter}, {NO}},
        {"VP9 frame shown again", "VP90", {{0x88}}, {NO}},
        {"VP9 wrong frame marker", "VP90", {{0x00}, {0x40}}, {NO, NO}},
        {"VP9 empty payload", "VP90", {{}}, {NO}},
        {"VP9 superframe starting with a hidden frame", "VP90", {Superframe(vp9Inter, vp9Key)}, {NO}},
        {"VP9 superframe starting with a key frame", "VP90", {Superframe(vp9Key, vp9Inter)}, {YES}},
        {"AV1 key frame after a sequence header", "AV01", {Concat({TD, SEQUENCE, SHOWN_KEY})}, {YES}},
        {"AV1 frame before any sequence header", "AV01", {Concat({TD, SHOWN_KEY})}, {NO}},
        {"AV1 sequence header kept for later temporal units",
         "AV01",
         {Concat({TD, SEQUENCE, SHOWN_INTER}), Concat({TD, SHOWN_KEY})},
         {NO, YES}},
        {"AV1 hidden key frame, then a shown inter frame",
         "AV01",
         {Concat({TD, SEQUENCE, HIDDEN_KEY, SHOWN_INTER})},
         {NO}},
        {"AV1 hidden alt-ref, then a shown key frame",
         "AV01",
         {Concat({TD, SEQUENCE, HIDDEN_INTER, SHOWN_KEY})},
         {YES}},
        {"AV1 hidden frames only", "AV01", {Concat({TD, SEQUENCE, HIDDEN_KEY})}, {NO}},
        {"AV1 frame shown again", "AV01", {Concat({TD, SEQUENCE, SHOW_EXISTING})}, {NO}},
        {"AV1 reduced still picture", "AV01", {Concat({STILL_SEQUENCE, HIDDEN_INTER})}, {YES}},
        {"AV1 key frame in spatial layer 1 only",
         "AV01",
         {Concat({TD, SEQUENCE, {0x36, 0x08, 0x02, 0x10, 0xFF}})},
         {NO}},
        {"AV1 layer 1 skipped, layer 0 key frame",
         "AV01",
         {Concat({TD, SEQUENCE, {0x36, 0x08, 0x02, 0x30, 0xFF}, SHOWN_KEY})},
         {YES}},
        {"AV1 last OBU without a size field", "AV01", {Concat({TD, SEQUENCE, {0x30, 0x10}})}, {YES}},
        {"AV1 OBU size past the end", "AV01", {Concat({TD, SEQUENCE, {0x32, 0x05, 0x10}})}, {NO}},
        {"AV1 OBU size that never ends", "AV01", {Concat({SEQUENCE, {0x32}, Bytes(8, 0x80)})}, {NO}},
        {"AV1 OBU size above 2^32 - 1",
         "AV01",
         {Concat({SEQUENCE, {0x32, 0x80, 0x80, 0x80, 0x80, 0x10, 0x10}})},
         {NO}},
        {"AV1 forbidden bit", "AV01", {Concat({SEQUENCE, {0xB2, 0x01, 0x10}})}, {NO}},
        {"AV1 empty frame OBU", "AV01", {Concat({SEQUENCE, {0x32, 0x00}})}, {NO}},
        {"AV1 extension byte missing", "AV01", {Concat({SEQUENCE, {0x36}})}, {NO}},
        {"AV1 empty sequence header", "AV01", {Concat({{0x0A, 0x00}, SHOWN_KEY})}, {NO}},
        {"other FourCC", "H264", {vp8Key, {}}, {KeyFrame::UNKNOWN, KeyFrame::UNKNOWN}},
    };
    for (const KeyFrameCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new reader for each case, so that no sequence header leaks into the next one, but one
        // reader for all payloads of a case.
        KeyFrameReader reader(c.fourcc);
        // Guards the index into expected below; a mismatch ends the whole test.
        ASSERT_EQ(c.payloads.size(), c.expected.size());
        for (size_t i = 0; i < c.payloads.size(); ++i) {
            // Each payload in memory of exactly its size, so that a read past
            // its end shows under the sanitizers.
            const Bytes &payload = c.payloads[i];
            // Stays null for an empty payload, so Judge is also tried with a null pointer and size
            // 0.
            std::unique_ptr<unsigned char[]> copy;
            if (!payload.empty()) {
                copy.reset(new unsigned char[payload.size()]);
                std::copy(payload.begin(), payload.end(), copy.get());
            }
            // A wrong judgement doesn't stop the loop, so the remaining payloads and cases still
            // run.
            EXPECT_EQ(reader.Judge(copy.get(), payload.size()), c.expected[i]) << "payload " << i;
        }
    }
}

}  // namespace
