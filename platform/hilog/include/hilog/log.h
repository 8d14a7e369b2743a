// Stand-in of the platform log service's interface, for builds off the device:
// the C interface and the C++ one, as the platform's header includes both.
#ifndef HILOG_LOG_H
#define HILOG_LOG_H

#include "hilog/log_c.h"
#include "hilog/log_cpp.h"

#endif
