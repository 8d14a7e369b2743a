// Log and check macros of the library, the function tracker and the
// non-throwing shared-object maker.
//
// Each use of a macro makes exactly one HiLogPrint call with a format text that
// is joined at compile time from the common prefix and the caller's literal;
// the function name, line, file base name and condition text are compile-time
// constants too, so nothing is built or allocated at run time.
//
// A source file chooses its tag by defining VIDEO_LOG_TAG before it includes
// this header; files that do not log under "TALUVO".
#ifndef TALUVO_VIDEO_LOG_H
#define TALUVO_VIDEO_LOG_H

#include <hilog/log.h>

#include <cstddef>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "TaluvoExport.h"
#include "VideoLogFormat.h"

#ifndef VIDEO_LOG_TAG
// The tag of the including file's lines: "TALUVO" unless the file defined its
// own before including this header.
#define VIDEO_LOG_TAG "TALUVO"
#endif

// The log domain of every line of the library.
#define VIDEO_LOG_DOMAIN 0xD002B90u
// Joined before every format: the function name and the line come first.
#define VIDEO_LOG_PREFIX "VIDEO:[%{public}s]:[%{public}d] "

namespace Vendor {
namespace Taluvo {

// Where a source file's base name starts in its path.
// \param path a path, terminated
// \return the offset of the text after the last '/' (0 when there is none)
constexpr std::size_t VideoLogBaseNameOffset(const char *path) {
    std::size_t base = 0;
    for (std::size_t i = 0; path[i] != '\0'; ++i) {
        if (path[i] == '/') {
            base = i + 1;
        }
    }
    return base;
}

}  // namespace Taluvo
}  // namespace Vendor

// Base name of the current source file; its offset is a template argument, so
// it is found at compile time (and the macro may stand where no lambda can).
#define VIDEO_LOG_FILE_NAME                        \
    (&__FILE__[std::integral_constant<std::size_t, \
                                      ::Vendor::Taluvo::VideoLogBaseNameOffset(__FILE__)>::value])

// Logs under an explicit tag; used where a header's code must keep its own tag
// whatever the including file chose. The first argument after level is the
// format, a literal, which is joined with the prefix at compile time; at most
// 16 arguments follow it. The format is checked at compile time against the
// arguments (VideoLogFormat.h), and again by the compiler where the platform
// declares HiLogPrint with a format kind the compiler knows; the call is the
// one platform call, and each argument is evaluated once, by it.
#define VIDEO_LOG_WITH_TAG(tag, level, ...) \
    VIDEO_LOG_JOIN(VIDEO_LOG_WITH_TAG_, VIDEO_LOG_SHAPE(__VA_ARGS__))(tag, level, __VA_ARGS__)
// \cond INTERNAL
// The forms of VIDEO_LOG_WITH_TAG: a format alone, and a format with arguments.
// The check is a call that never runs (its condition is false), so that an
// argument may hold a lambda (which no decltype or sizeof may hold before
// C++20) and is judged by its promoted type (a bit-field as int).
#define VIDEO_LOG_WITH_TAG_PLAIN(tag, level, fmt)                                     \
    ((void)(false ? ::Vendor::Taluvo::detail::VideoLogCheck([] { return fmt; }) : 0), \
     (void)HiLogPrint(LOG_CORE, level, VIDEO_LOG_DOMAIN, tag, VIDEO_LOG_PREFIX fmt, __func__, __LINE__))
#define VIDEO_LOG_WITH_TAG_ARGS(tag, level, fmt, ...)                                                   \
    ((void)(false ? ::Vendor::Taluvo::detail::VideoLogCheck(                                            \
                        [] { return fmt; },                                                             \
                        VIDEO_LOG_JOIN(VIDEO_LOG_PROMOTED_, VIDEO_LOG_COUNT(__VA_ARGS__))(__VA_ARGS__)) \
                  : 0),                                                                                 \
     (void)HiLogPrint(LOG_CORE, level, VIDEO_LOG_DOMAIN, tag, VIDEO_LOG_PREFIX fmt, __func__, __LINE__, \
                      __VA_ARGS__))

