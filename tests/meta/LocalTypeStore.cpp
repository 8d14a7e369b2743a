// Another source file's own local type, of the same name as the one in
// MediaLiteAnyTest.cpp but another layout.
#include <string>

#include "LocalTypeStore.h"

namespace {
struct Local {
    std::string text;
};
}  // namespace

void StoreLocalOfAnotherFile(Vendor::Taluvo::MediaLiteAny &any) {
    any.SetValue(Local{"another file's"});
}
