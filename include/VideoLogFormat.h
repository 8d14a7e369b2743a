// Compile-time check of a log format literal against the types of its
// arguments, for the log macros of VideoLog.h; not for other use.
//
// The platform declares HiLogPrint with clang's os_log format kind, which gcc
// does not know, so gcc would check nothing. This check runs on every
// compiler: each conversion (after its "{public}" or "{private}" flag) must
// meet an argument of its kind and type after the default promotions (a
// bit-field as the int it promotes to): %d %i %u %o %x %X %c an integer (or
// enumeration) of the length modifier's type, int, long or long long, signed
// or not (a scoped enumeration is not promoted; long and long long differ
// even where they have one width, as the device's compiler holds them); %f %e
// %g %a a float or double (%Lf a long double); %s a pointer to char (%ls to
// wchar_t); %p any pointer; '*' widths an int. The number of arguments must
// match too, and %n is refused. A mismatch fails to compile with the position
// of the argument (1 for the first after the format) in the failing
// template's name, VideoLogFormatMismatchAtArgument<position>.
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
    // The integer types that the length modifiers name, after the promotions.
    enum Rank {
        NOT_INTEGER,  // not an integer
        INT,          // int or unsigned int
        LONG,         // long or unsigned long
        LONG_LONG,    // long long or unsigned long long
        UNPROMOTED,   // narrower than int (a scoped enumeration's) or wider than long long
    };
    Category category;  // the argument's kind
    Rank rank;          // an integer's type
};

// The rank of an integer type as a length modifier names it.
template <typename Integer>
constexpr VideoLogArgKind::Rank VideoLogRankOf() {
    using Signed = std::make_signed_t<Integer>;
    if constexpr (std::is_same_v<Signed, int>) {
        return VideoLogArgKind::INT;
    } else if constexpr (std::is_same_v<Signed, long>) {
        return VideoLogArgKind::LONG;
    } else if constexpr (std::is_same_v<Signed, long long>) {
        return VideoLogArgKind::LONG_LONG;
    } else {
        return VideoLogArgKind::UNPROMOTED;
    }
}

// An argument of a type that no built-in operator promotes, as
// VideoLogPromoter gives it to the check.
template <typename T>
struct VideoLogAs {};

// What "..." makes of an argument's type, for the check alone: `promoter +
// (argument)` is the argument's promoted arithmetic type when the argument is
// an integer (a bit-field included), an unscoped enumeration or a floating
// type, whose built-in addition to an int applies the promotions to the
// argument itself; any other argument gives VideoLogAs of its decayed type.
struct VideoLogPromoter {
    // The int that the built-in addition adds to an arithmetic argument.
    constexpr operator int() const { return 0; }

    // An argument that is neither arithmetic nor an unscoped enumeration.
    template <typename T, typename Plain = std::remove_cv_t<std::remove_reference_t<T>>,
              std::enable_if_t<!std::is_arithmetic_v<Plain> &&
                                   !(std::is_enum_v<Plain> && std::is_convertible_v<Plain, long long>),
                               int> = 0>
    constexpr VideoLogAs<std::decay_t<T>> operator+(T &&) const {
        return {};
    }
};

// The kind of an argument of type T as "..." passes it.
// \return its category, and its width after the promotions for an integer
template <typename T>
constexpr VideoLogArgKind VideoLogKindOf();

// The kind of an argument that VideoLogPromoter left as it is.
template <typename T>
constexpr VideoLogArgKind VideoLogKindOf(const VideoLogAs<T> *) {
    return VideoLogKindOf<T>();
}

// The kind of an argument of another type.
template <typename T>
constexpr VideoLogArgKind VideoLogKindOf(const T *) {
    using Type = std::remove_cv_t<T>;
    if constexpr (std::is_enum_v<Type>) {
        using Underlying = std::underlying_type_t<Type>;
        if constexpr (std::is_convertible_v<Type, Underlying>) {
            return VideoLogKindOf<decltype(+Underlying{})>();
        } else if constexpr (std::is_same_v<Underlying, bool>) {
            return {VideoLogArgKind::INTEGER, VideoLogArgKind::UNPROMOTED};
        } else {
            // A scoped enumeration is passed as its underlying type, unpromoted.
            return {VideoLogArgKind::INTEGER, VideoLogRankOf<Underlying>()};
        }
    } else if constexpr (std::is_integral_v<Type>) {
        return {VideoLogArgKind::INTEGER, VideoLogRankOf<decltype(+Type{})>()};
    } else if constexpr (std::is_same_v<Type, float> || std::is_same_v<Type, double>) {
        return {VideoLogArgKind::FLOATING, VideoLogArgKind::NOT_INTEGER};
    } else if constexpr (std::is_same_v<Type, long double>) {
        return {VideoLogArgKind::LONG_DOUBLE, VideoLogArgKind::NOT_INTEGER};
    } else if constexpr (std::is_pointer_v<Type>) {
        using Pointee = std::remove_cv_t<std::remove_pointer_t<Type>>;
        if constexpr (std::is_same_v<Pointee, char> || std::is_same_v<Pointee, signed char> ||
                      std::is_same_v<Pointee, unsigned char>) {
            return {VideoLogArgKind::CHAR_POINTER, VideoLogArgKind::NOT_INTEGER};
        } else if constexpr (std::is_same_v<Pointee, wchar_t>) {
            return {VideoLogArgKind::WCHAR_POINTER, VideoLogArgKind::NOT_INTEGER};
        } else {
            return {VideoLogArgKind::POINTER, VideoLogArgKind::NOT_INTEGER};
        }
    } else if constexpr (std::is_null_pointer_v<Type>) {
        return {VideoLogArgKind::POINTER, VideoLogArgKind::NOT_INTEGER};
    } else {
        return {VideoLogArgKind::OTHER, VideoLogArgKind::NOT_INTEGER};
    }
}

