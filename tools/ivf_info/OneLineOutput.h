// Standard output gathered while one report is written, then written out as
// one line: the report's line breaks and the indentation after them are
// dropped, which leaves a JSON document whole (its strings hold no line
// break), so that several documents form JSON Lines.
// What the report writes on standard error passes at once.
#ifndef TALUVO_IVF_INFO_ONE_LINE_OUTPUT_H
#define TALUVO_IVF_INFO_ONE_LINE_OUTPUT_H

#include <string>

namespace IvfInfo {

class OneLineOutput {
public:
    OneLineOutput() = default;
    // Standard output is back where it was, also when End was not reached.
    ~OneLineOutput();
    OneLineOutput(const OneLineOutput &) = delete;
    OneLineOutput &operator=(const OneLineOutput &) = delete;

    // Gathers standard output from now on, in an unlinked temporary file;
    // false with error set when that cannot be made.
    bool Begin(std::string &error);
    // Writes what was gathered, without its line breaks and indentation, and
    // one line break on standard output.
    void End();

private:
    void Restore();

    int mSaved = -1;  // standard output as it was
    int mGathered = -1;
};

}  // namespace IvfInfo

#endif
