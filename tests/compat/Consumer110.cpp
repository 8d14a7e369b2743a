// A module compiled against the 1.1.0 headers: its inline SetValue and GetValue
// make and read holders with its own type identities, the library makes and
// reads others with its own, and each side reads what the other stored. Exits
// 0 when every step holds, 1 with a line per failed step.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "MediaMeta.h"
#include "MsgThread.h"

using Vendor::Taluvo::MediaMeta;
using Vendor::Taluvo::MsgThread;

namespace {

// Failed steps so far. main goes on after a failure and turns the count into the exit status at
// the end.
int gFailures = 0;

void Expect(bool holds, const char *step) {
    if (!holds) {
        std::printf("FAIL %s\n", step);
        ++gFailures;
    }
}

struct Held : MediaMeta::MetaBase {};

// This operator and the next must stand before RoundTrip. They are not in the namespace of the
// types they compare, so argument-dependent lookup would not find them when the template is
// instantiated.
bool operator==(const MediaMeta::Fraction &a, const MediaMeta::Fraction &b) {
    return a.numerator == b.numerator && a.denominator == b.denominator;
}

bool operator==(const MediaMeta::Rect &a, const MediaMeta::Rect &b) {
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

// Stores first under key, reads it back, then does the same with second over it. The two must
// differ, or a second store that changed nothing would go unnoticed. The container keeps second,
// which the dump checks in main rely on.
template <typename T>
void RoundTrip(MediaMeta &meta, const char *key, const T &first, const T &second) {
    T out{};
    Expect(meta.SetValue(key, first) && meta.GetValue(key, out) && out == first, key);
    Expect(meta.SetValue(key, second) && meta.GetValue(key, out) && out == second, key);
}

constexpr uint32_t MSG_SCALE = 3;

}  // namespace

int main() {
    auto meta = MediaMeta::Create();
    if (meta == nullptr) {
        std::printf("FAIL Create\n");
        return 1;
    }
    // Only its address matters, as a non-null pointer to store.
    int marker = 0;
    // Converted to a pointer to the base, because the value's type is deduced from this variable
    // and a shared_ptr<Held> would be another type.
    auto object = std::shared_ptr<MediaMeta::MetaBase>(std::make_shared<Held>());
    RoundTrip(*meta, "bool", true, false);
    // The type is spelled out where the literals would give another one: -8 alone is an int.
    RoundTrip<int8_t>(*meta, "int8", -8, 8);
    RoundTrip<uint8_t>(*meta, "uint8", 8, 9);
    RoundTrip<int16_t>(*meta, "int16", -16, 16);
    RoundTrip<uint16_t>(*meta, "uint16", 16, 17);
    RoundTrip<int32_t>(*meta, "int32", -32, 32);
    RoundTrip<uint32_t>(*meta, "uint32", 32, 33);
    RoundTrip<int64_t>(*meta, "int64", -64, 64);
    RoundTrip<uint64_t>(*meta, "uint64", 64, 65);
    RoundTrip(*meta, "float", 1.5f, 2.5f);
    RoundTrip(*meta, "double", 2.5, 3.5);
    RoundTrip<void *>(*meta, "pointer", &marker, nullptr);
    // The second text outgrows the string's inline room, so storing it over "camera" also makes
    // the held string allocate.
    RoundTrip<std::string>(*meta, "string", "camera", "a text too long for a short string's room");
    RoundTrip(*meta, "fraction", MediaMeta::Fraction{30000, 1001}, MediaMeta::Fraction{25, 1});
    RoundTrip(*meta, "rect", MediaMeta::Rect{0, 0, 1920, 1080}, MediaMeta::Rect{8, 8, 64, 64});
    RoundTrip(*meta, "object", object, std::shared_ptr<MediaMeta::MetaBase>());
    int64_t wrongType = 0;
    // The key already holds an int32_t, so both reading and storing an int64_t must be refused.
    Expect(!meta->GetValue("int32", wrongType) && !meta->SetValue("int32", wrongType), "type lock");

    // The library reads the holders this module made.
    size_t keys = 0;
    for (auto it = meta->begin(); it != meta->end(); ++it) {
        ++keys;
    }
    // One key for each RoundTrip call above; the refused store adds none. A further RoundTrip call
    // changes this number.
    Expect(keys == 16, "iteration");
    const std::string dump = meta->ToString();
    // Looks for the values stored second, as those replaced the first ones.
    Expect(dump.find("\"string\": string \"a text too long") != std::string::npos,
           "ToString of a module's string");
    Expect(dump.find("\"int32\": int32 32") != std::string::npos, "ToString of a module's int32");

    // The worker reads "msg" that this module stored and writes "ret" and a
    // string in the library; this module reads them and stores over them.
    MsgThread thread;
    Expect(thread.RegisterHandler(MSG_SCALE,
                                  [](std::shared_ptr<MediaMeta> &in) {
                                      int32_t width = 0;
                                      // Returns twice the width, or -1 if the read or the store
                                      // fails. The sender finds the result under "ret": 640 gives
                                      // 1280.
                                      return in->GetValue("width", width) &&
                                                     in->SetValue("scaled", std::string("by the library"))
                                                 ? width * 2
                                                 : -1;
                                  }) == 0,
           "RegisterHandler");
    Expect(thread.CreatThread("Consumer110") == 0, "CreatThread");
    auto request = MediaMeta::Create();
    // "msg" holds the number the handler was registered under, and the width is stored as the
    // int32_t the handler reads.
    Expect(
        request != nullptr && request->SetValue("msg", MSG_SCALE) && request->SetValue("width", int32_t{640}),
        "request");
    std::shared_ptr<MediaMeta> reply;
    Expect(thread.SendMsg(request, reply) == 0 && reply != nullptr, "SendMsg");
    // A missing reply is already counted as a failure above; the reads below need one.
    if (reply != nullptr) {
        int32_t ret = 0;
        std::string scaled;
        Expect(reply->GetValue("ret", ret) && ret == 1280, "ret written by the library");
        Expect(reply->GetValue("scaled", scaled) && scaled == "by the library",
               "string written by the library");
        // 5 differs from the 1280 already there, so reading it back shows that the store took
        // effect.
        Expect(reply->SetValue("ret", int32_t{5}) && reply->GetValue("ret", ret) && ret == 5,
               "ret stored over by this module");
        Expect(reply->SetValue("scaled", std::string("by the module")) && reply->GetValue("scaled", scaled) &&
                   scaled == "by the module",
               "string stored over by this module");
    }
    Expect(thread.DestroyThread() == 0, "DestroyThread");
    if (gFailures == 0) {
        std::printf("a module built against the 1.1.0 headers works with this library\n");
    }
    // Not the count itself: POSIX systems keep only the low 8 bits of an exit status, so 256
    // failures would look like success.
    return gFailures == 0 ? 0 : 1;
}
