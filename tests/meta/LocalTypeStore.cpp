// Another source file's own local types, of the same names as those in
// MediaLiteAnyTest.cpp but other layouts.
#include "LocalTypeStore.h"

#include <string>

using Vendor::Taluvo::MediaLiteAny;

namespace {
struct Local {
    std::string text;
};
}  // namespace

// Same name and signature as the static function of MediaLiteAnyTest.cpp, so
// that both local types have one name text.
static bool StaticFunctionLocal(MediaLiteAny &any, bool store) {
    struct Twin {
        std::string text;
    };
    Twin value{"another file's"};
    return store ? any.SetValue(value) : any.GetValue(value);
}

void StoreLocalOfAnotherFile(MediaLiteAny &any) {
    any.SetValue(Local{"another file's"});
}

void StoreStaticFunctionLocalOfAnotherFile(MediaLiteAny &any) {
    StaticFunctionLocal(any, true);
}
