// Two IVF files compared frame by frame (count, timestamp, payload size,
// payload CRC-32) and by their header fields, as text or as one JSON
// document with "compare".
#ifndef TALUVO_IVF_INFO_COMPARE_H
#define TALUVO_IVF_INFO_COMPARE_H

#include <string>

namespace IvfInfo {

// The exit status: 0 when both files were read to their end and agree in
// every frame and header field, else 1.
int CompareFiles(const std::string &a, const std::string &b, bool json);

}  // namespace IvfInfo

#endif
