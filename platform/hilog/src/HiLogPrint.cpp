// Stand-in of the platform log call: one line per call on standard error.
#include <hilog/log.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "hilog_standin/HiLogFormat.h"

namespace {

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

}  // namespace

extern "C" __attribute__((visibility("default"))) int HiLogPrint(LogType type, LogLevel level,
                                                                 unsigned int domain, const char *tag,
                                                                 const char *fmt, ...) {
    (void)type;
    char line[1024];
    int head = std::snprintf(line, sizeof(line), "%c %05X/%s: ", LevelLetter(level), domain & 0xFFFFFu,
                             tag != nullptr ? tag : "");
    if (head < 0) {
        return -1;
    }
    // The message goes behind the head and one byte stays free for the newline.
    size_t used = std::min(static_cast<size_t>(head), sizeof(line) - 2);
    va_list args;
    va_start(args, fmt);
    int body = HiLogFormatMessage(line + used, sizeof(line) - 1 - used, fmt, args);
    va_end(args);
    used += std::min(static_cast<size_t>(body), sizeof(line) - 2 - used);
    line[used++] = '\n';
    // One write per line keeps the lines of different threads apart.
    ssize_t written = write(STDERR_FILENO, line, used);
    return written < 0 ? -1 : static_cast<int>(written);
}
