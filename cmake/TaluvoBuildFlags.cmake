# Warning and sanitizer settings. The warnings, those the device tree's build
# uses too, apply to our own targets only (taluvo_warnings is linked
# privately); third-party code keeps its own flags. They are errors with
# TALUVO_WERROR, which the presets and CI set: a project that builds the
# library as a part of its own keeps its warnings from stopping the build.
include(TaluvoGnList)
taluvo_read_gn_list(${PROJECT_SOURCE_DIR}/src/taluvobase.gni taluvobase_warning_flags TALUVO_WARNING_FLAGS)
taluvo_read_gn_list(${PROJECT_SOURCE_DIR}/src/taluvobase.gni taluvobase_cxx_warning_flags TALUVO_CXX_WARNING_FLAGS)
add_library(taluvo_warnings INTERFACE)
target_compile_options(taluvo_warnings INTERFACE ${TALUVO_WARNING_FLAGS}
    "$<$<COMPILE_LANGUAGE:CXX>:${TALUVO_CXX_WARNING_FLAGS}>" $<$<BOOL:${TALUVO_WERROR}>:-Werror>)

if(TALUVO_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined,float-cast-overflow)
elseif(TALUVO_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(TALUVO_SANITIZE STREQUAL "cfi")
    # Control-flow integrity across shared libraries, as the platform's release
    # builds of its parts apply it: clang with ThinLTO, failures trap, and the
    # platform's two lists of what the checks skip (the C++ runtime's types,
    # and a few functions), which the stand-in device tree keeps.
    set(cfi_lists ${PROJECT_SOURCE_DIR}/tests/gn/tree/build/config/sanitizers)
    set(cfi_flags -flto=thin -fsanitize=cfi -fsanitize-cfi-cross-dso -fsanitize-trap=cfi
        -fsanitize-ignorelist=${cfi_lists}/cfi_blocklist_std.txt -fsanitize-ignorelist=${cfi_lists}/cfi_blocklist.txt)
    add_compile_options(${cfi_flags})
    add_link_options(${cfi_flags})
elseif(NOT TALUVO_SANITIZE STREQUAL "")
    message(FATAL_ERROR "TALUVO_SANITIZE must be address, thread, cfi or empty")
endif()
