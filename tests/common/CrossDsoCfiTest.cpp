// Built where the library has cross-DSO control-flow integrity (the hardened
// preset): a call into the library through a pointer of another function type
// traps, also where a std::function makes it (the platform's lists skip the
// types of std::, not the calls of its functions), and the same call through
// the right type goes through.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "TaluvoVersion.h"

namespace {

using VersionCall = const char *(*)();
using OtherCall = int (*)(int);

// The library's function as a pointer the compiler cannot see through.
template <typename Call>
Call Opaque(Call call) {
    asm volatile("" : "+r"(call));
    return call;
}

TEST(CrossDsoCfiTest, CallIntoTheLibraryThroughAnotherTypeTraps) {
    VersionCall right = Opaque(&Vendor::Taluvo::GetLibraryVersion);
    EXPECT_STREQ(right(), TALUVO_VERSION_STRING);
    auto wrong = Opaque(reinterpret_cast<OtherCall>(right));
    EXPECT_DEATH(wrong(1), "");
}

TEST(CrossDsoCfiTest, CallIntoTheLibraryThroughAnotherTypeTrapsInsideStdFunction) {
    const std::function<int(int)> wrong =
        Opaque(reinterpret_cast<OtherCall>(&Vendor::Taluvo::GetLibraryVersion));
    EXPECT_DEATH(wrong(1), "");
}

}  // namespace
