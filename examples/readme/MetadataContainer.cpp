// The metadata container: typed values under text keys, a type mismatch, and
// iteration in key order, the one-line dump for logs.
#include <cstdio>
#include <memory>
#include <string>

const char *const DUMP_TEXT = R"({"media/name": string "camera", "media/width": int32 1920})";

#include "MediaMeta.h"

int main() {
    using namespace Vendor::Taluvo;
    std::shared_ptr<MediaMeta> meta = MediaMeta::Create();  // null when memory is exhausted
    if (meta == nullptr) {
        return 1;
    }
    meta->SetValue(MEDIA_ATTR_WIDTH, 1920);  // the key is an int from now on
    meta->SetValue("media/name", std::string("camera"));
    int width = 0;
    if (meta->GetValue(MEDIA_ATTR_WIDTH, width)) {
        std::printf("width %d\n", width);  // 1920
    }
    unsigned int wrong = 0;
    const bool read = meta->GetValue(MEDIA_ATTR_WIDTH, wrong);  // false: the key holds an int
    for (auto it = meta->begin(); it != meta->end(); ++it) {
        std::printf("%s: type %d\n", it.key().c_str(), it.value()->type);  // a MetaType number
    }
    const std::string dump = meta->ToString();  // empty only when memory runs out
    std::printf("%s\n", dump.c_str());          // {"media/name": string "camera", "media/width": int32 1920}
    return width == 1920 && !read && dump == DUMP_TEXT ? 0 : 1;
}
