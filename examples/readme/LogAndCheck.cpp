// The log and check macros: a module's tag, a checked argument, an allocation
// that cannot throw. Quoted in the README.
// README:begin
#define VIDEO_LOG_TAG "MyModule"  // "TALUVO" when a file sets none
#include "VideoLog.h"

struct State {
    int openCount = 0;
};

int Open(const char *path) {
    CHECK_NULL_RETURN_VAL(path, -1);         // logs "...check((path) == nullptr) error", returns -1
    VIDEO_LOGI("opening %{public}s", path);  // every conversion carries {public}
    auto state = Vendor::Taluvo::MakeSharedNoThrow<State>();  // empty on allocation failure
    CHECK_RETURN_VAL(state == nullptr, -1);
    return 0;
}
// README:end

int main() {
    return Open("camera0") == 0 && Open(nullptr) == -1 ? 0 : 1;
}
