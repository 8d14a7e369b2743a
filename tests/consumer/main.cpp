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
    std::printf("consumer: %s = %d\n", Vendor::Taluvo::MEDIA_ATTR_WIDTH, width);
    return 0;
}
