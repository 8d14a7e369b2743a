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
elseif(NOT TALUVO_SANITIZE STREQUAL "")
    message(FATAL_ERROR "TALUVO_SANITIZE must be address, thread or empty")
endif()
