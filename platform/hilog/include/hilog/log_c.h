// Stand-in of the platform log service's C interface, for builds off the
// device.
#ifndef HILOG_LOG_C_H
#define HILOG_LOG_C_H

#include <stddef.h>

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

// The platform's defaults for a module that sets neither before the first
// include: a module that defines its own afterwards must #undef these first.
#ifndef LOG_DOMAIN
#define LOG_DOMAIN 0
#endif
#ifndef LOG_TAG
#define LOG_TAG NULL
#endif

// Declared as the platform declares it, with the os_log format kind on every
// compiler: clang checks "%{public}s"-style formats with it; gcc does not know
// the kind and warns at this declaration unless the header comes in as a
// system header.
int HiLogPrint(LogType type, LogLevel level, unsigned int domain, const char *tag, const char *fmt, ...)
    __attribute__((__format__(os_log, 5, 6)));

#ifdef __cplusplus
}
#endif

#endif
