/*
 * Keeps a nesting depth for each thread, so ending an inner bypass leaves the outer one in force.
 */
#include "AllocHooks.h"

namespace TaluvoTest {

namespace {
thread_local int gBypassDepth = 0;
}

ScopedAllocBypass::ScopedAllocBypass() {
    ++gBypassDepth;
}
ScopedAllocBypass::~ScopedAllocBypass() {
    --gBypassDepth;
}
bool ScopedAllocBypass::Active() {
    return gBypassDepth > 0;
}

}  // namespace TaluvoTest
