// Compile-time check of a log format literal against the types of its
// arguments, for the log macros of VideoLog.h; not for other use.
//
// The platform declares HiLogPrint with clang's os_log format kind, which gcc
// does not know, so gcc would check nothing. This check runs on every
// compiler: each conversion (after its "{public}" or "{private}" flag) must
// meet an argument of its kind and width after the default promotions:
// %d %i %u %o %x %X %c an integer (or enumeration) of the length modifier's
// width, signed or not (a scoped enumeration is not promoted); %f %e %g %a a
// float or double (%Lf a long double); %s a pointer to char (%ls to wchar_t);
// %p any pointer; '*' widths an int. The number of arguments must match too,
// and %n is refused.
#ifndef TALUVO_VIDEO_LOG_FORMAT_H
#define TALUVO_VIDEO_LOG_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace Vendor {
namespace Taluvo {
namespace detail {

// What a variadic argument is after the default promotions.
struct VideoLogArgKind {
    // The kinds that the conversions tell apart.
    enum Category {
        INTEGER,        // an integer or enumeration
        FLOATING,       // a float or double
        LONG_DOUBLE,    // a long double
        CHAR_POINTER,   // a pointer to char, signed or unsigned char
        WCHAR_POINTER,  // a pointer to wchar_t
        POINTER,        // any other pointer, or nullptr
        OTHER,          // a value no conversion takes
        NONE,           // no argument
    };
    Category category;  // the argument's kind
    std::size_t size;   // the width in bytes of an integer; 0 for the others
};

// The kind of an argument of type T as "..." passes it.
// \return its category, and its width after the promotions for an integer
template <typename T>
constexpr VideoLogArgKind VideoLogKindOf() {
    using Type = std::remove_cv_t<T>;
    if constexpr (std::is_enum_v<Type>) {
        using Underlying = std::underlying_type_t<Type>;
        if constexpr (std::is_convertible_v<Type, Underlying>) {
            return VideoLogKindOf<Underlying>();
        } else {
            // A scoped enumeration is passed as its underlying type, unpromoted.
            return {VideoLogArgKind::INTEGER, sizeof(Underlying)};
        }
    } else if constexpr (std::is_integral_v<Type>) {
        return {VideoLogArgKind::INTEGER, sizeof(Type) < sizeof(int) ? sizeof(int) : sizeof(Type)};
    } else if constexpr (std::is_same_v<Type, float> || std::is_same_v<Type, double>) {
        return {VideoLogArgKind::FLOATING, 0};
    } else if constexpr (std::is_same_v<Type, long double>) {
        return {VideoLogArgKind::LONG_DOUBLE, 0};
    } else if constexpr (std::is_pointer_v<Type>) {
        using Pointee = std::remove_cv_t<std::remove_pointer_t<Type>>;
        if constexpr (std::is_same_v<Pointee, char> || std::is_same_v<Pointee, signed char> ||
                      std::is_same_v<Pointee, unsigned char>) {
            return {VideoLogArgKind::CHAR_POINTER, 0};
        } else if constexpr (std::is_same_v<Pointee, wchar_t>) {
            return {VideoLogArgKind::WCHAR_POINTER, 0};
        } else {
            return {VideoLogArgKind::POINTER, 0};
        }
    } else if constexpr (std::is_null_pointer_v<Type>) {
        return {VideoLogArgKind::POINTER, 0};
    } else {
        return {VideoLogArgKind::OTHER, 0};
    }
}

// The argument types of a call, as a value for overload resolution.
template <typename... Args>
struct VideoLogArgs {};

// The types of the arguments as passed through "...": named in decltype only.
template <typename... Args>
VideoLogArgs<Args...> VideoLogArgTypes(Args...);

// Whether the integer width that a length modifier names is size.
// \param length the modifier's first character (not terminated)
// \param lengthChars the number of its characters, 0 for none
// \param size the argument's width in bytes
// \return true when the widths agree
constexpr bool VideoLogIntegerFits(const char *length, std::size_t lengthChars, std::size_t size) {
    if (lengthChars == 0 || length[0] == 'h') {
        return size == sizeof(int);
    }
    if (lengthChars == 2 && length[0] == 'l' && length[1] == 'l') {
        return size == sizeof(long long);
    }
    if (lengthChars != 1) {
        return false;
    }
    switch (length[0]) {
        case 'l':
            return size == sizeof(long);
        case 'j':
            return size == sizeof(std::intmax_t);
        case 'z':
            return size == sizeof(std::size_t);
        case 't':
            return size == sizeof(std::ptrdiff_t);
        default:
            return false;
    }
}

// Whether an argument meets a conversion with its length modifier.
// \param conv the conversion character
// \param length the length modifier's first character (not terminated)
// \param lengthChars the number of its characters, 0 for none
// \param arg the argument's kind
// \return true when the conversion takes the argument
constexpr bool VideoLogConversionFits(char conv, const char *length, std::size_t lengthChars,
                                      VideoLogArgKind arg) {
    switch (conv) {
        case 'd':
        case 'i':
        case 'u':
        case 'o':
        case 'x':
        case 'X':
        case 'c':
            return arg.category == VideoLogArgKind::INTEGER &&
                   VideoLogIntegerFits(length, lengthChars, arg.size);
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (lengthChars == 1 && length[0] == 'L') {
                return arg.category == VideoLogArgKind::LONG_DOUBLE;
            }
            return (lengthChars == 0 || (lengthChars == 1 && length[0] == 'l')) &&
                   arg.category == VideoLogArgKind::FLOATING;
        case 's':
            if (lengthChars == 1 && length[0] == 'l') {
                return arg.category == VideoLogArgKind::WCHAR_POINTER;
            }
            return lengthChars == 0 && arg.category == VideoLogArgKind::CHAR_POINTER;
        case 'p':
            return lengthChars == 0 && (arg.category == VideoLogArgKind::POINTER ||
                                        arg.category == VideoLogArgKind::CHAR_POINTER ||
                                        arg.category == VideoLogArgKind::WCHAR_POINTER);
        default:  // %n and conversions printf does not have
            return false;
    }
}

// \param c a character of a format
// \return whether c is a decimal digit
constexpr bool VideoLogIsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whether the conversions of a format meet the arguments one by one and use
// all of them.
// \param fmt the whole format, terminated
// \param kinds the arguments' kinds, in order
// \param count the number of arguments
// \return true when every conversion and '*' has its argument, and none is left
constexpr bool VideoLogFormatFitsKinds(const char *fmt, const VideoLogArgKind *kinds, std::size_t count) {
    std::size_t next = 0;
    const char *p = fmt;
    // A width or precision: digits, or '*', which takes an int argument.
    auto skipNumber = [&]() {
        if (*p != '*') {
            while (VideoLogIsDigit(*p)) {
                ++p;
            }
            return true;
        }
        ++p;
        const VideoLogArgKind star = VideoLogKindOf<int>();
        if (next >= count || kinds[next].category != star.category || kinds[next].size != star.size) {
            return false;
        }
        ++next;
        return true;
    };
    for (; *p != '\0'; ++p) {
        if (*p != '%') {
            continue;
        }
        ++p;
        if (*p == '%') {
            continue;
        }
        if (*p == '{') {
            while (*p != '}') {
                if (*p == '\0') {
                    return false;
                }
                ++p;
            }
            ++p;
        }
        while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0' || *p == '\'') {
            ++p;
        }
        if (!skipNumber()) {
            return false;
        }
        if (*p == '.') {
            ++p;
            if (!skipNumber()) {
                return false;
            }
        }
        const char *length = p;
        while (*p == 'h' || *p == 'l' || *p == 'j' || *p == 'z' || *p == 't' || *p == 'L') {
            ++p;
        }
        const auto lengthChars = static_cast<std::size_t>(p - length);
        if (*p == '\0' || next >= count || !VideoLogConversionFits(*p, length, lengthChars, kinds[next])) {
            return false;
        }
        ++next;
    }
    return next == count;
}

// Whether a format fits the argument types Args.
// \param fmt the whole format, terminated
// \return true when VideoLogFormatFitsKinds accepts the arguments' kinds
template <typename... Args>
constexpr bool VideoLogFormatFits(VideoLogArgs<Args...>, const char *fmt) {
    // One kind more than arguments, so that the array is never empty.
    constexpr VideoLogArgKind kinds[] = {VideoLogKindOf<Args>()..., {VideoLogArgKind::NONE, 0}};
    return VideoLogFormatFitsKinds(fmt, kinds, sizeof...(Args));
}

// Named in sizeof by the log macros, which makes the check a compile error.
template <bool Fits>
struct VideoLogFormatCheck {
    static_assert(Fits,
                  "log format does not match its arguments (kind, width or number; see VideoLogFormat.h)");
};

}  // namespace detail
}  // namespace Taluvo
}  // namespace Vendor

#endif
