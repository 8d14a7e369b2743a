// The version of the library's headers, and the version of the library that
// was loaded at run time. A module that logs both can tell a mismatch between
// the headers it was built with and the library it runs with. The three
// numbers below are the one place the version is written: the CMake project
// (its package, pkg-config file and SONAME) takes them, the component manifest
// must agree (tests/gn/check-bundle.py), and the exported symbols may grow only
// with the minor number (scripts/check-release-exports.py).
#ifndef TALUVO_VERSION_H
#define TALUVO_VERSION_H

#include "TaluvoExport.h"

// Incremented for a change that breaks the exported interface or its behaviour.
#define TALUVO_VERSION_MAJOR 1
// Incremented for additions that keep every existing caller working.
#define TALUVO_VERSION_MINOR 3
// Incremented for fixes that change no interface.
#define TALUVO_VERSION_PATCH 0

// Spells three numbers as "MAJOR.MINOR.PATCH" (the macros expanded first).
#define TALUVO_VERSION_TEXT(major, minor, patch) TALUVO_VERSION_TEXT_OF(major, minor, patch)
// TALUVO_VERSION_TEXT's second step, which turns the expanded numbers into text.
#define TALUVO_VERSION_TEXT_OF(major, minor, patch) #major "." #minor "." #patch
// "MAJOR.MINOR.PATCH" of the headers.
#define TALUVO_VERSION_STRING \
    TALUVO_VERSION_TEXT(TALUVO_VERSION_MAJOR, TALUVO_VERSION_MINOR, TALUVO_VERSION_PATCH)

namespace Vendor {
namespace Taluvo {

// The version of the loaded library; safe to call from any thread at any time.
// \return "MAJOR.MINOR.PATCH", a static string that never changes
TALUVO_EXPORT const char *GetLibraryVersion();

}  // namespace Taluvo
}  // namespace Vendor

#endif
