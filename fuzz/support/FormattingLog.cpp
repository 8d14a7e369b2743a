// HiLogPrint of the fuzz programs: formats every line as the log stand-in does,
// so the formatting runs on fuzzed arguments, but writes nothing.
#include <hilog/log.h>

#include <cstdarg>

#include "hilog_standin/HiLogFormat.h"

extern "C" int HiLogPrint(LogType, LogLevel, unsigned int, const char *, const char *fmt, ...) {
    char line[1024];
    va_list args;
    va_start(args, fmt);
    int length = HiLogFormatMessage(line, sizeof(line), fmt, args);
    va_end(args);
    return length;
}
