// The table builder and the constant lists the library builds its nine
// tables from (internal headers: nothing of this is exported).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ColorTable.h"
#include "ColorTableLists.h"
#include "ExpectedColorTables.h"

using namespace Vendor::Taluvo;
using TaluvoTest::ColorRows;

namespace {

// Runs a list through the library's own BuildColorTable and turns keys and values into plain
// numbers, so that tables of different enum types can be compared with one map type. The array is
// taken by reference to let the compiler deduce N.
template <typename Key, typename Value, std::size_t N>
ColorRows RowsOf(const ColorTableEntry<Key, Value> (&list)[N]) {
    ColorRows rows;
    for (const auto &row : BuildColorTable(list)) {
        rows.emplace(static_cast<int32_t>(row.first), static_cast<int32_t>(row.second));
    }
    return rows;
}

TEST(ColorTableTest, FirstPairOfARepeatedKeyWinsAndKeysAreOrdered) {
    constexpr ColorTableEntry<int, int> list[] = {{3, 30}, {1, 10}, {3, 31}, {2, 20}, {1, 11}};
    const auto table = BuildColorTable(list);
    // Copying the rows into a vector keeps the order of iteration, so the comparison checks both
    // the key order and which pair was kept: 30 rather than the later 31 for key 3, and 10 rather
    // than 11 for key 1.
    const std::vector<std::pair<const int, int>> rows(table.begin(), table.end());
    const std::vector<std::pair<const int, int>> expected = {{1, 10}, {2, 20}, {3, 30}};
    EXPECT_EQ(rows, expected);
}

TEST(ColorTableTest, LookupsFallBackWhenNothingMatches) {
    constexpr ColorTableEntry<int, int> list[] = {{4, 7}, {2, 7}, {9, 1}};
    const auto table = BuildColorTable(list);
    EXPECT_EQ(LookupColor(table, 9, -1), 1);
    EXPECT_EQ(LookupColor(table, 3, -1), -1);
    // Keys 4 and 2 both hold 7. The answer must be 2 although 4 comes first in the list.
    EXPECT_EQ(SmallestKeyOf(table, 7, -1), 2);
    EXPECT_EQ(SmallestKeyOf(table, 5, -1), -1);
}

TEST(ColorTableTest, ListsBuildTheDocumentedTables) {
    using namespace ColorTableLists;
    using namespace TaluvoTest;
    // built owns its rows, while expected only refers to a table of namespace scope, which
    // outlives the cases.
    struct Case {
        std::string name;
        ColorRows built;
        const ColorRows &expected;
        size_t rowCount;
    };
    const Case cases[] = {
        {"PRIMARIES_CODE_TABLE", RowsOf(PRIMARIES_CODE_LIST), PRIMARIES_CODE_ROWS, 12},
        {"TRANSFER_CODE_TABLE", RowsOf(TRANSFER_CODE_LIST), TRANSFER_CODE_ROWS, 17},
        {"MATRIX_CODE_TABLE", RowsOf(MATRIX_CODE_LIST), MATRIX_CODE_ROWS, 14},
        {"CODE_TO_GRAPHIC_PRIMARIES", RowsOf(CODE_TO_GRAPHIC_PRIMARIES_LIST), CODE_TO_GRAPHIC_PRIMARIES_ROWS,
         7},
        {"CODE_TO_GRAPHIC_TRANSFER", RowsOf(CODE_TO_GRAPHIC_TRANSFER_LIST), CODE_TO_GRAPHIC_TRANSFER_ROWS, 9},
        {"CODE_TO_GRAPHIC_MATRIX", RowsOf(CODE_TO_GRAPHIC_MATRIX_LIST), CODE_TO_GRAPHIC_MATRIX_ROWS, 5},
        {"GRAPHIC_TO_INNER_PRIMARIES", RowsOf(GRAPHIC_TO_INNER_PRIMARIES_LIST),
         GRAPHIC_TO_INNER_PRIMARIES_ROWS, 4},
        {"GRAPHIC_TO_INNER_TRANSFER", RowsOf(GRAPHIC_TO_INNER_TRANSFER_LIST), GRAPHIC_TO_INNER_TRANSFER_ROWS,
         6},
        {"GRAPHIC_TO_INNER_MATRIX", RowsOf(GRAPHIC_TO_INNER_MATRIX_LIST), GRAPHIC_TO_INNER_MATRIX_ROWS, 4},
    };
    for (const auto &c : cases) {
        // The count is stated apart from the expected rows, so removing the same row from both the
        // list and the expected table still fails.
        EXPECT_EQ(c.built.size(), c.rowCount) << c.name;
        EXPECT_EQ(c.built, c.expected) << c.name;
    }
    // Two of the lists repeat keys: six pairs each, four rows.
    EXPECT_EQ(std::size(GRAPHIC_TO_INNER_PRIMARIES_LIST), 6u);
    EXPECT_EQ(std::size(GRAPHIC_TO_INNER_MATRIX_LIST), 6u);
}

}  // namespace
