// The container under injected allocation failures: every failure gives the
// documented result, and leak checkers see nothing lost.
#include <gtest/gtest.h>

#include "AllocHooks.h"
#include "MediaMeta.h"
#include "RecordingLog.h"

using namespace Vendor::Taluvo;
using TaluvoTest::CheckFormat;
using TaluvoTest::LogFormat;
using TaluvoTest::SweepAllocationFailures;

namespace {

// Key and value are both too long for a string's inline buffer, so each copy of them is an
// allocation that can be made to fail.
const char LONG_KEY[] = "media/a-key-longer-than-any-short-string";
const std::string LONG_VALUE(100, 'v');

TEST(MediaMetaAllocTest, SetValueOfANewKeyFailsCleanly) {
    std::shared_ptr<MediaMeta> meta;
    bool stored = false;
    size_t runs = SweepAllocationFailures(
        [&] {
            {
                TaluvoTest::ScopedAllocBypass bypass;
                meta = MediaMeta::Create();
            }
            stored = meta->SetValue(LONG_KEY, LONG_VALUE);
        },
        [&](bool failed) {
            std::string out;
            EXPECT_EQ(stored, !failed);
            EXPECT_EQ(meta->GetValue(LONG_KEY, out), stored);
            if (stored) {
                EXPECT_EQ(out, LONG_VALUE);
            }
        });
    // The item with its ownership record, the key text, the map entry, the
    // copy of the value, and the holder where it does not fit in the item's
    // block (a string's on libstdc++) can each fail.
    EXPECT_EQ(runs, sizeof(std::string) > 3 * sizeof(void *) ? 6u : 5u);
}

// A new key costs its item, which holds the first value's holder in its own
// block, and its map entry; a later value of the key costs nothing.
TEST(MediaMetaAllocTest, NewKeyCostsItsItemAndMapEntryAndALaterValueNothing) {
    auto meta = MediaMeta::Create();
    size_t before = TaluvoTest::AllocationCount();
    ASSERT_TRUE(meta->SetValue("msg", uint32_t{1}));
    EXPECT_EQ(TaluvoTest::AllocationCount() - before, 2u);
    before = TaluvoTest::AllocationCount();
    ASSERT_TRUE(meta->SetValue("msg", uint32_t{2}));
    EXPECT_EQ(TaluvoTest::AllocationCount() - before, 0u);
    uint32_t value = 0;
    EXPECT_TRUE(meta->GetValue("msg", value));
    EXPECT_EQ(value, 2u);
}

// Code built against older headers replaces a holder by deleting it; a holder
// in its item's block survives that (AddressSanitizer would see a bad free),
// and the item keeps the new value. Here the holder of another type does it.
TEST(MediaMetaAllocTest, HolderInItsItemsBlockMayBeDeletedAndReplaced) {
    auto meta = MediaMeta::Create();
    ASSERT_TRUE(meta->SetValue("media/width", 1920));
    MediaMeta::MetaItem &item = *meta->begin().value();
    ASSERT_TRUE(item.value.SetValue(2.5));
    double value = 0;
    EXPECT_TRUE(item.value.GetValue(value));
    EXPECT_EQ(value, 2.5);
}

TEST(MediaMetaAllocTest, FailedReplacementKeepsTheEarlierValue) {
    auto meta = MediaMeta::Create();
    ASSERT_TRUE(meta->SetValue(LONG_KEY, std::string("first")));
    // One container serves all runs, so each failed run must leave "first" in place for the next;
    // only the run without a failure replaces it.
    SweepAllocationFailures([&] { (void)meta->SetValue(LONG_KEY, LONG_VALUE); },
                            [&](bool failed) {
                                std::string out;
                                ASSERT_TRUE(meta->GetValue(LONG_KEY, out));
                                EXPECT_EQ(out, failed ? "first" : LONG_VALUE);
                            });
}

class MediaMetaCacheAllocTest : public TaluvoTest::RecordingLogTest {};

TEST_F(MediaMetaCacheAllocTest, FailedIteratorCacheLogsAndEndsTheLoop) {
    struct Case {
        bool failBegin;
        const char *function;
        const char *condition;
    };
    const Case cases[] = {
        {true, "begin", "(mBeginIterator) == nullptr"},
        {false, "end", "(mEndIterator) == nullptr"},
    };
    for (const Case &c : cases) {
        auto meta = MediaMeta::Create();
        ASSERT_TRUE(meta->SetValue("key", 1));
        // Lets begin() do its allocations before the failure is armed, as it would at the head of
        // a loop.
        if (!c.failBegin) {
            (void)meta->begin();
        }
        // Drops whatever the setup logged, so that the count of two below covers the failing call
        // alone.
        TaluvoTest::ClearRecordedLogs();
        TaluvoTest::FailNthAllocation(1);
        MediaMeta::const_iterator failed = c.failBegin ? meta->begin() : meta->end();
        TaluvoTest::StopFailing();
        EXPECT_FALSE(failed.IsValid());

        auto logs = Logs();
        // One failure is logged twice: by MakeSharedNoThrow, then by the null check in begin() or
        // end() that sees its empty result.
        ASSERT_EQ(logs.size(), 2u);
        EXPECT_EQ(logs[0].format, LogFormat("Make shared bad alloc"));
        EXPECT_EQ(logs[0].function, "MakeSharedNoThrow");
        EXPECT_EQ(logs[0].tag, "MediaMeta");
        EXPECT_EQ(logs[1].format, CheckFormat());
        EXPECT_EQ(logs[1].function, c.function);
        EXPECT_EQ(logs[1].tag, "MediaMeta");
        // The expected line is looked up by the check's text in the source, so it follows edits
        // that move the check but not ones that reword it.
        EXPECT_EQ(logs[1].line,
                  TaluvoTest::SourceLine("src/meta/MediaMeta.cpp",
                                         std::string("CHECK_NULL_RETURN_VAL(") +
                                             (c.failBegin ? "mBeginIterator" : "mEndIterator")));
        const std::string line = std::to_string(logs[1].line);
        EXPECT_NE(logs[1].message.find("MediaMeta.cpp:" + line + " check(" + c.condition + ") error"),
                  std::string::npos);
    }
}

TEST(MediaMetaAllocTest, IterationUnderFailuresAlwaysEnds) {
    SweepAllocationFailures(
        [&] {
            std::shared_ptr<MediaMeta> fresh = MediaMeta::Create();
            // When the failure hits the setup there is nothing to iterate, and the run ends here.
            if (fresh == nullptr || !fresh->SetValue("only", 1)) {
                return;
            }
            size_t visited = 0;
            // The bound of 10 keeps a loop that misses its end from hanging the test; such a loop
            // then fails the limit of one visit below. Zero visits are fine, as a failed iterator
            // cache ends the loop early.
            for (auto it = fresh->begin(); it != fresh->end() && visited < 10; ++it) {
                ++visited;
            }
            EXPECT_LE(visited, 1u);
        },
        [](bool) {});
}

TEST(MediaMetaAllocTest, ToStringGivesAnEmptyTextWhenMemoryRunsOut) {
    auto meta = MediaMeta::Create();
    ASSERT_TRUE(meta->SetValue(LONG_KEY, LONG_VALUE));
    ASSERT_TRUE(meta->SetValue("media/width", 1920));
    // Taken before any failure is armed, as the reference for the run that succeeds. A failed run
    // must give no text at all, never one cut short after the first item.
    const std::string full = meta->ToString();
    std::string text;
    SweepAllocationFailures([&] { text = meta->ToString(); },
                            [&](bool failed) { EXPECT_EQ(text, failed ? std::string() : full); });
}

}  // namespace
