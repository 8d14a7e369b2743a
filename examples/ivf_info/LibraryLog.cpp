// Defines HiLogPrint in the tool program (exported from the executable), which
// wins over the log library the library links.
#include "LibraryLog.h"

#include <hilog/log.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace IvfInfo {

namespace {

bool gShowLibraryLog = false;

char LevelLetter(LogLevel level) {
    switch (level) {
        case LOG_DEBUG:
            return 'D';
        case LOG_INFO:
            return 'I';
        case LOG_WARN:
            return 'W';
        case LOG_ERROR:
            return 'E';
        case LOG_FATAL:
            return 'F';
        default:
            return '?';
    }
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
    const std::string plain = IvfInfo::PlainFormat(fmt);
    std::fflush(stdout);
    std::fprintf(stderr, "%c %05X/%s: ", IvfInfo::LevelLetter(level), domain & 0xFFFFFu,
                 tag != nullptr ? tag : "");
    va_list args;
    va_start(args, fmt);
    const int written = std::vfprintf(stderr, plain.c_str(), args);
    va_end(args);
    std::fputc('\n', stderr);
    return written;
}
