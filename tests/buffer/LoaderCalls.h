// What the library under test asked of the loader about the common library,
// seen through the test program's own dlopen, dlclose and dlsym (LoaderCalls.cpp):
// the program exports its symbols, so its definitions win over the C
// library's for the libraries it loads; each passes the call on to the next
// definition (the C library's or a sanitizer's). Calls made by the program
// itself (its probes and pins) are left out.
#ifndef TALUVO_TEST_LOADER_CALLS_H
#define TALUVO_TEST_LOADER_CALLS_H

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace TaluvoTest {

struct LoaderCalls {
    unsigned opens;     // dlopen of the common library's file name
    unsigned nowOpens;  // of those, with RTLD_NOW and no other flag
    unsigned closes;    // dlclose of the handle those opens gave

    bool operator==(const LoaderCalls &other) const {
        return opens == other.opens && nowOpens == other.nowOpens && closes == other.closes;
    }
};

inline std::ostream &operator<<(std::ostream &out, const LoaderCalls &calls) {
    return out << "{opens " << calls.opens << ", RTLD_NOW opens " << calls.nowOpens << ", closes "
               << calls.closes << "}";
}

LoaderCalls LoaderCallsSoFar();

// Whether this program's dlclose unloads a library whose last reference goes.
// Programs built with TALUVO_TEST_DLCLOSE_KEEPS_LIBRARIES keep every library
// loaded instead, as musl's dlclose (the device's C library) does.
bool DlcloseUnloads();

// The names looked up in the common library, in order.
std::vector<std::string> NamesLookedUp();

// The first count entry names of the common library, in the adapter's table order.
inline std::vector<std::string> FirstEntryNames(size_t count) {
    const std::vector<std::string> names = {"CreateTaluvoBuffer", "DestroyTaluvoBuffer",
                                            "ExtractPrivateBufferInfo", "GetCommonFuncs"};
    return {names.begin(), names.begin() + static_cast<std::ptrdiff_t>(count)};
}

// Forgets the calls and the names so far.
void ForgetLoaderCalls();

}  // namespace TaluvoTest

#endif
