// HDR static metadata: conversions between the bitstream's integers, the
// platform's floats and the library's form, and the log dumps.
#include <gtest/gtest.h>
#include <hilog/log.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "ColorUtils.h"
#include "RecordingLog.h"

using namespace Vendor::Taluvo;
using namespace OHOS::HDI::Display::Graphic::Common::V1_0;
using TaluvoTest::LogFormat;

namespace {

constexpr uint32_t U32_MAX = std::numeric_limits<uint32_t>::max();
constexpr float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// Mastering display of BT.2020 primaries and D65 white, 1000 and 0.005 cd/m².
HdrSeiInfo ExampleSei() {
    // Fields not set below stay zero. Chromaticities count steps of 0.00002, so 8500 stands for
    // 0.170. Mastering luminances count steps of 0.0001 cd/m², so 50 stands for 0.005 and 10000000
    // for 1000.
    HdrSeiInfo sei{};
    sei.displayPrimariesX[0] = 8500;  // green
    sei.displayPrimariesY[0] = 39850;
    sei.displayPrimariesX[1] = 6550;  // blue
    sei.displayPrimariesY[1] = 2300;
    sei.displayPrimariesX[2] = 35400;  // red
    sei.displayPrimariesY[2] = 14600;
    sei.whitePointX = 15635;
    sei.whitePointY = 16450;
    sei.maxDisplayMasteringLuminance = 10000000;
    sei.minDisplayMasteringLuminance = 50;
    // The light levels, unlike the mastering luminances, are whole cd/m².
    sei.maxContentLightLevel = 1000;
    sei.maxPicAverageLightLevel = 400;
    return sei;
}

// The record's twelve floats, in their order, and a record made of such floats.
using Floats = std::array<float, 12>;
// The two functions below copy the record as raw bytes. An added field or padding would change its
// size and stop the build here instead of letting them read or write the wrong bytes.
static_assert(sizeof(HdrStaticMetadata) == sizeof(Floats));

Floats FloatsOf(const HdrStaticMetadata &graphic) {
    // Left uninitialised because memcpy fills all twelve values. Copying the bytes avoids reading
    // the record through a pointer of another type.
    Floats values;
    std::memcpy(values.data(), &graphic, sizeof values);
    return values;
}

HdrStaticMetadata FromFloats(const Floats &values) {
    HdrStaticMetadata graphic;
    std::memcpy(&graphic, values.data(), sizeof graphic);
    return graphic;
}

HdrStaticMetadata ToGraphic(const HdrSeiInfo &sei) {
    Floats poison;
    // The integers are unsigned, so no correct result is negative, and a field the conversion
    // skips stands out as -7.
    poison.fill(-7.0f);
    HdrStaticMetadata graphic = FromFloats(poison);
    InnerStaticMetaToGraphicStaticMeta(sei, graphic);
    return graphic;
}

HdrStaticMetaData ToInner(const HdrStaticMetadata &graphic) {
    // The braces clear the two validity flags, so a true flag afterwards was set by the
    // conversion. The numbers are then filled with 7, so that a skipped field shows up where zero
    // is expected.
    HdrStaticMetaData inner{};
    std::fill_n(inner.displayPrimariesX, 3, 7u);
    std::fill_n(inner.displayPrimariesY, 3, 7u);
    inner.whitePointX = inner.whitePointY = inner.maxDisplayMasteringLuminance =
        inner.minDisplayMasteringLuminance = 7;
    inner.maxContentLightLevel = inner.maxPicAverageLightLevel = 7;
    GraphicStaticMetaToInnerStaticMeta(graphic, inner);
    return inner;
}

void ExpectSameIntegers(const HdrSeiInfo &sei, const HdrStaticMetaData &inner) {
    // Both flags must be set whatever the numbers are; the all-zero record is checked through this
    // function too.
    EXPECT_TRUE(inner.masteringDisplayValid);
    EXPECT_TRUE(inner.contentLightLevelValid);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(inner.displayPrimariesX[i], sei.displayPrimariesX[i]) << i;
        EXPECT_EQ(inner.displayPrimariesY[i], sei.displayPrimariesY[i]) << i;
    }
    EXPECT_EQ(inner.whitePointX, sei.whitePointX);
    EXPECT_EQ(inner.whitePointY, sei.whitePointY);
    EXPECT_EQ(inner.maxDisplayMasteringLuminance, sei.maxDisplayMasteringLuminance);
    EXPECT_EQ(inner.minDisplayMasteringLuminance, sei.minDisplayMasteringLuminance);
    EXPECT_EQ(inner.maxContentLightLevel, sei.maxContentLightLevel);
    EXPECT_EQ(inner.maxPicAverageLightLevel, sei.maxPicAverageLightLevel);
}

