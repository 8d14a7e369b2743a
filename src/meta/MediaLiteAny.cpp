// The part of the value holder that need not be inline: the reading of a type
// name's linkage.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "MediaMeta.h"

namespace Vendor {
namespace Taluvo {

// Whether a type's name text (the Itanium mangling that gcc and clang share)
// shows internal linkage: a name in an anonymous namespace ("_GLOBAL__N"), a
// static function or variable that a local type or lambda belongs to ('L'
// before the name's length, "ZL8Function..."), or an unnamed type that the
// compiler numbered ('$' or '.', which no identifier holds). Identifiers are
// skipped by their length, so a type named "XL5" shows nothing.
bool detail::NameShowsInternalLinkage(const char *name) {
    if (std::strstr(name, "_GLOBAL__N") != nullptr || std::strpbrk(name, "$.") != nullptr) {
        return true;
    }
    const std::string_view text(name);
    const auto isDigit = [&text](std::size_t at) {
        return at < text.size() && text[at] >= '0' && text[at] <= '9';
    };
    // Reads a number at `at` and moves `at` past it.
    const auto readNumber = [&text, &isDigit](std::size_t &at) {
        std::size_t number = 0;
        for (; isDigit(at); ++at) {
            number = std::min(number * 10 + static_cast<std::size_t>(text[at] - '0'), text.size());
        }
        return number;
    };
    // Moves `at` past an identifier (its length, then its characters).
    const auto skipIdentifier = [&text, &readNumber](std::size_t &at) {
        const std::size_t length = readNumber(at);
        at += std::min(length, text.size() - at);
    };
    std::size_t at = 0;
    while (at < text.size()) {
        const char code = text[at];
        const char next = at + 1 < text.size() ? text[at + 1] : '\0';
        if (isDigit(at)) {
            const std::size_t start = at;
            readNumber(at);
            if (at < text.size() && text[at] == '_') {  // an index or discriminator, not a length
                ++at;
                continue;
            }
            at = start;
            skipIdentifier(at);
        } else if (code == 'S' &&
                   (next == '_' || (next >= '0' && next <= '9') || (next >= 'A' && next <= 'Z'))) {
            at = text.find('_', at + 1);  // a substitution: S, base-36 digits, '_'
            at = at == std::string_view::npos ? text.size() : at + 1;
        } else if (code == 'L' && isDigit(at + 1)) {
            ++at;
            skipIdentifier(at);
            // An enumerator as a template argument is 'L', its enumeration's
            // name, the value and 'E'; anything else after 'L' is a static name.
            std::size_t value = at + (at < text.size() && text[at] == 'n' ? 1 : 0);
            const bool isNumber = isDigit(value);
            readNumber(value);
            if (!isNumber || value >= text.size() || text[value] != 'E') {
                return true;
            }
            at = value + 1;
        } else if (code == 'L' && next >= 'a' && next <= 'z') {
            at = text.find('E', at + 1);  // a literal of a built-in type: 'L', type, value, 'E'
            at = at == std::string_view::npos ? text.size() : at + 1;
        } else {
            ++at;
        }
    }
    return false;
}

}  // namespace Taluvo
}  // namespace Vendor
