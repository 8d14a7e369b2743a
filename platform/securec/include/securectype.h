// Stand-in of the bounds-checking library's types and limits, for builds where
// the real library is not found; securec.h includes it.
#ifndef SECURECTYPE_H
#define SECURECTYPE_H

#include <stddef.h>

typedef int errno_t;

// Largest destination capacity accepted.
#define SECUREC_MEM_MAX_LEN 0x7fffffffUL

// What the library's shared object exports.
#define SECUREC_API __attribute__((visibility("default")))

#endif
