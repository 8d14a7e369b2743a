# Warning and sanitizer settings. Warnings are errors in our own targets only
# (taluvo_warnings is linked privately); third-party code keeps its own flags.
add_library(taluvo_warnings INTERFACE)
target_compile_options(taluvo_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual -Werror)

if(TALUVO_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined,float-cast-overflow)
elseif(TALUVO_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT TALUVO_SANITIZE STREQUAL "")
    message(FATAL_ERROR "TALUVO_SANITIZE must be address, thread or empty")
endif()