// Whether every integer of sei survives the trip to floats and back.
bool RoundTrips(const HdrSeiInfo &sei) {
    // Returns a bool instead of using EXPECT, so that the caller, which runs it 65536 times, can
    // limit the number of reports. The validity flags are not compared here.
    const HdrStaticMetaData inner = ToInner(ToGraphic(sei));
    bool same = inner.whitePointX == sei.whitePointX && inner.whitePointY == sei.whitePointY &&
                inner.maxDisplayMasteringLuminance == sei.maxDisplayMasteringLuminance &&
                inner.minDisplayMasteringLuminance == sei.minDisplayMasteringLuminance &&
                inner.maxContentLightLevel == sei.maxContentLightLevel &&
                inner.maxPicAverageLightLevel == sei.maxPicAverageLightLevel;
    for (int i = 0; i < 3; ++i) {
        same = same && inner.displayPrimariesX[i] == sei.displayPrimariesX[i] &&
               inner.displayPrimariesY[i] == sei.displayPrimariesY[i];
    }
    return same;
}

TEST(HdrStaticMetaTest, ExampleConvertsToPlatformFloatsAndBack) {
    const HdrStaticMetadata graphic = ToGraphic(ExampleSei());
    const auto &display = graphic.smpte2086;
    // These comparisons are exact: the conversion must give the same float as the decimal literal,
    // not merely one close to it. Red comes from index 2 of the integers, 35400 steps of 0.00002
    // being 0.708, while green is index 0 and blue index 1.
    EXPECT_EQ(display.displayPrimaryRed.x, 0.708f);
    EXPECT_EQ(display.displayPrimaryRed.y, 0.292f);
    EXPECT_EQ(display.displayPrimaryGreen.x, 0.170f);
    EXPECT_EQ(display.displayPrimaryGreen.y, 0.797f);
    EXPECT_EQ(display.displayPrimaryBlue.x, 0.131f);
    EXPECT_EQ(display.displayPrimaryBlue.y, 0.046f);
    EXPECT_EQ(display.whitePoint.x, 0.3127f);
    EXPECT_EQ(display.whitePoint.y, 0.3290f);
    EXPECT_EQ(display.maxLuminance, 1000.0f);
    EXPECT_EQ(display.minLuminance, 0.005f);
    EXPECT_EQ(graphic.cta861.maxContentLightLevel, 1000.0f);
    EXPECT_EQ(graphic.cta861.maxFrameAverageLightLevel, 400.0f);

    // The way back starts from the converted floats. 0.005f lies slightly below 0.005, yet it must
    // return as 50 steps, not 49.
    ExpectSameIntegers(ExampleSei(), ToInner(graphic));
}

TEST(HdrStaticMetaTest, ZerosStayZerosAndFlagsAreSet) {
    const Floats values = FloatsOf(ToGraphic(HdrSeiInfo{}));
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(values[i], 0.0f) << i;
    }
    // An all-zero record still counts as present: ExpectSameIntegers demands both flags.
    ExpectSameIntegers(HdrSeiInfo{}, ToInner(HdrStaticMetadata{}));
}

TEST(HdrStaticMetaTest, ChromaticityStepsAreMultiplied) {
    HdrSeiInfo sei{};
    // 50000 steps of 0.00002 make exactly 1.0. The largest 16-bit value, 65535, makes 1.3107,
    // which must pass through without being limited to 1.
    sei.whitePointX = 50000;
    sei.whitePointY = 65535;
    const HdrStaticMetadata graphic = ToGraphic(sei);
    EXPECT_EQ(graphic.smpte2086.whitePoint.x, 1.0f);
    // Unlike the exact checks, this one allows a few units in the last place.
    EXPECT_FLOAT_EQ(graphic.smpte2086.whitePoint.y, 1.3107f);
}

