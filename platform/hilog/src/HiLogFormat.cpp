// printf-style formatting of log messages with the platform's privacy flags.
#include "hilog_standin/HiLogFormat.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char PRIVATE_TEXT[] = "<private>";

// Output that counts the full length but stores at most size - 1 bytes.
class Sink {
public:
    Sink(char *out, size_t size) : mOut(out), mSize(size) {}
    void Put(const char *text, size_t len) {
        if (mOut != nullptr && mLength + 1 < mSize) {
            size_t room = mSize - 1 - mLength;
            std::memcpy(mOut + mLength, text, len < room ? len : room);
        }
        mLength += len;
    }
    int Finish() {
        if (mOut != nullptr && mSize > 0) {
            mOut[mLength < mSize ? mLength : mSize - 1] = '\0';
        }
        return static_cast<int>(mLength);
    }

private:
    char *mOut;
    size_t mSize;
    size_t mLength = 0;
};

bool IsOneOf(char c, const char *set) {
    return c != '\0' && std::strchr(set, c) != nullptr;
}

// Formats one conversion whose plain printf directive (flags, width, precision,
// length, conversion) is in directive, taking its values from args.
template <typename... Star>
void FormatValue(Sink &sink, bool hidden, const std::string &directive, char conv, const std::string &length,
                 va_list &args, Star... star) {
    char buf[512];
    int n = 0;
    auto emit = [&](auto value) {
        if (!hidden) {
            n = std::snprintf(buf, sizeof(buf), directive.c_str(), star..., value);
        }
    };
    if (IsOneOf(conv, "di")) {
        if (length == "l") {
            emit(va_arg(args, long));
        } else if (length == "ll") {
            emit(va_arg(args, long long));
        } else if (length == "j") {
            emit(va_arg(args, intmax_t));
        } else if (length == "z" || length == "t") {
            emit(va_arg(args, ptrdiff_t));
        } else {
            emit(va_arg(args, int));
        }
    } else if (IsOneOf(conv, "uoxX")) {
        if (length == "l") {
            emit(va_arg(args, unsigned long));
        } else if (length == "ll") {
            emit(va_arg(args, unsigned long long));
        } else if (length == "j") {
            emit(va_arg(args, uintmax_t));
        } else if (length == "z" || length == "t") {
            emit(va_arg(args, size_t));
        } else {
            emit(va_arg(args, unsigned int));
        }
    } else if (conv == 'c') {
        emit(va_arg(args, int));
    } else if (IsOneOf(conv, "fFeEgGaA")) {
        if (length == "L") {
            emit(va_arg(args, long double));
        } else {
            emit(va_arg(args, double));
        }
    } else if (conv == 's') {
        const char *text = va_arg(args, const char *);
        emit(text != nullptr ? text : "(null)");
    } else if (conv == 'p') {
        emit(va_arg(args, void *));
    } else if (conv == 'n') {
        (void)va_arg(args, void *);  // never written through
        return;
    } else {
        return;  // unknown conversion: consumes nothing, shows nothing
    }
    if (hidden) {
        sink.Put(PRIVATE_TEXT, sizeof(PRIVATE_TEXT) - 1);
    } else if (n > 0) {
        sink.Put(buf, static_cast<size_t>(n) < sizeof(buf) ? static_cast<size_t>(n) : sizeof(buf) - 1);
    }
}

// Parses and formats the conversion that starts after a '%' at p; returns the
// position after it.
const char *FormatConversion(Sink &sink, const char *p, va_list &args) {
    bool hidden = false;
    if (*p == '{') {
        const char *close = std::strchr(p, '}');
        if (close == nullptr) {
            return p + std::strlen(p);
        }
        hidden = std::strncmp(p, "{private}", 9) == 0;
        p = close + 1;
    }
    std::string directive = "%";
    while (IsOneOf(*p, "-+ #0'")) {
        directive += *p++;
    }
    int stars = 0;
    int starValues[2] = {0, 0};
    auto number = [&]() {
        if (*p == '*') {
            starValues[stars++] = va_arg(args, int);
            directive += *p++;
        } else {
            while (*p >= '0' && *p <= '9') {
                directive += *p++;
            }
        }
    };
    number();
    if (*p == '.') {
        directive += *p++;
        number();
    }
    std::string length;
    while (IsOneOf(*p, "hljztL")) {
        length += *p++;
    }
    char conv = *p;
    if (conv == '\0') {
        return p;
    }
    directive += length;
    directive += conv;
    if (stars == 0) {
        FormatValue(sink, hidden, directive, conv, length, args);
    } else if (stars == 1) {
        FormatValue(sink, hidden, directive, conv, length, args, starValues[0]);
    } else {
        FormatValue(sink, hidden, directive, conv, length, args, starValues[0], starValues[1]);
    }
    return p + 1;
}

}  // namespace

extern "C" int HiLogFormatMessage(char *out, size_t size, const char *fmt, va_list args) {
    Sink sink(out, size);
    if (fmt == nullptr) {
        return sink.Finish();
    }
    va_list ap;
    va_copy(ap, args);
    const char *p = fmt;
    while (*p != '\0') {
        const char *percent = std::strchr(p, '%');
        if (percent == nullptr) {
            sink.Put(p, std::strlen(p));
            break;
        }
        sink.Put(p, static_cast<size_t>(percent - p));
        if (percent[1] == '%') {
            sink.Put("%", 1);
            p = percent + 2;
            continue;
        }
        p = FormatConversion(sink, percent + 1, ap);
    }
    va_end(ap);
    return sink.Finish();
}
