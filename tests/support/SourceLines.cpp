#include <fstream>

#include "RecordingLog.h"

namespace TaluvoTest {

int SourceLine(const std::string &relativePath, const std::string &text) {
    std::ifstream file(std::string(TALUVO_SOURCE_DIR) + "/" + relativePath);
    std::string content;
    for (int number = 1; std::getline(file, content); ++number) {
        if (content.find(text) != std::string::npos) {
            return number;
        }
    }
    return 0;
}

}  // namespace TaluvoTest