TEST(HdrStaticMetaTest, EveryChromaticitySurvivesTheRoundTrip) {
    uint32_t failures = 0;
    // The counter is wider than the fields because a uint16_t can't exceed 65535 and the loop
    // would never end.
    for (uint32_t value = 0; value <= 65535; ++value) {
        const auto v = static_cast<uint16_t>(value);
        // w falls as v rises, so each field still takes all 65536 values. The two are never equal,
        // because 65535 is odd, so x and y mixed up in one direction are noticed.
        const auto w = static_cast<uint16_t>(65535 - value);
        HdrSeiInfo sei{};
        sei.displayPrimariesX[0] = sei.displayPrimariesY[1] = sei.displayPrimariesX[2] = sei.whitePointX = v;
        sei.displayPrimariesY[0] = sei.displayPrimariesX[1] = sei.displayPrimariesY[2] = sei.whitePointY = w;
        if (!RoundTrips(sei)) {
            ADD_FAILURE_AT(__FILE__, __LINE__) << "chromaticity " << v << " or " << w;
            // Stops after ten reports, as a broken conversion could otherwise print thousands.
            if (++failures == 10) {
                return;
            }
        }
    }
}

TEST(HdrStaticMetaTest, EveryLuminanceUpTo1000CandelasSurvivesTheRoundTrip) {
    // Both luminance fields per call, the light levels along the way; the
    // records are reused to keep the ten million values quick.
    constexpr uint32_t top = 10000000;
    // The records are not refilled with stale values between turns. The expected numbers change on
    // each turn, so a field left over from the turn before would differ.
    HdrSeiInfo sei{};
    HdrStaticMetadata graphic{};
    HdrStaticMetaData inner{};
    uint32_t failures = 0;
    // Half the range is enough: the minimum climbs from 0 to 5000000 while the maximum falls from
    // 10000000 to 5000000, so together they cover each value.
    for (uint32_t value = 0; value <= top / 2 && failures < 10; ++value) {
        sei.maxDisplayMasteringLuminance = top - value;
        sei.minDisplayMasteringLuminance = value;
        // The cast keeps the low 16 bits, so 65536 becomes 0 and the light level runs through its
        // whole range many times. That is why it is compared with sei below and not with value.
        sei.maxContentLightLevel = static_cast<uint16_t>(value);
        InnerStaticMetaToGraphicStaticMeta(sei, graphic);
        GraphicStaticMetaToInnerStaticMeta(graphic, inner);
        if (inner.maxDisplayMasteringLuminance != top - value ||
            inner.minDisplayMasteringLuminance != value ||
            inner.maxContentLightLevel != sei.maxContentLightLevel) {
            ADD_FAILURE() << "luminance " << value << " or " << top - value;
            ++failures;
        }
    }
}

// One float in every field of the platform record.
HdrStaticMetaData UniformToInner(float value) {
    // One float tests the three scales together, since chromaticity, luminance and light level
    // each convert it with their own step.
    Floats values;
    values.fill(value);
    return ToInner(FromFloats(values));
}

TEST(HdrStaticMetaTest, FractionsOfOtherValuesAreDropped) {
    struct Case {
        float value;
        uint32_t chromaticity;
        uint32_t luminance;
        uint16_t lightLevel;
    };
    // 0.00015 is 7.5 chromaticity steps and 1.5 luminance steps, giving 7 and 1. 0.0000399 is
    // 1.995 chromaticity steps and must give 1, where rounding to the nearest would give 2. A
    // float that is only its own rounding error away from a whole step must still return to that
    // step, as the round-trip tests require.
    const Case cases[] = {
        {0.00015f, 7, 1, 0},    // 1.5 luminance steps
        {0.00003f, 1, 0, 0},    // 1.5 chromaticity steps
        {0.0000399f, 1, 0, 0},  // nearly 2 chromaticity steps
    };
    for (const auto &c : cases) {
        const HdrStaticMetaData inner = UniformToInner(c.value);
        EXPECT_EQ(inner.displayPrimariesX[0], c.chromaticity) << c.value;
        EXPECT_EQ(inner.minDisplayMasteringLuminance, c.luminance) << c.value;
        EXPECT_EQ(inner.maxContentLightLevel, c.lightLevel) << c.value;
        EXPECT_EQ(inner.maxPicAverageLightLevel, c.lightLevel) << c.value;
    }
}

