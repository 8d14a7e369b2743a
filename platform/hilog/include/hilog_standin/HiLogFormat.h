// Test-facing side of the log stand-in: the formatting that HiLogPrint applies,
// so that a test's own recording HiLogPrint shows messages exactly as the
// stand-in would.
#ifndef HILOG_STANDIN_HILOG_FORMAT_H
#define HILOG_STANDIN_HILOG_FORMAT_H

#include <stdarg.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Formats fmt printf-style after dropping the privacy flags: "%{public}d" is
// formatted as "%d"; a value without {public} ("%{private}d", "%d") is shown
// as "<private>", as the platform's release builds show it. Writes at
// most size bytes including the terminator (truncating) and returns the length
// of the full message. A null fmt gives the empty message.
__attribute__((visibility("default"))) int HiLogFormatMessage(char *out, size_t size, const char *fmt,
                                                              va_list args);

#ifdef __cplusplus
}
#endif

#endif
