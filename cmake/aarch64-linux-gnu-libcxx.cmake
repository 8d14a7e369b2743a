# The device's cross build (aarch64-linux-gnu.cmake) with the device's compiler
# and C++ runtime: clang on libc++. Debian's aarch64 gcc cross packages give
# the C library, start files and linker; libc++ comes from Debian's arm64
# packages, which scripts/install-deps.sh unpacks into a runtime root that
# ctest also hands to qemu-aarch64 as the device's file system. Configuring
# never fetches anything.
include(${CMAKE_CURRENT_LIST_DIR}/aarch64-linux-gnu.cmake)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)

# The LLVM version and the default runtime root, as install-deps.sh reads them.
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/toolchain.env" toolchain_env REGEX "^TALUVO_[A-Z0-9_]+=")
foreach(assignment IN LISTS toolchain_env)
    string(REGEX MATCH "^([^=]+)=(.*)$" _ "${assignment}")
    set(${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
endforeach()
if(NOT TALUVO_AARCH64_RUNTIME_ROOT)
    if(DEFINED ENV{TALUVO_AARCH64_RUNTIME_ROOT})
        set(runtime_root "$ENV{TALUVO_AARCH64_RUNTIME_ROOT}")
    else()
        set(runtime_root "${TALUVO_AARCH64_RUNTIME_DEFAULT}")
    endif()
    set(TALUVO_AARCH64_RUNTIME_ROOT "${runtime_root}" CACHE PATH
        "Runtime root of the aarch64 libc++ build (unpacked arm64 libc++, cross C library)")
endif()
# try_compile projects read this file again and need the same root.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TALUVO_AARCH64_RUNTIME_ROOT)
set(libcxx_include "${TALUVO_AARCH64_RUNTIME_ROOT}/usr/lib/llvm-${TALUVO_LLVM_VERSION}/include/c++/v1")
if(NOT EXISTS "${libcxx_include}")
    message(FATAL_ERROR "No libc++ ${TALUVO_LLVM_VERSION} for aarch64 in ${TALUVO_AARCH64_RUNTIME_ROOT}: "
        "run scripts/install-deps.sh (as root or through sudo), which puts it there; "
        "or make a runtime root elsewhere with scripts/fetch-aarch64-libcxx.sh DIR "
        "and configure with -DTALUVO_AARCH64_RUNTIME_ROOT=DIR.")
endif()

# Its headers in place of the host's libc++, its libraries at the link.
set(CMAKE_CXX_FLAGS_INIT "-stdlib++-isystem ${libcxx_include}")
set(libcxx_link "-stdlib=libc++ -L${TALUVO_AARCH64_RUNTIME_ROOT}/usr/lib/aarch64-linux-gnu")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${libcxx_link}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${libcxx_link}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${libcxx_link}")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L "${TALUVO_AARCH64_RUNTIME_ROOT}")
