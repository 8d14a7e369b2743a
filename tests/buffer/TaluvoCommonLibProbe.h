// Looks at the test common library from the test process: whether the loader
// has it loaded, its recorded state, and the one log line a failure writes.
#ifndef TALUVO_TEST_COMMON_LIB_PROBE_H
#define TALUVO_TEST_COMMON_LIB_PROBE_H

#include <dlfcn.h>
#include <hilog/log.h>
#include <link.h>

#include <string>
#include <string_view>

#include "LoaderCalls.h"
#include "RecordingLog.h"
#include "TestCommonLib.h"

namespace TaluvoTest {

inline constexpr const char *COMMON_LIBRARY = "libtaluvocommon.so";
inline constexpr std::string_view COMMON_LIBRARY_PATH_END = "/libtaluvocommon.so";
inline constexpr const char *HANDLE_SOURCE = "src/buffer/TaluvoBufferHandle.cpp";

// Asks the loader without taking a reference.
inline bool CommonLibraryLoaded() {
    bool found = false;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) -> int {
            const std::string_view name = info->dlpi_name == nullptr ? "" : info->dlpi_name;
            const std::string_view end = COMMON_LIBRARY_PATH_END;
            if (name.size() >= end.size() && name.substr(name.size() - end.size()) == end) {
                *static_cast<bool *>(data) = true;
                return 1;
            }
            return 0;
        },
        &found);
    return found;
}

// Every handle has given its reference on the common library back: each open
// but the failedOpens was closed. Where dlclose unloads, the library is then
// gone; where it keeps libraries (as musl's does) it stays, and only the
// closes can be seen.
inline void ExpectCommonLibraryReleased(unsigned failedOpens = 0) {
    const LoaderCalls calls = LoaderCallsSoFar();
    EXPECT_EQ(calls.closes + failedOpens, calls.opens);
    if (DlcloseUnloads()) {
        EXPECT_FALSE(CommonLibraryLoaded());
    }
}

// The state of the loaded common library; null when it is not loaded. Valid
// while something keeps the library loaded.
inline TestCommonState *CommonState() {
    void *library = dlopen(COMMON_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) {
        return nullptr;
    }
    auto *getState = reinterpret_cast<TestCommonGetStateFunc *>(dlsym(library, TEST_COMMON_GET_STATE));
    TestCommonState *state = getState == nullptr ? nullptr : getState();
    (void)dlclose(library);
    return state;
}

// Keeps the common library loaded (and its state readable) while it lives.
class CommonLibraryPin {
public:
    CommonLibraryPin() : mLibrary(dlopen(COMMON_LIBRARY, RTLD_NOW)) {}
    ~CommonLibraryPin() {
        if (mLibrary != nullptr) {
            (void)dlclose(mLibrary);
        }
    }
    CommonLibraryPin(const CommonLibraryPin &) = delete;
    CommonLibraryPin &operator=(const CommonLibraryPin &) = delete;
    bool Pinned() const { return mLibrary != nullptr; }

private:
    void *mLibrary;
};

// Exactly one error line of the codec buffer handle was logged, in function,
// with the given message format, formatted as text, at the source line that
// holds the format.
inline void ExpectOnlyError(const std::string &format, const std::string &text, const std::string &function) {
    const std::vector<LogRecord> logs = RecordedLogs();
    ASSERT_EQ(logs.size(), 1u) << (logs.empty() ? std::string() : logs.back().message);
    const LogRecord &log = logs.front();
    EXPECT_EQ(log.level, LOG_ERROR);
    EXPECT_EQ(log.tag, "TALUVO");
    EXPECT_EQ(log.format, LogFormat(format));
    EXPECT_EQ(log.function, function);
    EXPECT_EQ(log.line, SourceLine(HANDLE_SOURCE, "\"" + format + "\""));
    EXPECT_EQ(log.message, "VIDEO:[" + function + "]:[" + std::to_string(log.line) + "] " + text);
}

}  // namespace TaluvoTest

#endif
