/*
 * Captures log lines by defining HiLogPrint: each call becomes a LogRecord, built outside the lock
 * and then appended to a list under gMutex. The other two functions copy or clear that list under
 * the same lock, and a bypass in all three keeps this bookkeeping out of the allocation counts.
 */
#include "RecordingLog.h"

#include <hilog/log.h>

#include <cstdarg>
#include <cstring>
#include <mutex>

#include "AllocHooks.h"
#include "hilog_standin/HiLogFormat.h"

namespace TaluvoTest {

namespace {
std::mutex gMutex;
std::vector<LogRecord> *gRecords = nullptr;  // never freed: lines may come during exit

constexpr const char LIBRARY_PREFIX[] = "VIDEO:[%{public}s]:[%{public}d] ";

// The caller must hold gMutex, as the list is created here on first use.
std::vector<LogRecord> &Records() {
    if (gRecords == nullptr) {
        gRecords = new std::vector<LogRecord>();
    }
    return *gRecords;
}
}  // namespace

std::vector<LogRecord> RecordedLogs() {
    ScopedAllocBypass bypass;
    std::lock_guard<std::mutex> lock(gMutex);
    return Records();
}

void ClearRecordedLogs() {
    ScopedAllocBypass bypass;
    std::lock_guard<std::mutex> lock(gMutex);
    Records().clear();
}

}  // namespace TaluvoTest

extern "C" int HiLogPrint(LogType type, LogLevel level, unsigned int domain, const char *tag, const char *fmt,
                          ...) {
    using namespace TaluvoTest;
    ScopedAllocBypass bypass;
    LogRecord record;
    record.type = static_cast<int>(type);
    record.level = static_cast<int>(level);
    record.domain = domain;
    record.tag = tag != nullptr ? tag : "";
    record.format = fmt != nullptr ? fmt : "";

    va_list args;
    va_start(args, fmt);
    va_list copy;
    // Formatting uses up the list it is given, so it gets a copy and args still starts at the
    // first argument below.
    va_copy(copy, args);
    char message[2048];
    HiLogFormatMessage(message, sizeof(message), fmt, copy);
    va_end(copy);
    record.message = message;
    // Only this prefix promises a string and then an int; reading them under another format would
    // be undefined.
    if (fmt != nullptr && std::strncmp(fmt, LIBRARY_PREFIX, sizeof(LIBRARY_PREFIX) - 1) == 0) {
        const char *function = va_arg(args, const char *);
        record.function = function != nullptr ? function : "";
        record.line = va_arg(args, int);
    }
    va_end(args);

    std::lock_guard<std::mutex> lock(gMutex);
    Records().push_back(std::move(record));
    return 0;
}
