// The test program's dlopen, dlclose and dlsym; its dlclose keeps every
// library loaded where TALUVO_TEST_DLCLOSE_KEEPS_LIBRARIES is defined. Built
// optimised and without sanitizer instrumentation: dlsym must pass its call on
// as a tail call, so that the C library sees the original caller's return
// address. The sanitizers' runtimes look their own interceptors' targets up
// with dlsym(RTLD_NEXT, ...) before main, through this definition; with any
// other caller the next definition would be searched from the wrong library.
#include "LoaderCalls.h"

#include <dlfcn.h>

#include <atomic>
#include <cstring>

#include "TaluvoCommonLibProbe.h"

namespace TaluvoTest {

namespace {

std::atomic<unsigned> gOpens{0};
std::atomic<unsigned> gNowOpens{0};
std::atomic<unsigned> gCloses{0};
std::atomic<void *> gCommonLibrary{nullptr};

#if defined(TALUVO_TEST_DLCLOSE_KEEPS_LIBRARIES)
constexpr bool DLCLOSE_UNLOADS = false;
#else
constexpr bool DLCLOSE_UNLOADS = true;
#endif

// Names asked of the common library; fixed storage, as dlsym runs before main.
constexpr size_t MAX_NAMES = 8;
constexpr size_t MAX_NAME_LENGTH = 32;
char gNames[MAX_NAMES][MAX_NAME_LENGTH];
std::atomic<size_t> gNameCount{0};

template <typename Func>
Func *NextDefinition(const char *name) {
    return reinterpret_cast<Func *>(dlsym(RTLD_NEXT, name));
}

// Whether the return address caller lies in this program's own code.
bool CalledFromThisProgram(const void *caller) {
    Dl_info self{};
    Dl_info from{};
    return dladdr(reinterpret_cast<const void *>(&CalledFromThisProgram), &self) != 0 &&
           dladdr(caller, &from) != 0 && self.dli_fbase == from.dli_fbase;
}

__attribute__((noinline)) void NoteLookup(const char *name, const void *caller) {
    if (CalledFromThisProgram(caller)) {
        return;
    }
    const size_t index = gNameCount.fetch_add(1);
    if (index < MAX_NAMES) {
        std::strncpy(gNames[index], name, MAX_NAME_LENGTH - 1);
    }
}

}  // namespace

bool DlcloseUnloads() {
    return DLCLOSE_UNLOADS;
}

LoaderCalls LoaderCallsSoFar() {
    return LoaderCalls{gOpens.load(), gNowOpens.load(), gCloses.load()};
}

std::vector<std::string> NamesLookedUp() {
    std::vector<std::string> names;
    for (size_t i = 0; i < gNameCount.load() && i < MAX_NAMES; ++i) {
        names.emplace_back(gNames[i]);
    }
    return names;
}

void ForgetLoaderCalls() {
    gOpens = 0;
    gNowOpens = 0;
    gCloses = 0;
    gNameCount = 0;
    std::memset(gNames, 0, sizeof gNames);
}

}  // namespace TaluvoTest

using TaluvoTest::COMMON_LIBRARY;

extern "C" void *dlopen(const char *file, int mode) noexcept {
    static auto *const next = TaluvoTest::NextDefinition<void *(const char *, int)>("dlopen");
    void *library = next(file, mode);
    if (file != nullptr && std::strcmp(file, COMMON_LIBRARY) == 0 &&
        !TaluvoTest::CalledFromThisProgram(__builtin_return_address(0))) {
        ++TaluvoTest::gOpens;
        if (mode == RTLD_NOW) {
            ++TaluvoTest::gNowOpens;
        }
        if (library != nullptr) {
            TaluvoTest::gCommonLibrary = library;
        }
    }
    return library;
}

extern "C" int dlclose(void *library) noexcept {
    static auto *const next = TaluvoTest::NextDefinition<int(void *)>("dlclose");
    const void *common = TaluvoTest::gCommonLibrary.load();
    if (common != nullptr && library == common &&
        !TaluvoTest::CalledFromThisProgram(__builtin_return_address(0))) {
        ++TaluvoTest::gCloses;
    }
    if (!TaluvoTest::DLCLOSE_UNLOADS) {
        return 0;  // as musl's: the library stays loaded and its handle valid
    }
    return next(library);
}

namespace {

using DlsymFunc = void *(void *, const char *) noexcept;

// The C library's dlsym, found without calling dlsym (glibc 2.34 and later).
std::atomic<DlsymFunc *> gNextDlsym{nullptr};

}  // namespace

extern "C" void *dlsym(void *library, const char *name) noexcept {
    DlsymFunc *next = gNextDlsym.load(std::memory_order_relaxed);
    if (next == nullptr) {
        next = reinterpret_cast<DlsymFunc *>(dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.34"));
        gNextDlsym.store(next, std::memory_order_relaxed);
    }
    if (library != nullptr && library == TaluvoTest::gCommonLibrary.load(std::memory_order_relaxed)) {
        TaluvoTest::NoteLookup(name, __builtin_return_address(0));
    }
    return next(library, name);
}
