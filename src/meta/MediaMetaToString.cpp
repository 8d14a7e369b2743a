// The readable one-line dump of a container that logs carry.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <stdexcept>
#include <type_traits>

#include "MediaMeta.h"

namespace Vendor {
namespace Taluvo {

namespace {

constexpr std::size_t SHOWN_STRING_BYTES = 64;

// Names of the type numbers, by number.
constexpr const char *TYPE_NAMES[] = {
    "none",   "bool",  "int8",   "int16",   "int32",  "int64",  "uint8",    "uint16", "uint32",
    "uint64", "float", "double", "pointer", "string", "buffer", "fraction", "rect",   "object",
};

const char *TypeName(int32_t type) {
    return type >= 0 && static_cast<std::size_t>(type) < std::size(TYPE_NAMES) ? TYPE_NAMES[type] : "unknown";
}

// printf-style formatting of one number or pair into out, through the stack.
// Every caller passes a literal that matches its arguments.
template <typename... Args>
void AppendFormatted(std::string &out, const char *format, Args... args) {
    char text[96];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int length = std::snprintf(text, sizeof(text), format, args...);
#pragma GCC diagnostic pop
    if (length > 0) {
        out.append(text, std::min(static_cast<std::size_t>(length), sizeof(text) - 1));
    }
}

// Appends text in double quotes; quotes, backslashes and bytes that are not
// printable ASCII are escaped, so that the dump stays one line.
void AppendQuoted(std::string &out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte >= 0x7f) {
            AppendFormatted(out, "\\x%02x", static_cast<unsigned int>(byte));
        } else {
            out += c;
        }
    }
    out += '"';
}

void AppendString(std::string &out, const std::string &text) {
    AppendQuoted(out, std::string_view(text).substr(0, SHOWN_STRING_BYTES));
    if (text.size() > SHOWN_STRING_BYTES) {
        AppendFormatted(out, "... (%zu bytes)", text.size());
    }
}

// Appends one value of a supported type.
template <typename T>
void AppendShown(std::string &out, const T &value) {
    if constexpr (std::is_same_v<T, bool>) {
        out += value ? "true" : "false";
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        AppendFormatted(out, "%lld", static_cast<long long>(value));
    } else if constexpr (std::is_integral_v<T>) {
        AppendFormatted(out, "%llu", static_cast<unsigned long long>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        AppendFormatted(out, "%g", static_cast<double>(value));
    } else if constexpr (std::is_same_v<T, void *>) {
        AppendFormatted(out, "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(value));
    } else if constexpr (std::is_same_v<T, std::string>) {
        AppendString(out, value);
    } else if constexpr (std::is_same_v<T, MediaMeta::Fraction>) {
        AppendFormatted(out, "%" PRId32 "/%" PRId32, value.numerator, value.denominator);
    } else if constexpr (std::is_same_v<T, MediaMeta::Rect>) {
        AppendFormatted(out, "(%" PRId32 ",%" PRId32 ",%" PRId32 ",%" PRId32 ")", value.left, value.top,
                        value.width, value.height);
    } else {
        static_assert(std::is_same_v<T, std::shared_ptr<MediaMeta::MetaBase>>,
                      "a supported type without a form");
        if (value == nullptr) {
            out += "null";
        } else {
            const MediaMeta::MetaBase &held = *value;
            out += typeid(held).name();
        }
    }
}

// Appends the value that item holds as a T; "(no value)" for an item whose
// value could not be stored (which only SetValue running out of memory for a
// new key leaves behind).
template <typename T>
void AppendValueAs(std::string &out, const MediaMeta::MetaItem &item) {
    T value{};
    if (item.value.GetValue(value)) {
        AppendShown(out, value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        // The holder hands a string out by copy and reports a copy that ran
        // out of memory as no value: the dump then fails as a whole.
        throw std::bad_alloc();
    } else {
        out += "(no value)";
    }
}

// Appends the value of item by the row of the supported-type table that its
// type number names; a buffer shows its size.
template <typename... Rows>
void AppendValue(std::string &out, const MediaMeta::MetaItem &item, const std::tuple<Rows...> *) {
    bool shown = false;
    ((shown = shown || (item.type == Rows::NUMBER && (AppendValueAs<typename Rows::Type>(out, item), true))),
     ...);
    if (shown) {
        return;
    }
    if (item.type == META_TYPE_BUFFER) {
        AppendFormatted(out, "%" PRIu64 " bytes", item.size);
    } else {
        out += "(no value)";
    }
}

}  // namespace

std::string MediaMeta::ToString() const noexcept {
    try {
        std::string out = "{";
        for (const auto &[key, item] : mItems) {
            if (out.size() > 1) {
                out += ", ";
            }
            AppendQuoted(out, key);
            out += ": ";
            out += TypeName(item->type);
            out += ' ';
            AppendValue(out, *item, static_cast<const SupportedMetaTypes *>(nullptr));
        }
        out += '}';
        return out;
    } catch (const std::bad_alloc &) {
        return std::string();
    } catch (const std::length_error &) {
        return std::string();
    }
}

}  // namespace Taluvo
}  // namespace Vendor
