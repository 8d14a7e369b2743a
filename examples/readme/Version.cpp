// The headers' version against the loaded library's, for a module that logs
// which library it runs with.
#include <cstdio>
#include <cstring>

#include "TaluvoVersion.h"

int main() {
    const char *loaded = Vendor::Taluvo::GetLibraryVersion();  // "1.3.0"
    std::printf("built with %s, running with %s\n", TALUVO_VERSION_STRING, loaded);
    return std::strcmp(loaded, TALUVO_VERSION_STRING) == 0 ? 0 : 1;
}
