/*
 * Checks that the header's three version numbers, joined by dots, equal its version string, and
 * that the library in use reports the same text.
 */
#include "TaluvoVersion.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LibraryVersionTest, LoadedLibraryMatchesTheHeadersItWasBuiltWith) {
    const std::string fromNumbers = std::to_string(TALUVO_VERSION_MAJOR) + "." +
                                    std::to_string(TALUVO_VERSION_MINOR) + "." +
                                    std::to_string(TALUVO_VERSION_PATCH);
    EXPECT_EQ(fromNumbers, TALUVO_VERSION_STRING);
    EXPECT_STREQ(Vendor::Taluvo::GetLibraryVersion(), TALUVO_VERSION_STRING);
}

}  // namespace
