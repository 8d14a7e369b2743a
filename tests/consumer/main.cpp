#include <cstdio>

// Both spellings of the public headers: as installed, under taluvobase/, and
// by bare name.
#include <taluvobase/MediaMeta.h>

#include "TaluvoVersion.h"

int main() {
    auto meta = Vendor::Taluvo::MediaMeta::Create();
    int width = 0;
    if (meta == nullptr || !meta->SetValue(Vendor::Taluvo::MEDIA_ATTR_WIDTH, 1920) ||
        !meta->GetValue(Vendor::Taluvo::MEDIA_ATTR_WIDTH, width) || width != 1920) {
        std::puts("consumer: FAILED");
        return 1;
    }
    // The language standard it was built at: the package must not lower it.
    const long standard = __cplusplus;
    std::printf("consumer: %s = %d, headers %s, C++ %ld\n", Vendor::Taluvo::MEDIA_ATTR_WIDTH, width,
                TALUVO_VERSION_STRING, standard);
    return 0;
}
