// The documented contract of memcpy_s that the library relies on.
#include <gtest/gtest.h>
#include <securec.h>

#include <string>

namespace {

// Runs memcpy_s over a table of calls, each on a fresh buffer, and checks the returned code, the 8
// destination bytes and the bytes behind them. In the table, a refused call either leaves the
// destination as it was or, where 128 is part of the code, zeroes all 8 bytes.
TEST(SecureCopyTest, ResultsAndEffectsFollowTheContract) {
    enum class Src { DATA, NONE, OVERLAP, SAME };
    struct Case {
        const char *what;
        size_t destMax;
        bool nullDest;
        Src src;
        size_t count;
        errno_t result;
        std::string destAfter;  // the 8 bytes of dest afterwards
    };
    const std::string untouched = "xxxxxxxx";
    // The length is given because a string built from "\0" alone would be empty.
    const std::string cleared(8, '\0');
    const Case cases[] = {
        {"copy", 8, false, Src::DATA, 3, EOK, "abcxxxxx"},
        {"copy to the end", 8, false, Src::DATA, 8, EOK, "abcdefgh"},
        {"count 0", 8, false, Src::DATA, 0, EOK, untouched},
        {"destMax 0", 0, false, Src::DATA, 3, 34, untouched},
        {"destMax too large", 0x80000000u, false, Src::DATA, 3, 34, untouched},
        {"null dest", 8, true, Src::DATA, 3, 22, untouched},
        {"null src", 8, false, Src::NONE, 3, 22 | 128, cleared},
        {"null src, count 0", 8, false, Src::NONE, 0, 22 | 128, cleared},
        {"count above destMax", 8, false, Src::DATA, 9, 34 | 128, cleared},
        {"overlap", 8, false, Src::OVERLAP, 4, 54 | 128, cleared},
        {"same region", 8, false, Src::SAME, 1, 54 | 128, cleared},
        {"same region, count 0", 8, false, Src::SAME, 0, EOK, untouched},
    };
    for (const Case &c : cases) {
        char buffer[16] = "xxxxxxxxijklmno";
        const char source[] = "abcdefghij";
        const void *src = nullptr;
        if (c.src == Src::DATA) {
            src = source;
        } else if (c.src == Src::OVERLAP) {
            // With count 4 the source is bytes 2 to 5 and the destination bytes 0 to 3, so bytes 2
            // and 3 are shared.
            src = buffer + 2;
        } else if (c.src == Src::SAME) {
            src = buffer;
        }
        EXPECT_EQ(memcpy_s(c.nullDest ? nullptr : buffer, c.destMax, src, c.count), c.result) << c.what;
        EXPECT_EQ(std::string(buffer, 8), c.destAfter) << c.what;
        // These bytes lie beyond destMax 8, so neither copying nor clearing may reach them, even
        // with count 9.
        EXPECT_EQ(std::string(buffer + 8), "ijklmno") << c.what;
    }
}

}  // namespace
