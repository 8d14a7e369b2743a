// The bytes of a file, for tests and benchmarks that check what was written.
#ifndef TALUVO_TEST_FILE_BYTES_H
#define TALUVO_TEST_FILE_BYTES_H

#include <fstream>
#include <sstream>
#include <string>

namespace TaluvoTest {

// The whole content of a file; empty when it cannot be read.
inline std::string ReadWholeFile(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

}  // namespace TaluvoTest

#endif
