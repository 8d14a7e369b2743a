# The platform pieces the library builds against, as targets taluvo::<piece>:
#   hilog          log service (HiLogPrint, hilog/log.h)
#   securec        bounds-checked copy (memcpy_s, securec.h)
#   display        display graphic common types (v1_0/*.h), headers only
#   buffer_handle  BufferHandle record (buffer_handle.h), headers only
#   gralloc        private allocator interface (libgralloc_priv.z.so)
# With TALUVO_PLATFORM_STANDINS (the default) they are our own stand-ins under
# platform/. On the device they come from the platform's sysroot instead:
# configure with -DTALUVO_PLATFORM_STANDINS=OFF -DTALUVO_PLATFORM_ROOT=<sysroot>.

set(TALUVO_PLATFORM_ROOT "" CACHE PATH "Sysroot holding the platform's headers and libraries (device builds)")
set(TALUVO_PLATFORM_PIECES hilog securec display buffer_handle gralloc)

# Header and library that identify each piece on the device (library empty: headers only).
set(_taluvo_header_hilog hilog/log.h)
set(_taluvo_lib_hilog hilog)
set(_taluvo_header_securec securec.h)
set(_taluvo_lib_securec boundscheck)
set(_taluvo_header_display v1_0/cm_color_space.h)
set(_taluvo_lib_display "")
set(_taluvo_header_buffer_handle buffer_handle.h)
set(_taluvo_lib_buffer_handle "")
set(_taluvo_header_gralloc gralloc_priv.h)
set(_taluvo_lib_gralloc gralloc_priv.z)

function(taluvo_import_platform_piece piece)
    set(header "${_taluvo_header_${piece}}")
    set(lib "${_taluvo_lib_${piece}}")
    find_path(TALUVO_${piece}_INCLUDE_DIR "${header}" HINTS "${TALUVO_PLATFORM_ROOT}" PATH_SUFFIXES include)
    if(NOT TALUVO_${piece}_INCLUDE_DIR)
        set(TALUVO_${piece}_FOUND FALSE PARENT_SCOPE)
        return()
    endif()
    if(lib STREQUAL "")
        add_library(taluvo_platform_${piece} INTERFACE IMPORTED GLOBAL)
    else()
        find_library(TALUVO_${piece}_LIBRARY "${lib}" HINTS "${TALUVO_PLATFORM_ROOT}" PATH_SUFFIXES lib lib64)
        if(NOT TALUVO_${piece}_LIBRARY)
            set(TALUVO_${piece}_FOUND FALSE PARENT_SCOPE)
            return()
        endif()
        add_library(taluvo_platform_${piece} SHARED IMPORTED GLOBAL)
        set_target_properties(taluvo_platform_${piece} PROPERTIES IMPORTED_LOCATION "${TALUVO_${piece}_LIBRARY}")
    endif()
    set_target_properties(taluvo_platform_${piece} PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES "${TALUVO_${piece}_INCLUDE_DIR}")
    add_library(taluvo::${piece} ALIAS taluvo_platform_${piece})
    set(TALUVO_${piece}_FOUND TRUE PARENT_SCOPE)
endfunction()

foreach(piece IN LISTS TALUVO_PLATFORM_PIECES)
    if(piece STREQUAL "securec")
        # The real bounds-check library is used wherever it is found.
        taluvo_import_platform_piece(${piece})
        if(TALUVO_${piece}_FOUND)
            continue()
        endif()
    elseif(NOT TALUVO_PLATFORM_STANDINS)
        taluvo_import_platform_piece(${piece})
        if(NOT TALUVO_${piece}_FOUND)
            message(FATAL_ERROR "platform piece '${piece}' not found under TALUVO_PLATFORM_ROOT='${TALUVO_PLATFORM_ROOT}'")
        endif()
        continue()
    endif()
    if(EXISTS "${PROJECT_SOURCE_DIR}/platform/${piece}/CMakeLists.txt")
        add_subdirectory("${PROJECT_SOURCE_DIR}/platform/${piece}" "${PROJECT_BINARY_DIR}/platform/${piece}")
    endif()
endforeach()
