// Stand-in of the platform's graphic buffer handle record, for builds off the
// device. As the platform's, the record ends in a zero-length array (a GNU
// extension, not a flexible array member): it is followed in memory by
// reserveFds descriptors and then reserveInts integers, all in reserve[].
#ifndef INCLUDE_BUFFER_HANDLE_H
#define INCLUDE_BUFFER_HANDLE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    int32_t fd;            // 0x00
    int32_t width;         // 0x04
    int32_t stride;        // 0x08
    int32_t height;        // 0x0C
    int32_t size;          // 0x10
    int32_t format;        // 0x14
    uint64_t usage;        // 0x18
    void *virAddr;         // 0x20
    uint64_t phyAddr;      // 0x28
    uint32_t reserveFds;   // 0x30
    uint32_t reserveInts;  // 0x34
    int32_t reserve[0];    // 0x38
} BufferHandle;

#ifdef __cplusplus
}
#endif

#endif
