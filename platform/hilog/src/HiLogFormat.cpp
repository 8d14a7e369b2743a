// printf-style formatting of log messages with the platform's privacy flags.
// Works in the caller's buffer only: it allocates nothing and cannot throw.
#include "hilog_standin/HiLogFormat.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char PRIVATE_TEXT[] = "<private>";

// Output that counts the full length but stores at most size - 1 bytes.
class Sink {
public:
    Sink(char *out, size_t size) : mOut(out), mSize(out != nullptr ? size : 0) {}
    void Put(const char *text, size_t len) {
        const size_t room = Room();
        if (room > 1) {
            std::memcpy(mOut + mLength, text, len < room - 1 ? len : room - 1);
        }
        mLength += len;
    }
    // Where the next bytes go and how many fit there, terminator included.
    char *Tail() { return Room() > 0 ? mOut + mLength : nullptr; }
    size_t Room() const { return mLength < mSize ? mSize - mLength : 0; }
    void Advance(size_t len) { mLength += len; }
    int Finish() {
        if (mSize > 0) {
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

bool Is(const char *length, const char *name) {
    return std::strcmp(length, name) == 0;
}

// Formats one conversion whose plain printf directive (flags, width, precision,
// length, conversion) is in directive, taking its values from args.
template <typename... Star>
void FormatValue(Sink &sink, bool hidden, const char *directive, char conv, const char *length, va_list &args,
                 Star... star) {
    auto emit = [&](auto value) {
        if (hidden) {
            sink.Put(PRIVATE_TEXT, sizeof(PRIVATE_TEXT) - 1);
            return;
        }
        char scratch[1];
        const bool fits = sink.Room() > 0;
        // The directive is one conversion of the caller's format, cut out and
        // checked above: a format that is no literal by design.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        const int n = std::snprintf(fits ? sink.Tail() : scratch, fits ? sink.Room() : sizeof(scratch),
                                    directive, star..., value);
#pragma GCC diagnostic pop
        if (n > 0) {
            sink.Advance(static_cast<size_t>(n));
        }
    };
    if (IsOneOf(conv, "di")) {
        if (Is(length, "l")) {
            emit(va_arg(args, long));
        } else if (Is(length, "ll")) {
            emit(va_arg(args, long long));
        } else if (Is(length, "j")) {
            emit(va_arg(args, intmax_t));
        } else if (Is(length, "z") || Is(length, "t")) {
            emit(va_arg(args, ptrdiff_t));
        } else {
            emit(va_arg(args, int));
        }
    } else if (IsOneOf(conv, "uoxX")) {
        if (Is(length, "l")) {
            emit(va_arg(args, unsigned long));
        } else if (Is(length, "ll")) {
            emit(va_arg(args, unsigned long long));
        } else if (Is(length, "j")) {
            emit(va_arg(args, uintmax_t));
        } else if (Is(length, "z") || Is(length, "t")) {
            emit(va_arg(args, size_t));
        } else {
            emit(va_arg(args, unsigned int));
        }
    } else if (conv == 'c') {
        emit(va_arg(args, int));
    } else if (IsOneOf(conv, "fFeEgGaA")) {
        if (Is(length, "L")) {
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
    }
    // An unknown conversion consumes nothing and shows nothing.
}

// A printf directive being rebuilt without the privacy flag.
class Directive {
public:
    Directive() { mText[mLength++] = '%'; }
    void Add(char c) {
        if (mLength + 1 < sizeof(mText)) {
            mText[mLength] = c;
        } else {
            mOverflow = true;
        }
        ++mLength;
    }
    bool Valid() const { return !mOverflow; }
    const char *Text() {
        mText[mOverflow ? 0 : mLength] = '\0';
        return mText;
    }

private:
    char mText[32] = {};
    size_t mLength = 0;
    bool mOverflow = false;
};

// Parses and formats the conversion that starts after a '%' at p; returns the
// position after it.
const char *FormatConversion(Sink &sink, const char *p, va_list &args) {
    // As in the platform's release builds, only a value flagged {public} is
    // shown.
    bool hidden = true;
    if (*p == '{') {
        const char *close = std::strchr(p, '}');
        if (close == nullptr) {
            return p + std::strlen(p);
        }
        hidden = std::strncmp(p, "{public}", 8) != 0;
        p = close + 1;
    }
    Directive directive;
    while (IsOneOf(*p, "-+ #0'")) {
        directive.Add(*p++);
    }
    int stars = 0;
    int starValues[2] = {0, 0};
    auto number = [&]() {
        if (*p == '*') {
            starValues[stars++] = va_arg(args, int);
            directive.Add(*p++);
        } else {
            while (*p >= '0' && *p <= '9') {
                directive.Add(*p++);
            }
        }
    };
    number();
    if (*p == '.') {
        directive.Add(*p++);
        number();
    }
    char length[3] = {};
    size_t lengthChars = 0;
    while (IsOneOf(*p, "hljztL")) {
        if (lengthChars + 1 < sizeof(length)) {
            length[lengthChars++] = *p;
        }
        directive.Add(*p++);
    }
    const char conv = *p;
    if (conv == '\0') {
        return p;
    }
    directive.Add(conv);
    if (!directive.Valid()) {
        // Flags, width and precision too long to rebuild are dropped; the value
        // is still shown, and consumed, so later values stay in their places.
        directive = Directive();
        for (size_t i = 0; i < lengthChars; ++i) {
            directive.Add(length[i]);
        }
        directive.Add(conv);
    }
    if (stars == 0) {
        FormatValue(sink, hidden, directive.Text(), conv, length, args);
    } else if (stars == 1) {
        FormatValue(sink, hidden, directive.Text(), conv, length, args, starValues[0]);
    } else {
        FormatValue(sink, hidden, directive.Text(), conv, length, args, starValues[0], starValues[1]);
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