#define VIDEO_LOG_JOIN(a, b) VIDEO_LOG_JOIN_EXPANDED(a, b)
#define VIDEO_LOG_JOIN_EXPANDED(a, b) a##b
// The 18th of its arguments, whatever comes after it.
#define VIDEO_LOG_PICK(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, _17, picked, \
                       ...)                                                                                \
    picked
// PLAIN for a format alone, ARGS for a format with arguments.
#define VIDEO_LOG_SHAPE(...)                                                                            \
    VIDEO_LOG_PICK(__VA_ARGS__, ARGS, ARGS, ARGS, ARGS, ARGS, ARGS, ARGS, ARGS, ARGS, ARGS, ARGS, ARGS, \
                   ARGS, ARGS, ARGS, ARGS, PLAIN, unused)
// The number of arguments, 1 to 16.
#define VIDEO_LOG_COUNT(...) \
    VIDEO_LOG_PICK(__VA_ARGS__, unused, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, unused)
// Each argument as the promotions of "..." give it, for the check alone.
#define VIDEO_LOG_PROMOTED(argument) ::Vendor::Taluvo::detail::VideoLogPromoter{} + (argument)
#define VIDEO_LOG_PROMOTED_1(a) VIDEO_LOG_PROMOTED(a)
#define VIDEO_LOG_PROMOTED_2(a, ...) VIDEO_LOG_PROMOTED(a), VIDEO_LOG_PROMOTED_1(__VA_ARGS__)
#define VIDEO_LOG_PROMOTED_3(a, ...) VIDEO_LOG_PROMOTED(a), VIDEO_LOG_PROMOTED_2(__VA_ARGS__)
#define VIDEO_LOG_PROMOTED_4(a, ...) VIDEO_LOG_PROMOTED(a), VIDEO_LOG_PROMOTED_3(__VA_ARGS__)
#define VIDEO_LOG_PROMOTED_5(a, ...) VIDEO_LOG_PROMOTED(a), VIDEO_LOG_PROMOTED_4(__VA_ARGS__)
#define VIDEO_LOG_PROMOTED_6(a, ...) VIDEO_LOG_PROMOTED(a), VIDEO_LOG_PROMOTED_5(__VA_ARGS__)
#define VIDEO_LOG_PROMOTED_7(a, ...) VIDEO_LOG_PROMOTED(a), VIDEO_LOG_PROMOTED_6(__VA_ARGS__)
#define VIDEO_LOG_PROMOTED_8(a, ...) VIDEO_LOG_PROMOTED(a), VIDEO_LOG_PROMOTED_7(__VA_ARGS__)
#define VIDEO_LOG_PROMOTED_9(a, ...) VIDEO_LOG_PROMOTED(a), VIDEO_LOG_PROMOTED_8(__VA_ARGS__)
#define VIDEO_LOG_PROMOTED_10(a, ...) VIDEO_LOG_PROMOTED(a), VIDEO_LOG_PROMOTED_9(__VA_ARGS__)
#define VIDEO_LOG_PROMOTED_11(a, ...) VIDEO_LOG_PROMOTED(a), VIDEO_LOG_PROMOTED_10(__VA_ARGS__)
#define VIDEO_LOG_PROMOTED_12(a, ...) VIDEO_LOG_PROMOTED(a), VIDEO_LOG_PROMOTED_11(__VA_ARGS__)
#define VIDEO_LOG_PROMOTED_13(a, ...) VIDEO_LOG_PROMOTED(a), VIDEO_LOG_PROMOTED_12(__VA_ARGS__)
#define VIDEO_LOG_PROMOTED_14(a, ...) VIDEO_LOG_PROMOTED(a), VIDEO_LOG_PROMOTED_13(__VA_ARGS__)
#define VIDEO_LOG_PROMOTED_15(a, ...) VIDEO_LOG_PROMOTED(a), VIDEO_LOG_PROMOTED_14(__VA_ARGS__)
#define VIDEO_LOG_PROMOTED_16(a, ...) VIDEO_LOG_PROMOTED(a), VIDEO_LOG_PROMOTED_15(__VA_ARGS__)
// \endcond