TEST(HdrStaticMetaTest, ValuesTheFieldsCannotHoldSaturate) {
    struct Case {
        float value;
        uint32_t steps;  // every chromaticity and luminance field
        uint16_t lightLevel;
    };
    // Converting NaN or an out-of-range float to an integer is undefined in C++, so these inputs
    // need handling before the cast. NaN of either sign and negatives give 0. 1e6 cd/m² would be
    // 10000000000 luminance steps, beyond the 4294967295 a 32-bit field holds, so it saturates.
    // The library's chromaticity fields saturate at 32 bits too, although the bitstream's hold 16.
    const Case cases[] = {
        {NOT_A_NUMBER, 0, 0},    {-NOT_A_NUMBER, 0, 0}, {-0.0f, 0, 0},
        {-1e-30f, 0, 0},         {-0.5f, 0, 0},         {-1.0f, 0, 0},
        {-1e30f, 0, 0},          {-INF, 0, 0},          {1e6f, U32_MAX, 65535},
        {1e30f, U32_MAX, 65535}, {INF, U32_MAX, 65535}, {std::numeric_limits<float>::max(), U32_MAX, 65535},
    };
    for (const auto &c : cases) {
        const HdrStaticMetaData inner = UniformToInner(c.value);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(inner.displayPrimariesX[i], c.steps) << c.value;
            EXPECT_EQ(inner.displayPrimariesY[i], c.steps) << c.value;
        }
        EXPECT_EQ(inner.whitePointX, c.steps) << c.value;
        EXPECT_EQ(inner.whitePointY, c.steps) << c.value;
        EXPECT_EQ(inner.maxDisplayMasteringLuminance, c.steps) << c.value;
        EXPECT_EQ(inner.minDisplayMasteringLuminance, c.steps) << c.value;
        EXPECT_EQ(inner.maxContentLightLevel, c.lightLevel) << c.value;
        EXPECT_EQ(inner.maxPicAverageLightLevel, c.lightLevel) << c.value;
    }
}

TEST(HdrStaticMetaTest, LightLevelsTruncateAndSaturateAtSixteenBits) {
    // 65535.9 still fits once its fraction is dropped; 65536 is the first value that has to
    // saturate. 4294967296 is 2^32: keeping only its low bits would give 0 instead of 65535.
    const std::pair<float, uint16_t> cases[] = {{1000.9f, 1000},   {65534.9f, 65534}, {65535.0f, 65535},
                                                {65535.9f, 65535}, {65536.0f, 65535}, {4294967296.0f, 65535}};
    for (const auto &c : cases) {
        HdrStaticMetadata graphic{};
        graphic.cta861.maxContentLightLevel = c.first;
        graphic.cta861.maxFrameAverageLightLevel = c.first;
        const HdrStaticMetaData inner = ToInner(graphic);
        EXPECT_EQ(inner.maxContentLightLevel, c.second) << c.first;
        EXPECT_EQ(inner.maxPicAverageLightLevel, c.second) << c.first;
    }
}

TEST(HdrStaticMetaTest, StepsJustBelowTheFieldLimitDoNotSaturate) {
    // 4294967040 is the largest float below 2^32; as luminance steps it is
    // 429496.7 cd/m².
    HdrStaticMetadata graphic{};
    graphic.smpte2086.maxLuminance = 429496.7f;
    const HdrStaticMetaData inner = ToInner(graphic);
    // Bounds are used instead of an exact number because floats of this size are 0.03125 apart.
    // The literal is stored as 429496.6875, which is about 4294966875 steps. The upper bound shows
    // that the result wasn't saturated.
    EXPECT_GT(inner.maxDisplayMasteringLuminance, 4294960000u);
    EXPECT_LT(inner.maxDisplayMasteringLuminance, U32_MAX);
}

// First and last source line of the log statement that ends with endText:
// compilers report either one for a statement over several lines.
std::pair<int, int> LogStatementLines(const std::string &endText) {
    // Reads the library's source while the test runs, so the source tree must be present. If the
    // file can't be opened, no lines are read and the result is {0, 0}.
    std::ifstream file(std::string(TALUVO_SOURCE_DIR) + "/src/color/HdrStaticMeta.cpp");
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    for (size_t last = 0; last < lines.size(); ++last) {
        if (lines[last].find(endText) == std::string::npos) {
            continue;
        }
        // Searches backwards from the end line for the start of the statement. The condition
        // compares first with zero and then decrements it, so the body sees last down to 0 and the
        // unsigned index is never used after wrapping. A statement on one line gives the same
        // number twice.
        for (size_t first = last + 1; first-- > 0;) {
            if (lines[first].find("VIDEO_LOGI(") != std::string::npos) {
                // Indexes count from 0 and source lines from 1: a statement from index 38 to 41 is
                // returned as {39, 42}.
                return {static_cast<int>(first + 1), static_cast<int>(last + 1)};
            }
        }
    }
    // Real line numbers start at 1, so 0 can mean that nothing was found; ExpectLines stops on it.
    return {0, 0};
}

