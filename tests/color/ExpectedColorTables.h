// The nine colour tables as the library must hold them, row by row (code or
// platform value to the number it maps to).
#ifndef TALUVO_TEST_EXPECTED_COLOR_TABLES_H
#define TALUVO_TEST_EXPECTED_COLOR_TABLES_H

#include <cstdint>
#include <map>

namespace TaluvoTest {

using ColorRows = std::map<int32_t, int32_t>;

// The rows are bare numbers rather than enum constants, so a constant that changes its value in
// the library shows up as a mismatch. Codes 6 and 7 share 4, so a value doesn't always identify
// one code.
inline const ColorRows PRIMARIES_CODE_ROWS = {{1, 1}, {2, 0}, {4, 2},    {5, 3},    {6, 4},    {7, 4},
                                              {8, 5}, {9, 6}, {10, 255}, {11, 255}, {12, 255}, {22, 255}};
// Four codes, 1, 6, 14 and 15, share the value 3.
inline const ColorRows TRANSFER_CODE_ROWS = {{1, 3},  {2, 0},   {4, 4},    {5, 5},   {6, 3},   {7, 64},
                                             {8, 1},  {9, 255}, {10, 255}, {11, 65}, {12, 66}, {13, 2},
                                             {14, 3}, {15, 3},  {16, 6},   {17, 67}, {18, 7}};
// Code 0 has a row here, unlike in the other two code tables.
inline const ColorRows MATRIX_CODE_ROWS = {{0, 255},  {1, 1},    {2, 0},    {4, 2},   {5, 3},
                                           {6, 3},    {7, 4},    {8, 255},  {9, 5},   {10, 6},
                                           {11, 255}, {12, 255}, {13, 255}, {14, 255}};

// Code 2 has no row and so takes the tests' BT.709 fallback.
inline const ColorRows CODE_TO_GRAPHIC_PRIMARIES_ROWS = {{1, 1}, {5, 2},  {6, 3}, {7, 3},
                                                         {9, 4}, {11, 5}, {12, 6}};
inline const ColorRows CODE_TO_GRAPHIC_TRANSFER_ROWS = {{1, 1},  {4, 7},  {6, 1},  {8, 3}, {13, 2},
                                                        {14, 1}, {15, 1}, {16, 4}, {18, 5}};
inline const ColorRows CODE_TO_GRAPHIC_MATRIX_ROWS = {{1, 1}, {5, 2}, {6, 3}, {9, 4}, {14, 5}};

// The keys are the values of CODE_TO_GRAPHIC_PRIMARIES_ROWS. Its 5 and 6, from codes 11 and 12,
// have no row here and become unspecified.
inline const ColorRows GRAPHIC_TO_INNER_PRIMARIES_ROWS = {{1, 1}, {2, 3}, {3, 4}, {4, 6}};
inline const ColorRows GRAPHIC_TO_INNER_TRANSFER_ROWS = {{1, 3}, {2, 2}, {3, 1}, {4, 6}, {5, 7}, {7, 4}};
// Platform values 2 and 3 merge into 3.
inline const ColorRows GRAPHIC_TO_INNER_MATRIX_ROWS = {{1, 1}, {2, 3}, {3, 3}, {4, 5}};

}  // namespace TaluvoTest

#endif
