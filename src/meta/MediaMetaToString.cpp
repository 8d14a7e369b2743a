// The readable one-line dump of a container that logs carry.
#include <cinttypes>
#include <cstdio>
#include <stdexcept>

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
template <typename... Args>
void AppendFormatted(std::string &out, const char *format, Args... args) {
    char text[96];
    const int length = std::snprintf(text, sizeof(text), format, args...);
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

// Appends the value that item holds as a T, by f(out, value); "(no value)"
// for an item whose value could not be stored (which only SetValue running out
// of memory for a new key leaves behind).
template <typename T, typename Format>
void AppendValueAs(std::string &out, const MediaMeta::MetaItem &item, Format f) {
    T value{};
    if (item.value.GetValue(value)) {
        f(out, value);
    } else {
        out += "(no value)";
    }
}

template <typename T>
void AppendSigned(std::string &out, const MediaMeta::MetaItem &item) {
    AppendValueAs<T>(out, item,
                     [](std::string &o, T v) { AppendFormatted(o, "%lld", static_cast<long long>(v)); });
}

template <typename T>
void AppendUnsigned(std::string &out, const MediaMeta::MetaItem &item) {
    AppendValueAs<T>(out, item, [](std::string &o, T v) {
        AppendFormatted(o, "%llu", static_cast<unsigned long long>(v));
    });
}

template <typename T>
void AppendFloating(std::string &out, const MediaMeta::MetaItem &item) {
    AppendValueAs<T>(out, item,
                     [](std::string &o, T v) { AppendFormatted(o, "%g", static_cast<double>(v)); });
}

void AppendValue(std::string &out, const MediaMeta::MetaItem &item) {
    switch (item.type) {
        case META_TYPE_BOOL:
            return AppendValueAs<bool>(out, item, [](std::string &o, bool v) { o += v ? "true" : "false"; });
        case META_TYPE_INT8:
            return AppendSigned<signed char>(out, item);
        case META_TYPE_INT16:
            return AppendSigned<short>(out, item);
        case META_TYPE_INT32:
            return AppendSigned<int>(out, item);
        case META_TYPE_INT64:
            return AppendSigned<long>(out, item);
        case META_TYPE_UINT8:
            return AppendUnsigned<unsigned char>(out, item);
        case META_TYPE_UINT16:
            return AppendUnsigned<unsigned short>(out, item);
        case META_TYPE_UINT32:
            return AppendUnsigned<unsigned int>(out, item);
        case META_TYPE_UINT64:
            return AppendUnsigned<unsigned long>(out, item);
        case META_TYPE_FLOAT:
            return AppendFloating<float>(out, item);
        case META_TYPE_DOUBLE:
            return AppendFloating<double>(out, item);
        case META_TYPE_POINTER:
            return AppendValueAs<void *>(out, item, [](std::string &o, void *v) {
                AppendFormatted(o, "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(v));
            });
        case META_TYPE_STRING: {
            // The holder hands a string out by copy, and reports a copy that
            // ran out of memory as no value: the dump then fails as a whole.
            std::string text;
            if (!item.value.GetValue(text)) {
                throw std::bad_alloc();
            }
            return AppendString(out, text);
        }
        case META_TYPE_BUFFER:
            return AppendFormatted(out, "%" PRIu64 " bytes", item.size);
        case META_TYPE_FRACTION:
            return AppendValueAs<MediaMeta::Fraction>(
                out, item, [](std::string &o, const MediaMeta::Fraction &v) {
                    AppendFormatted(o, "%" PRId32 "/%" PRId32, v.numerator, v.denominator);
                });
        case META_TYPE_RECT:
            return AppendValueAs<MediaMeta::Rect>(out, item, [](std::string &o, const MediaMeta::Rect &v) {
                AppendFormatted(o, "(%" PRId32 ",%" PRId32 ",%" PRId32 ",%" PRId32 ")", v.left, v.top,
                                v.width, v.height);
            });
        case META_TYPE_OBJECT:
            return AppendValueAs<std::shared_ptr<MediaMeta::MetaBase>>(
                out, item, [](std::string &o, const std::shared_ptr<MediaMeta::MetaBase> &v) {
                    if (v == nullptr) {
                        o += "null";
                        return;
                    }
                    const MediaMeta::MetaBase &held = *v;
                    o += typeid(held).name();
                });
        default:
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
            AppendValue(out, *item);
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
