// Built where the library has cross-DSO control-flow integrity (the hardened
// preset), over a test common library built the same way whose entries are
// declared either as the adapter declares them or the C way, with untyped
// pointers (chosen through the program's library search path): a codec buffer
// handle is made over either, asks the buffer object for its values and
// releases it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "TaluvoBufferHandle.h"
#include "TestCommonLib.h"

using Vendor::Taluvo::TaluvoBufferHandle;
using Vendor::Taluvo::TaluvoBufferHandleInfo;

namespace {

TEST(TaluvoBufferCrossDsoCfiTest, HandleIsMadeAndReleasedOverTheCommonLibrary) {
    // Keeps the common library loaded, so that its record stays readable.
    void *library = dlopen("libtaluvocommon.so", RTLD_NOW);
    ASSERT_NE(library, nullptr) << dlerror();
    auto *getState = reinterpret_cast<TaluvoTest::TestCommonGetStateFunc *>(
        dlsym(library, TaluvoTest::TEST_COMMON_GET_STATE));
    ASSERT_NE(getState, nullptr);
    const TaluvoTest::TestCommonState *state = getState();

    auto handle = TaluvoBufferHandle::Create(TaluvoBufferHandleInfo{1920, 1920, 1080, 24, 0, 0}, 7);
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(handle->GetHandle(), nullptr);
    EXPECT_NE(handle->GetTaluvoBuffer(), nullptr);
    EXPECT_EQ(handle->GetHandle()->size, 3110400);
    EXPECT_GE(handle->GetHandle()->fd, 0);
    EXPECT_EQ(state->creates, 1u);
    EXPECT_EQ(std::string(state->calls, state->callCount), "F36");

    handle.reset();
    EXPECT_EQ(state->destroys, 1u);
    EXPECT_EQ(dlclose(library), 0);
}

}  // namespace
