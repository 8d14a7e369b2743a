// Codec buffer handles when the common library cannot serve: built once for
// each failing variant (no library on the search path, one without
// "DestroyTaluvoBuffer", one without "GetCommonFuncs", one whose
// "CreateTaluvoBuffer" gives no buffer), with TALUVO_EXPECTED_FAILURE the line
// Init then logs and TALUVO_EXPECTED_LOOKUPS how many of the entry names the
// adapter asks for before it stops. Each also runs where dlclose keeps every
// library loaded, as musl's does.
#include <gtest/gtest.h>

#include "LoaderCalls.h"
#include "TaluvoBufferHandle.h"
#include "TaluvoCommonLibProbe.h"

using namespace Vendor::Taluvo;
using namespace TaluvoTest;

namespace {

class TaluvoBufferCommonLibFailureTest : public RecordingLogTest {
protected:
    void SetUp() override {
        RecordingLogTest::SetUp();
        ForgetLoaderCalls();
    }
};

TEST_F(TaluvoBufferCommonLibFailureTest, CreateGivesNothingAndLeavesTheLibraryClosed) {
    EXPECT_EQ(TaluvoBufferHandle::Create({1920, 1920, 1080, 24, 0, 0}, 1), nullptr);
    ExpectOnlyError(TALUVO_EXPECTED_FAILURE, TALUVO_EXPECTED_FAILURE, "Init");
    // Without the library (no names looked up) the one open failed.
    ExpectCommonLibraryReleased(TALUVO_EXPECTED_LOOKUPS == 0 ? 1u : 0u);
}

// In the table's order, stopping at the first name missing.
TEST_F(TaluvoBufferCommonLibFailureTest, AdapterAsksForEntryNamesUpToTheFirstMissing) {
    EXPECT_EQ(TaluvoBufferHandle::Create({1920, 1920, 1080, 24, 0, 0}, 1), nullptr);
    EXPECT_EQ(NamesLookedUp(), FirstEntryNames(TALUVO_EXPECTED_LOOKUPS));
}

}  // namespace
