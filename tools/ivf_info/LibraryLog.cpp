// Defines HiLogPrint in the tool program (exported from the executable), which
// wins over the log library the library links.
#include "LibraryLog.h"

#include <hilog/log.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace IvfInfo {

namespace {

bool gShowLibraryLog = false;

// The level's initial, as the log service shows it.
char LevelLetter(LogLevel level) {
    constexpr char LETTERS[] = "DIWEF";  // LOG_DEBUG to LOG_FATAL
    const int index = static_cast<int>(level) - static_cast<int>(LOG_DEBUG);
    return index >= 0 && index < static_cast<int>(sizeof(LETTERS)) - 1 ? LETTERS[index] : '?';
}

// The format without the privacy flags ("%{public}d" becomes "%d"): the tool
// shows every value.
std::string PlainFormat(const char *fmt) {
    std::string plain;
    for (const char *c = fmt; *c != '\0'; ++c) {
        plain += *c;
        if (*c != '%') {
            continue;
        }
        for (const char *flag : {"{public}", "{private}"}) {
            if (std::strncmp(c + 1, flag, std::strlen(flag)) == 0) {
                c += std::strlen(flag);
                break;
            }
        }
    }
    return plain;
}

}  // namespace

void ShowLibraryLog(bool show) {
    gShowLibraryLog = show;
}

}  // namespace IvfInfo

extern "C" __attribute__((visibility("default"))) int HiLogPrint(LogType type, LogLevel level,
                                                                 unsigned int domain, const char *tag,
                                                                 const char *fmt, ...) {
    (void)type;
    if (!IvfInfo::gShowLibraryLog || fmt == nullptr) {
        return 0;
    }
    // The library's code is no place for an allocation failure to come
    // through: a line that finds no memory is dropped.
    std::string plain;
    try {
        plain = IvfInfo::PlainFormat(fmt);
    } catch (const std::bad_alloc &) {
        return -1;
    }
    std::fflush(stdout);
    std::fprintf(stderr, "%c %05X/%s: ", IvfInfo::LevelLetter(level), domain & 0xFFFFFu,
                 tag != nullptr ? tag : "");
    va_list args;
    va_start(args, fmt);
    // The caller's format, checked at its call, without its privacy marks.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int written = std::vfprintf(stderr, plain.c_str(), args);
#pragma GCC diagnostic pop
    va_end(args);
    std::fputc('\n', stderr);
    return written;
}
