#include "TaluvoVersion.h"

namespace Vendor {
namespace Taluvo {

// TALUVO_VERSION_STRING as the library was built, which may differ from the
// headers a caller was built with.
const char *GetLibraryVersion() {
    return TALUVO_VERSION_STRING;
}

}  // namespace Taluvo
}  // namespace Vendor