class HdrStaticMetaLogTest : public TaluvoTest::RecordingLogTest {
protected:
    // message is the text after the prefix with function and line, which ExpectLines adds itself.
    struct ExpectedLine {
        const char *endText;  // unique text of the statement's last source line
        std::string format;
        std::string message;
    };

    // Expects exactly two records, in the order of expected. A failed ASSERT returns from this
    // function only, which must be void for that to compile.
    void ExpectLines(const std::string &function, const ExpectedLine (&expected)[2]) {
        const auto logs = Logs();
        // Has to stop here on a wrong count, as the loop below indexes both records.
        ASSERT_EQ(logs.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            const auto statement = LogStatementLines(expected[i].endText);
            ASSERT_NE(statement.first, 0) << expected[i].endText;
            EXPECT_TRUE(logs[i].line == statement.first || logs[i].line == statement.second) << logs[i].line;
            EXPECT_EQ(logs[i].level, LOG_INFO);
            EXPECT_EQ(logs[i].tag, "TALUVO");
            EXPECT_EQ(logs[i].function, function);
            EXPECT_EQ(logs[i].format, LogFormat(expected[i].format));
            // The prefix uses the recorded line, since the compiler decides which of the two it
            // is. That line has just been checked against the source.
            EXPECT_EQ(logs[i].message, "VIDEO:[" + function + "]:[" + std::to_string(logs[i].line) + "] " +
                                           expected[i].message);
        }
    }
};

TEST_F(HdrStaticMetaLogTest, PrintStaticMetaWritesGreenBlueRedWhiteAndMinimumFirst) {
    PrintStaticMeta(ExampleSei());
    // The first text of each entry must match the end of the statement in HdrStaticMeta.cpp
    // character for character. Rewording that argument there, even without changing the output,
    // means updating it here.
    ExpectLines("PrintStaticMeta",
                {{"unsigned{seiInfo.maxDisplayMasteringLuminance});",
                  "green(%{public}u, %{public}u), blue(%{public}u, %{public}u), red(%{public}u, %{public}u), "
                  "white(%{public}u, %{public}u), luminance(%{public}u, %{public}u)",
                  "green(8500, 39850), blue(6550, 2300), red(35400, 14600), white(15635, 16450), "
                  "luminance(50, 10000000)"},
                 {"unsigned{seiInfo.maxPicAverageLightLevel});",
                  "maxContentLightLevel %{public}u, maxPicAverageLightLevel %{public}u",
                  "maxContentLightLevel 1000, maxPicAverageLightLevel 400"}});
}

TEST_F(HdrStaticMetaLogTest, PrintGraphicStaticMetaWritesGreenFirstAndMinimumFirst) {
    PrintGraphicStaticMeta(ToGraphic(ExampleSei()));
    // The chromaticities print with three decimals, so white's 0.3127 appears as 0.313. Luminances
    // use the default six, which keeps the small minimum readable as 0.005000.
    ExpectLines("PrintGraphicStaticMeta",
                {{"double{display.maxLuminance});",
                  "green(%{public}.3f, %{public}.3f), blue(%{public}.3f, %{public}.3f), red(%{public}.3f, "
                  "%{public}.3f), white(%{public}.3f, %{public}.3f), luminance(%{public}f, %{public}f)",
                  "green(0.170, 0.797), blue(0.131, 0.046), red(0.708, 0.292), white(0.313, 0.329), "
                  "luminance(0.005000, 1000.000000)"},
                 {"double{graphicMeta.cta861.maxFrameAverageLightLevel});",
                  "maxContentLightLevel %{public}f, maxFrameAverageLightLevel %{public}f",
                  "maxContentLightLevel 1000.000000, maxFrameAverageLightLevel 400.000000"}});
}

}  // namespace
