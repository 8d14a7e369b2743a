# Warning and sanitizer settings. Warnings are errors in our own targets only
# (taluvo_warnings is linked privately); third-party code keeps its own flags.
# The warnings are those the device tree's build uses too.
include(TaluvoGnList)
taluvo_read_gn_list(${PROJECT_SOURCE_DIR}/src/taluvobase.gni taluvobase_warning_flags TALUVO_WARNING_FLAGS)
taluvo_read_gn_list(${PROJECT_SOURCE_DIR}/src/taluvobase.gni taluvobase_cxx_warning_flags TALUVO_CXX_WARNING_FLAGS)
add_library(taluvo_warnings INTERFACE)
target_compile_options(taluvo_warnings INTERFACE ${TALUVO_WARNING_FLAGS}
    "$<$<COMPILE_LANGUAGE:CXX>:${TALUVO_CXX_WARNING_FLAGS}>")

if(TALUVO_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined,float-cast-overflow)
elseif(TALUVO_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(TALUVO_SANITIZE STREQUAL "cfi")
    # Control-flow integrity across shared libraries, as the platform's release
    # builds of its parts apply it: clang with ThinLTO, failures trap, and the
    # platform's list of skipped types (the C++ runtime's), which the stand-in
    # device tree keeps.
    set(TALUVO_CFI_BLOCKLIST ${PROJECT_SOURCE_DIR}/tests/gn/tree/build/config/sanitizers/cfi_blocklist.txt)
    set(cfi_flags -flto=thin -fsanitize=cfi -fsanitize-cfi-cross-dso -fsanitize-trap=cfi
        -fsanitize-ignorelist=${TALUVO_CFI_BLOCKLIST})
    add_compile_options(${cfi_flags})
    add_link_options(${cfi_flags})
elseif(NOT TALUVO_SANITIZE STREQUAL "")
    message(FATAL_ERROR "TALUVO_SANITIZE must be address, thread, cfi or empty")
endif()
