// An unlinked temporary file in $TMPDIR (/tmp when it is not set): gone with
// its last descriptor, whatever way the tool ends.
#ifndef TALUVO_IVF_INFO_TEMPORARY_FILE_H
#define TALUVO_IVF_INFO_TEMPORARY_FILE_H

#include <cstddef>
#include <string>

namespace IvfInfo {

// Its descriptor, open for reading and writing, for a stream's copy; -1 with
// error set (the directory and the system's reason) when it cannot be made.
int MakeTemporaryFile(std::string &error);

// Writes all count bytes, again after a short write or an interruption.
bool WriteAll(int fd, const char *bytes, size_t count);

}  // namespace IvfInfo

#endif
