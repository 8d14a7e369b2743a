// Stand-in of the platform log service's C interface, for builds off the
// device.
#ifndef HILOG_LOG_C_H
#define HILOG_LOG_C_H

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    LOG_TYPE_MIN = 0,
    LOG_APP = 0,
    LOG_INIT = 1,
    LOG_CORE = 3,
    LOG_KMSG = 4,
    LOG_TYPE_MAX
} LogType;

typedef enum {
    LOG_DEBUG = 3,
    LOG_INFO = 4,
    LOG_WARN = 5,
    LOG_ERROR = 6,
    LOG_FATAL = 7,
} LogLevel;

// The platform declares the call with the os_log format kind, which checks
// "%{public}s"-style formats. Only clang knows that kind (the device's
// compiler); gcc refuses it, so other compilers see the plain declaration.
#if defined(__clang__)
#define HILOG_STANDIN_FORMAT_CHECK __attribute__((__format__(os_log, 5, 6)))
#else
#define HILOG_STANDIN_FORMAT_CHECK
#endif

int HiLogPrint(LogType type, LogLevel level, unsigned int domain, const char *tag, const char *fmt,
               ...) HILOG_STANDIN_FORMAT_CHECK;

#ifdef __cplusplus
}
#endif

#endif
