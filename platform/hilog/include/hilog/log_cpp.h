// Stand-in of the platform log service's C++ interface, for builds off the
// device. This library logs through the C call only (hilog/log_c.h), so the
// stand-in declares nothing here; the header exists because hilog/log.h
// includes it, as the platform's does.
#ifndef HILOG_LOG_CPP_H
#define HILOG_LOG_CPP_H

#endif