// An info line under the file's tag: a format literal, then its arguments.
#define VIDEO_LOGI(...) VIDEO_LOG_WITH_TAG(VIDEO_LOG_TAG, LOG_INFO, __VA_ARGS__)
// A warning line under the file's tag: a format literal, then its arguments.
#define VIDEO_LOGW(...) VIDEO_LOG_WITH_TAG(VIDEO_LOG_TAG, LOG_WARN, __VA_ARGS__)
// An error line under the file's tag: a format literal, then its arguments.
#define VIDEO_LOGE(...) VIDEO_LOG_WITH_TAG(VIDEO_LOG_TAG, LOG_ERROR, __VA_ARGS__)

// The message of a failed check: file base name, line and condition text.
#define VIDEO_CHECK_FORMAT "%{public}s:%{public}d check(%{public}s) error"

// Logs the error line of a failed check whose condition text is condText.
#define VIDEO_LOG_CHECK_FAILED(condText) \
    VIDEO_LOGE(VIDEO_CHECK_FORMAT, VIDEO_LOG_FILE_NAME, __LINE__, condText)

// The condition is the failure condition: when it holds, one error line is
// logged and the enclosing function returns.
#define CHECK_RETURN_VAL(cond, retVal)     \
    do {                                   \
        if (cond) {                        \
            VIDEO_LOG_CHECK_FAILED(#cond); \
            return retVal;                 \
        }                                  \
    } while (0)

// As CHECK_RETURN_VAL, for a function that returns nothing.
#define CHECK_RETURN_VOID(cond)            \
    do {                                   \
        if (cond) {                        \
            VIDEO_LOG_CHECK_FAILED(#cond); \
            return;                        \
        }                                  \
    } while (0)

// When expr is null, logs one error line naming it and returns retVal from the
// enclosing function.
#define CHECK_NULL_RETURN_VAL(expr, retVal)                   \
    do {                                                      \
        if ((expr) == nullptr) {                              \
            VIDEO_LOG_CHECK_FAILED("(" #expr ") == nullptr"); \
            return retVal;                                    \
        }                                                     \
    } while (0)

namespace Vendor {
namespace Taluvo {

// Records a function name and the base name of a source path; reports nothing.
class TALUVO_EXPORT FuncTracker {
public:
    // Keeps funcName and the text after the last '/' of file ("TALUVO" for a
    // null file); line is not kept. Both texts must outlive the tracker.
    // \param file the source path, __FILE__
    // \param funcName the function's name, __func__
    // \param line not kept
    FuncTracker(const char *file, const char *funcName, int line);
    // Reports nothing.
    ~FuncTracker();
    FuncTracker(const FuncTracker &) = delete;
    FuncTracker &operator=(const FuncTracker &) = delete;

    // \return the function name given to the constructor
    const char *FuncName() const { return mFuncName; }
    // \return the base name of the path given to the constructor
    const char *FileName() const { return mFileName; }

private:
    const char *mFuncName;
    const char *mFileName;
};

// A shared object and its ownership record in one allocation; allocation and
// length failures give an empty pointer and one error line (under the tag of
// the file that uses it, hence internal linkage). Other failures of T's
// constructor pass on. Built without exceptions, such a failure ends the
// program, as it does in the rest of the caller's code.
// \param args passed on to T's constructor
// \return the object, or an empty pointer when it cannot be allocated
template <typename T, typename... Args>
static inline std::shared_ptr<T> MakeSharedNoThrow(Args &&...args) {
#if defined(__cpp_exceptions)
    try {
        return std::make_shared<T>(std::forward<Args>(args)...);
    } catch (const std::bad_alloc &) {
        VIDEO_LOGE("Make shared bad alloc");
    } catch (const std::length_error &) {
        VIDEO_LOGE("Make shared length error");
    }
    return nullptr;
#else
    return std::make_shared<T>(std::forward<Args>(args)...);
#endif
}

}  // namespace Taluvo
}  // namespace Vendor

#endif
