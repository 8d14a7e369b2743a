// The dynamic loader's entry points of cross-DSO control-flow integrity (see
// BUILD.gn): reached only by a program that lacks the checking runtime.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) void __cfi_slowpath(uint64_t, void *) {
    __builtin_trap();
}

extern "C" __attribute__((visibility("default"))) void __cfi_slowpath_diag(uint64_t, void *, void *) {
    __builtin_trap();
}
