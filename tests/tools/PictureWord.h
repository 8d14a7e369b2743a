// A picture the IVF tool read, as one word for comparing lists of them.
#ifndef TALUVO_TEST_PICTURE_WORD_H
#define TALUVO_TEST_PICTURE_WORD_H

#include <optional>
#include <string>

#include "Pictures.h"

namespace TaluvoTest {

// A picture as one word: type, shown, q index, size, refresh flags, temporal
// and spatial id, "-" for each field left empty.
inline std::string PictureWord(const IvfInfo::Picture &p) {
    const auto number = [](const std::optional<uint32_t> &value) {
        return value ? std::to_string(*value) : std::string("-");
    };
    std::string word = p.type ? IvfInfo::PictureTypeName(*p.type) : "-";
    word += "/" + std::string(p.shown ? (*p.shown ? "shown" : "hidden") : "-") + "/q" + number(p.qIndex) +
            "/" + number(p.width) + "x" + number(p.height) + "/r" + number(p.refreshFlags) + "/t" +
            number(p.temporalId) + "s" + number(p.spatialId);
    return word;
}

}  // namespace TaluvoTest

#endif
