// Standard input, output and error as the tool found them: one that was
// closed at the start is opened on /dev/null, so that no file the tool opens
// later takes its number (where /dev/stdout, say, would then name that file).
#ifndef TALUVO_IVF_INFO_STANDARD_STREAMS_H
#define TALUVO_IVF_INFO_STANDARD_STREAMS_H

namespace IvfInfo {

// Opens each closed descriptor of 0, 1 and 2 on /dev/null; called first.
void OpenClosedStandardStreams();
// Whether descriptor fd (0, 1 or 2) was closed when the tool started.
bool WasClosedAtStart(int fd);

}  // namespace IvfInfo

#endif
