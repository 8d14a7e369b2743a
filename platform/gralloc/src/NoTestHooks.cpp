// The plain allocator of the installed library: no call log, no injected
// answers, no attributes, no handles of the test kit.
#include "TestHooks.h"

namespace gralloc_standin {

void NoteCall(Call, const BufferHandle *, unsigned int) {}

std::optional<gralloc::BufferOptions> KitOptions(const BufferHandle *) {
    return std::nullopt;
}

std::optional<int32_t> InjectedAnswer(Call, const BufferHandle *, unsigned int) {
    return std::nullopt;
}

std::optional<int> AttributeValue(const BufferHandle *, unsigned int) {
    return std::nullopt;
}

}  // namespace gralloc_standin
