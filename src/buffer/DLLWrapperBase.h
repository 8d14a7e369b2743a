// Owner of a library opened at run time. A derived class opens the library and
// resolves its entry points in its constructor, recording the outcome of each
// step in mValid; destroying the object closes the library.
#ifndef TALUVO_DLL_WRAPPER_BASE_H
#define TALUVO_DLL_WRAPPER_BASE_H

#include <dlfcn.h>

namespace Vendor {
namespace Taluvo {

class DLLWrapperBase {
public:
    virtual ~DLLWrapperBase() {
        if (mLibHandle != nullptr) {
            (void)dlclose(mLibHandle);
            mLibHandle = nullptr;
        }
    }
    DLLWrapperBase(const DLLWrapperBase &) = delete;
    DLLWrapperBase &operator=(const DLLWrapperBase &) = delete;

    // Whether the library and every entry point asked for were found.
    bool IsValid() const { return mValid; }

protected:
    DLLWrapperBase() = default;

    bool mValid = true;
    void *mLibHandle = nullptr;
};

}  // namespace Taluvo
}  // namespace Vendor

#endif
