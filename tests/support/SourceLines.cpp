/*
 * Finds a line number by text, so tests need not hard-code it. The line that holds after may
 * itself match, and a file that cannot be opened gives 0.
 */
#include <fstream>

#include "RecordingLog.h"

namespace TaluvoTest {

int SourceLine(const std::string &relativePath, const std::string &text, const std::string &after) {
    std::ifstream file(std::string(TALUVO_SOURCE_DIR) + "/" + relativePath);
    std::string content;
    bool searching = after.empty();
    for (int number = 1; std::getline(file, content); ++number) {
        searching = searching || content.find(after) != std::string::npos;
        if (searching && content.find(text) != std::string::npos) {
            return number;
        }
    }
    return 0;
}

}  // namespace TaluvoTest
