// Codec buffer handles when the common library cannot serve: built once for
// each failing variant (no library on the search path, one without
// "GetCommonFuncs", one whose "CreateTaluvoBuffer" gives no buffer), with
// TALUVO_EXPECTED_FAILURE the line Init then logs.
#include <gtest/gtest.h>

#include "TaluvoBufferHandle.h"
#include "TaluvoCommonLibProbe.h"

using namespace Vendor::Taluvo;
using namespace TaluvoTest;

namespace {

class TaluvoBufferCommonLibFailureTest : public RecordingLogTest {};

TEST_F(TaluvoBufferCommonLibFailureTest, CreateGivesNothingAndLeavesTheLibraryClosed) {
    EXPECT_EQ(TaluvoBufferHandle::Create({1920, 1920, 1080, 24, 0, 0}, 1), nullptr);
    ExpectOnlyError(TALUVO_EXPECTED_FAILURE, TALUVO_EXPECTED_FAILURE, "Init");
    EXPECT_FALSE(CommonLibraryLoaded());
}

}  // namespace
