// The log and check macros: a module's tag, a checked argument, an allocation
// that cannot throw, and a scope's function and file name.
#include <cstring>

#define VIDEO_LOG_TAG "MyModule"  // "TALUVO" when a file sets none
#include "VideoLog.h"

struct State {
    int openCount = 0;
};

int Open(const char *path) {
    Vendor::Taluvo::FuncTracker scope(__FILE__, __func__, __LINE__);             // logs nothing itself
    VIDEO_LOGI("%{public}s in %{public}s", scope.FuncName(), scope.FileName());  // "Open in LogAndCheck.cpp"
    CHECK_NULL_RETURN_VAL(path, -1);         // logs "...check((path) == nullptr) error", returns -1
    VIDEO_LOGI("opening %{public}s", path);  // every conversion carries {public}
    auto state = Vendor::Taluvo::MakeSharedNoThrow<State>();  // empty on allocation failure
    CHECK_RETURN_VAL(state == nullptr, -1);
    return 0;
}

bool TrackerNamesThisScope() {
    Vendor::Taluvo::FuncTracker scope(__FILE__, __func__, __LINE__);
    return std::strcmp(scope.FuncName(), "TrackerNamesThisScope") == 0 &&
           std::strcmp(scope.FileName(), "LogAndCheck.cpp") == 0;
}

int main() {
    return Open("camera0") == 0 && Open(nullptr) == -1 && TrackerNamesThisScope() ? 0 : 1;
}
