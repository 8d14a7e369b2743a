#include <cstdio>

#include "MediaMeta.h"

int main() {
    auto meta = Vendor::Taluvo::MediaMeta::Create();
    int width = 0;
    if (meta == nullptr || !meta->SetValue(Vendor::Taluvo::MEDIA_ATTR_WIDTH, 1920) ||
        !meta->GetValue(Vendor::Taluvo::MEDIA_ATTR_WIDTH, width) || width != 1920) {
        std::puts("consumer: FAILED");
        return 1;
    }
    // The language standard it was built at: the package must not lower it.
    std::printf("consumer: %s = %d, C++ %ld\n", Vendor::Taluvo::MEDIA_ATTR_WIDTH, width,
                static_cast<long>(__cplusplus));
    return 0;
}
