#include "TaluvoBufferAdapter.h"

#include "LibraryEntry.h"

namespace Vendor {
namespace Taluvo {

namespace {

// Stores the entry point called name in callable, as a LibraryEntry (whose
// call CFI does not check against the library's own declaration); false when
// it is missing.
template <typename Func>
bool Resolve(void *library, const char *name, std::function<Func> &callable) {
    void *symbol = dlsym(library, name);
    if (symbol == nullptr) {
        return false;
    }
    callable = LibraryEntry<Func>(symbol);
    return true;
}

}  // namespace

TaluvoBufferAdapter::TaluvoBufferAdapter() {
    mLibHandle = dlopen(TALUVO_COMMON_LIBRARY, RTLD_NOW);
    mValid = mLibHandle != nullptr;
    if (!mValid) {
        return;
    }
    // In this order, stopping at the first one missing.
    mValid = Resolve(mLibHandle, "CreateTaluvoBuffer", mCreateTaluvoBuffer) &&
             Resolve(mLibHandle, "DestroyTaluvoBuffer", mDestroyTaluvoBuffer) &&
             Resolve(mLibHandle, "ExtractPrivateBufferInfo", mExtractPrivateBufferInfo) &&
             Resolve(mLibHandle, "GetCommonFuncs", mGetCommonFuncs);
}

}  // namespace Taluvo
}  // namespace Vendor
