// Pictures read from headers made by hand, whole, cut short or malformed:
// each field is what the header codes, or empty where the header does not
// give it, and every read stays inside the payload. The readers' agreement
// with independent readers on real files is PictureTraceTest's.
#include "Pictures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "HeaderBits.h"
#include "PictureWord.h"

using TaluvoTest::Bits;

namespace {

// Payloads read one after another by one reader, and the pictures of each.
struct PictureCase {
    const char *name;
    const char *fourcc;
    std::vector<std::string> payloads;
    std::vector<std::string> expected;  // each payload's pictures, space-separated
};

// VP8: a key frame of 176x144 with y_ac_qi 40, an inter frame with 52 and
// show_frame clear. The first partition's header is coded with the boolean
// decoder; these bytes are its coding of the fields (all clear but the q
// index), with room after them.
std::string Vp8Frame(bool key, bool shown) {
    const uint32_t tag = (key ? 0u : 1u) | (shown ? 0x10u : 0u) | (100u << 5);
    std::string frame = {static_cast<char>(tag & 0xFF), static_cast<char>((tag >> 8) & 0xFF),
                         static_cast<char>(tag >> 16)};
    if (key) {
        frame += std::string("\x9D\x01\x2A\xB0\x00\x90\x00", 7);
    }
    return frame;
}

// AV1: a sequence header of 64x64 pictures with order hints, and OBUs.
const std::string SEQUENCE_BODY =
    Bits({{3, 0}, {1, 0},  {1, 0},  {1, 0}, {1, 0}, {5, 0}, {12, 0}, {5, 0}, {4, 5},
          {4, 5}, {6, 63}, {6, 63}, {1, 0}, {1, 0}, {2, 0}, {4, 0},  {1, 1}, {2, 0},
          {1, 0}, {1, 0},  {3, 6},  {3, 0}, {4, 0}, {2, 0}, {1, 0},  {1, 0}});
// A shown key frame with base_q_idx 100, and a shown inter frame with 120
// refreshing slot 0.
const std::string KEY_BODY =
    Bits({{1, 0}, {2, 0}, {1, 1}, {1, 0}, {1, 0}, {7, 0}, {1, 0}, {1, 0}, {1, 1}, {8, 100}});
const std::string INTER_BODY = Bits({{1, 0},
                                     {2, 1},
                                     {1, 1},
                                     {1, 0},
                                     {1, 0},
                                     {1, 0},
                                     {7, 1},
                                     {3, 0},
                                     {8, 1},
                                     {1, 0},
                                     {21, 0},
                                     {1, 0},
                                     {1, 1},
                                     {1, 1},
                                     {1, 0},
                                     {1, 0},
                                     {1, 1},
                                     {8, 120}});
// A switch frame of 32x32 with base_q_idx 77: error resilient, so with every
// slot's order hint, and a size of its own.
const std::string SWITCH_BODY = Bits({{1, 0},
                                      {2, 3},
                                      {1, 1},
                                      {1, 0},
                                      {7, 5},
                                      {28, 0},
                                      {28, 0},
                                      {1, 0},
                                      {21, 0},
                                      {6, 31},
                                      {6, 31},
                                      {1, 0},
                                      {1, 1},
                                      {1, 1},
                                      {1, 1},
                                      {1, 0},
                                      {1, 1},
                                      {8, 77}});
// Shows slot 1 again, which holds the key frame: every slot is loaded from it.
const std::string SHOW_EXISTING_BODY = Bits({{1, 1}, {3, 1}});

// A reduced still picture header of 64x64, and its frame with base_q_idx 50.
const std::string STILL_SEQUENCE_BODY =
    Bits({{3, 0}, {1, 1}, {1, 1}, {5, 0}, {4, 5}, {4, 5}, {6, 63}, {6, 63}, {3, 0}, {3, 0}, {6, 0}, {1, 0}});
const std::string STILL_BODY = Bits({{1, 0}, {1, 0}, {1, 0}, {1, 1}, {8, 50}});

std::string Obu(unsigned type, const std::string &body, int temporalId = -1) {
    std::string obu(1, static_cast<char>((type << 3) | (temporalId >= 0 ? 0x04 : 0) | 0x02));
    if (temporalId >= 0) {
        obu += static_cast<char>((temporalId << 5) | (1 << 3));  // spatial id 1
    }
    return obu + static_cast<char>(body.size()) + body;
}

const std::string SEQUENCE = Obu(1, SEQUENCE_BODY);

// VP9: a superframe of the two frames, with its index (one byte per size).
std::string Superframe(const std::string &first, const std::string &second) {
    const char marker = static_cast<char>(0xC1);
    return first + second + marker + static_cast<char>(first.size()) + static_cast<char>(second.size()) +
           marker;
}

const std::string VP9_KEY = TaluvoTest::Vp9Key(90, 352, 288);
const std::string VP9_INTRA_ONLY = TaluvoTest::Vp9IntraOnly(70, 6, 32, 16);
using TaluvoTest::VP9_SHOW_EXISTING;

TEST(PicturesTest, ReadsWhatTheHeadersCodeAndLeavesTheRestEmpty) {
    const std::string vp8Key = Vp8Frame(true, true) + std::string(100, '\0');
    const PictureCase cases[] = {
        {"VP8 key frame, zero first partition", "VP80", {vp8Key}, {"key/shown/q0/176x144/r-/t-s-"}},
        {"VP8 hidden inter frame",
         "VP80",
         {Vp8Frame(false, false) + std::string(100, '\0')},
         {"inter/hidden/q0/-x-/r-/t-s-"}},
        {"VP8 key frame cut in its size", "VP80", {vp8Key.substr(0, 8)}, {"key/shown/q-/-x-/r-/t-s-"}},
        {"VP8 first partition cut", "VP80", {vp8Key.substr(0, 10)}, {"key/shown/q-/176x144/r-/t-s-"}},
        {"VP8 version above 3", "VP80", {"\x18\x02\x00"}, {"-/-/q-/-x-/r-/t-s-"}},
        {"VP8 empty payload", "VP80", {""}, {"-/-/q-/-x-/r-/t-s-"}},
        {"VP9 key frame", "VP90", {VP9_KEY}, {"key/shown/q90/352x288/r255/t-s-"}},
        {"VP9 superframe of a hidden intra-only frame and a frame shown again",
         "VP90",
         {Superframe(VP9_INTRA_ONLY, VP9_SHOW_EXISTING)},
         {"intra-only/hidden/q70/32x16/r6/t-s- shown-again/shown/q-/-x-/r0/t-s-"}},
        {"VP9 superframe index whose sizes pass its start",
         "VP90",
         {VP9_KEY + std::string("\xC1\x7F\x01\xC1", 4)},
         {"key/shown/q90/352x288/r255/t-s-"}},
        {"VP9 key frame cut before its q index",
         "VP90",
         {VP9_KEY.substr(0, VP9_KEY.size() - 2)},
         {"key/shown/q-/352x288/r255/t-s-"}},
        {"VP9 key frame with a wrong sync code", "VP90", {"\x82\x49\x83\x43"}, {"-/shown/q-/-x-/r-/t-s-"}},
        {"VP9 wrong frame marker", "VP90", {"\x40"}, {"-/-/q-/-x-/r-/t-s-"}},
        {"AV1 key frame, then an inter frame of layer 2 and one shown again",
         "AV01",
         {SEQUENCE + Obu(6, KEY_BODY), Obu(6, INTER_BODY, 2), Obu(3, SHOW_EXISTING_BODY)},
         {"key/shown/q100/64x64/r255/t-s-", "inter/shown/q120/64x64/r1/t2s1",
          "shown-again/shown/q-/-x-/r255/t-s-"}},
        {"AV1 switch frame",
         "AV01",
         {SEQUENCE + Obu(6, KEY_BODY), Obu(6, SWITCH_BODY)},
         {"key/shown/q100/64x64/r255/t-s-", "switch/shown/q77/32x32/r255/t-s-"}},
        {"AV1 reduced still picture",
         "AV01",
         {Obu(1, STILL_SEQUENCE_BODY) + Obu(6, STILL_BODY)},
         {"key/shown/q50/64x64/r255/t-s-"}},
        {"AV1 frame before any sequence header", "AV01", {Obu(6, KEY_BODY, 1)}, {"-/-/q-/-x-/r-/t1s1"}},
        {"AV1 frame header cut before its q index",
         "AV01",
         {SEQUENCE + Obu(6, KEY_BODY.substr(0, 2))},
         {"key/shown/q-/-x-/r-/t-s-"}},
        {"AV1 temporal unit without frames", "AV01", {SEQUENCE}, {"-/-/q-/-x-/r-/t-s-"}},
        {"AV1 OBU size past the end", "AV01", {SEQUENCE + "\x32\x7F\x10"}, {"-/-/q-/-x-/r-/t-s-"}},
    };
    for (const PictureCase &c : cases) {
        SCOPED_TRACE(c.name);
        IvfInfo::PictureReader reader(c.fourcc);
        ASSERT_TRUE(reader.Reads());
        ASSERT_EQ(c.payloads.size(), c.expected.size());
        for (size_t i = 0; i < c.payloads.size(); ++i) {
            // Each payload in memory of exactly its size, so that a read past
            // its end shows under the sanitizers.
            const std::string &payload = c.payloads[i];
            std::unique_ptr<unsigned char[]> copy;
            if (!payload.empty()) {
                copy.reset(new unsigned char[payload.size()]);
                std::copy(payload.begin(), payload.end(), copy.get());
            }
            IvfInfo::Pictures pictures;
            reader.Read(copy.get(), payload.size(), pictures);
            std::string words;
            for (const IvfInfo::Picture &picture : pictures) {
                words += (words.empty() ? "" : " ") + TaluvoTest::PictureWord(picture);
            }
            EXPECT_EQ(words, c.expected[i]) << "payload " << i;
        }
    }
    EXPECT_FALSE(IvfInfo::PictureReader("H264").Reads());
}

}  // namespace