template <typename T>
constexpr VideoLogArgKind VideoLogKindOf() {
    return VideoLogKindOf(static_cast<const T *>(nullptr));
}

// Whether the integer type that a length modifier names is of rank.
// \param length the modifier's first character (not terminated)
// \param lengthChars the number of its characters, 0 for none
// \param rank the argument's integer type
// \return true when the types agree
constexpr bool VideoLogIntegerFits(const char *length, std::size_t lengthChars, VideoLogArgKind::Rank rank) {
    if (lengthChars == 0 || (lengthChars == 1 && length[0] == 'h') ||
        (lengthChars == 2 && length[0] == 'h' && length[1] == 'h')) {
        return rank == VideoLogArgKind::INT;
    }
    if (lengthChars == 2 && length[0] == 'l' && length[1] == 'l') {
        return rank == VideoLogArgKind::LONG_LONG;
    }
    if (lengthChars != 1) {
        return false;
    }
    switch (length[0]) {
        case 'l':
            return rank == VideoLogArgKind::LONG;
        case 'j':
            return rank == VideoLogRankOf<std::intmax_t>();
        case 'z':
            return rank == VideoLogRankOf<std::size_t>();
        case 't':
            return rank == VideoLogRankOf<std::ptrdiff_t>();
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
                   VideoLogIntegerFits(length, lengthChars, arg.rank);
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

// Where the conversions of a format and the arguments first part: each
// conversion and '*' must meet its argument, and none may be left.
// \param fmt the format, terminated
// \param kinds the arguments' kinds, in order
// \param count the number of arguments
// \return 0 when they all meet; otherwise the position (1 for the first) of
// the argument that does not fit, is missing or is left over
constexpr std::size_t VideoLogMismatchedArgument(const char *fmt, const VideoLogArgKind *kinds,
                                                 std::size_t count) {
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
        if (next >= count || kinds[next].category != star.category || kinds[next].rank != star.rank) {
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
                    return next + 1;
                }
                ++p;
            }
            ++p;
        }
        while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0' || *p == '\'') {
            ++p;
        }
        if (!skipNumber()) {
            return next + 1;
        }
        if (*p == '.') {
            ++p;
            if (!skipNumber()) {
                return next + 1;
            }
        }
        const char *length = p;
        while (*p == 'h' || *p == 'l' || *p == 'j' || *p == 'z' || *p == 't' || *p == 'L') {
            ++p;
        }
        const auto lengthChars = static_cast<std::size_t>(p - length);
        if (*p == '\0' || next >= count || !VideoLogConversionFits(*p, length, lengthChars, kinds[next])) {
            return next + 1;
        }
        ++next;
    }
    return next == count ? 0 : next + 1;
}

// Named in sizeof by the check, which makes a mismatch a compile error whose
// template argument is the position of the argument (1 for the first after
// the format) that does not fit, is missing or is left over.
template <std::size_t Position>
struct VideoLogFormatMismatchAtArgument {
    static_assert(Position == 0,
                  "log format does not match its arguments at the position named by "
                  "VideoLogFormatMismatchAtArgument<position> (kind, type or number; see VideoLogFormat.h)");
};

// The check of a log call: format returns the call's format literal, the
// arguments are the call's as VideoLogPromoter gives them. Never runs; the
// log macros name it where its result is not evaluated.
// \param format a lambda returning the format
// \return 0
template <typename Format, typename... Args>
constexpr int VideoLogCheck(Format format, Args...) {
    // One kind more than arguments, so that the array is never empty.
    constexpr VideoLogArgKind kinds[] = {VideoLogKindOf<Args>()...,
                                         {VideoLogArgKind::NONE, VideoLogArgKind::NOT_INTEGER}};
    return static_cast<int>(
        sizeof(
            VideoLogFormatMismatchAtArgument<VideoLogMismatchedArgument(format(), kinds, sizeof...(Args))>) -
        1);
}

}  // namespace detail
}  // namespace Taluvo
}  // namespace Vendor

#endif
