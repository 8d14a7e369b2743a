# The device's cross build (aarch64-linux-gnu.cmake) with the device's compiler
# and C++ runtime: clang on libc++. Debian's aarch64 gcc cross packages give
# the C library, start files and linker; libc++ comes from Debian's arm64
# packages, unpacked at the first configure into a runtime root of the build
# directory that ctest also hands to qemu-aarch64 as the device's file system.
include(${CMAKE_CURRENT_LIST_DIR}/aarch64-linux-gnu.cmake)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)

# The target's libc++ is of the host clang's version.
set(TALUVO_LIBCXX_VERSION 14)
if(NOT TALUVO_AARCH64_RUNTIME_ROOT)
    set(TALUVO_AARCH64_RUNTIME_ROOT "${CMAKE_BINARY_DIR}/aarch64-runtime" CACHE PATH
        "Runtime root of the aarch64 libc++ build (unpacked arm64 libc++, cross C library)")
endif()
# try_compile projects read this file again and need the same root.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TALUVO_AARCH64_RUNTIME_ROOT)
set(libcxx_include "${TALUVO_AARCH64_RUNTIME_ROOT}/usr/lib/llvm-${TALUVO_LIBCXX_VERSION}/include/c++/v1")
if(NOT EXISTS "${libcxx_include}")
    execute_process(COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/../scripts/fetch-aarch64-libcxx.sh"
            "${TALUVO_AARCH64_RUNTIME_ROOT}" ${TALUVO_LIBCXX_VERSION}
        RESULT_VARIABLE fetch_result)
    if(NOT fetch_result EQUAL 0)
        message(FATAL_ERROR "libc++ for aarch64 could not be fetched into ${TALUVO_AARCH64_RUNTIME_ROOT}")
    endif()
endif()

# Its headers in place of the host's libc++, its libraries at the link.
set(CMAKE_CXX_FLAGS_INIT "-stdlib++-isystem ${libcxx_include}")
set(libcxx_link "-stdlib=libc++ -L${TALUVO_AARCH64_RUNTIME_ROOT}/usr/lib/aarch64-linux-gnu")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${libcxx_link}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${libcxx_link}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${libcxx_link}")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L "${TALUVO_AARCH64_RUNTIME_ROOT}")
