// An entry point of a library opened at run time, as a callable: the pointer
// that dlsym gave, called with the signature this side declares.
#ifndef TALUVO_LIBRARY_ENTRY_H
#define TALUVO_LIBRARY_ENTRY_H

#include <utility>

// Leaves control-flow integrity's check of indirect calls out of one function.
#if defined(__clang__)
#define TALUVO_NO_CFI_ICALL __attribute__((no_sanitize("cfi-icall")))
#else
#define TALUVO_NO_CFI_ICALL
#endif

namespace Vendor {
namespace Taluvo {

template <typename Func>
class LibraryEntry;

template <typename Result, typename... Args>
class LibraryEntry<Result(Args...)> {
public:
    explicit LibraryEntry(void *symbol) : mEntry(reinterpret_cast<Result (*)(Args...)>(symbol)) {}

    // The library may declare the entry another way with the same calling
    // convention (a C library's untyped pointers). Cross-DSO control-flow
    // integrity checks an indirect call against the type the callee was
    // declared with and would stop the process at such an entry, so this
    // call, and only this one, goes unchecked.
    TALUVO_NO_CFI_ICALL Result operator()(Args... args) const { return mEntry(std::forward<Args>(args)...); }

private:
    Result (*mEntry)(Args...);
};

}  // namespace Taluvo
}  // namespace Vendor

#endif
