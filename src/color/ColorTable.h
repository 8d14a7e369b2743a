// The colour lookup tables: immutable ordered maps built from constant lists of
// (key, value) pairs, and the two ways they are read.
#ifndef TALUVO_COLOR_TABLE_H
#define TALUVO_COLOR_TABLE_H

#include <cstddef>
#include <cstdint>
#include <map>

namespace Vendor {
namespace Taluvo {

template <typename Key, typename Value>
struct ColorTableEntry {
    Key key;
    Value value;
};

template <typename Key, typename Value>
using ColorTable = std::map<Key, Value>;

// The table of a list; where a key occurs more than once the first pair wins.
template <typename Key, typename Value, std::size_t N>
ColorTable<Key, Value> BuildColorTable(const ColorTableEntry<Key, Value> (&list)[N]) {
    ColorTable<Key, Value> table;
    for (const auto &entry : list) {
        table.emplace(entry.key, entry.value);
    }
    return table;
}

// The value of key, or fallback when the table has no such key.
template <typename Key, typename Value>
Value LookupColor(const ColorTable<Key, Value> &table, Key key, Value fallback) {
    auto found = table.find(key);
    return found == table.end() ? fallback : found->second;
}

// The smallest key that maps onto value, or fallback when none does.
template <typename Key, typename Value>
Key SmallestKeyOf(const ColorTable<Key, Value> &table, Value value, Key fallback) {
    for (const auto &row : table) {
        if (row.second == value) {
            return row.first;
        }
    }
    return fallback;
}

}  // namespace Taluvo
}  // namespace Vendor

#endif
