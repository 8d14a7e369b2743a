// Codec buffer handles when the common library cannot serve: built once for
// each failing variant (no library on the search path, one without
// "GetCommonFuncs", one whose "CreateTaluvoBuffer" gives no buffer), with
// TALUVO_EXPECTED_FAILURE the line Init then logs.
#include <gtest/gtest.h>

#include <climits>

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

// Refused before the common library is opened: the only line is the refusal's.
TEST_F(TaluvoBufferCommonLibFailureTest, GeometryThatDoesNotFitIsRefusedFirst) {
    struct Case {
        int32_t stride;
        int32_t height;
    };
    const Case cases[] = {
        {-1, 1080},         {1920, -1}, {INT_MIN, INT_MIN},  // the product is positive
        {65536, 65536},                                      // the product wraps to 0 in 32 bits
        {46341, 46341},                                      // the product fits, the size does not
        {1431655766, 1},                                     // one past the largest size that fits
        {INT_MAX, INT_MAX},
    };
    for (const Case &c : cases) {
        ClearRecordedLogs();
        const std::string text = "invalid buffer geometry: stride " + std::to_string(c.stride) + ", height " +
                                 std::to_string(c.height);
        SCOPED_TRACE(text);
        EXPECT_EQ(TaluvoBufferHandle::Create({1920, c.stride, c.height, 24, 0, 0}, 1), nullptr);
        ExpectOnlyError("invalid buffer geometry: stride %{public}d, height %{public}d", text, "Init");
        EXPECT_FALSE(CommonLibraryLoaded());
    }
}

}  // namespace
