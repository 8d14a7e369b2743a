/*
 * Stores a function's name and its source path's last component, with a fixed name for a null
 * path; the line number is ignored.
 */
#include "VideoLog.h"

#include <cstring>

namespace Vendor {
namespace Taluvo {

namespace {
const char *BaseNameOrDefault(const char *path) {
    if (path == nullptr) {
        return "TALUVO";
    }
    const char *slash = std::strrchr(path, '/');
    // The result points into path, not at a copy.
    return slash != nullptr ? slash + 1 : path;
}
}  // namespace

FuncTracker::FuncTracker(const char *file, const char *funcName, int line)
    : mFuncName(funcName), mFileName(BaseNameOrDefault(file)) {
    (void)line;
}

FuncTracker::~FuncTracker() = default;

}  // namespace Taluvo
}  // namespace Vendor
