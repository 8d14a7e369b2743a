// The library's log lines in the tool: the tool defines the platform's log call
// itself, so those lines stay out of its output unless asked for.
#ifndef TALUVO_IVF_INFO_LIBRARY_LOG_H
#define TALUVO_IVF_INFO_LIBRARY_LOG_H

namespace IvfInfo {

// With true, every later log call of the library is written to standard error,
// one line each, as "LEVEL DOMAIN/TAG: message"; by default they are dropped.
void ShowLibraryLog(bool show);

}  // namespace IvfInfo

#endif
