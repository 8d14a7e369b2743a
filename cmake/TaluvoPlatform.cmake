# The platform pieces the library builds against, as targets taluvo::<piece>:
#   hilog          log service (HiLogPrint, hilog/log.h)
#   securec        bounds-checked copy (memcpy_s, securec.h)
#   display        display graphic common types (v1_0/*.h), headers only
#   buffer_handle  BufferHandle record (buffer_handle.h), headers only
#   gralloc        private allocator interface (libgralloc_priv.z.so)
# With TALUVO_PLATFORM_STANDINS (the default) they are our own stand-ins under
# platform/. On the device they come from the platform's sysroot instead:
# configure with -DTALUVO_PLATFORM_STANDINS=OFF -DTALUVO_PLATFORM_ROOT=<sysroot>.
#
# Real pieces are looked for only under TALUVO_PLATFORM_ROOT and in the
# system's own locations, never in our install prefix or CMAKE_PREFIX_PATH:
# an earlier install of this library carries the stand-ins, which must not be
# taken for the platform.

set(TALUVO_PLATFORM_ROOT "" CACHE PATH "Sysroot holding the platform's headers and libraries (device builds)")
set(TALUVO_PLATFORM_PIECES hilog securec display buffer_handle gralloc)
# Pieces whose headers gcc meets as system headers: the log service declares
# HiLogPrint with clang's os_log format kind on every compiler, at which gcc
# warns ("unrecognized format function type"). The log macros check their
# formats themselves (VideoLogFormat.h); clang sees these headers plainly.
set(TALUVO_PLATFORM_GCC_SYSTEM hilog)
# The private allocator interface comes from a vendor's component; its name
# differs between vendors (BUILD.gn keeps the same name in one variable).
set(TALUVO_ALLOCATOR_COMPONENT display_gralloc CACHE STRING "Device component of the private allocator interface")

# Where the installed stand-ins live: a directory of this library's own, so that
# an install never shadows the real pieces. The library's RUNPATH and the
# package point here.
set(TALUVO_STANDIN_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/taluvobase/standins)
set(TALUVO_STANDIN_INCLUDEDIR ${TALUVO_STANDIN_INSTALL_DIR}/include)
set(TALUVO_STANDIN_LIBDIR ${TALUVO_STANDIN_INSTALL_DIR}/lib)

# Per piece: the header that identifies it, its component's include folder in a
# device sysroot (<root>/<component>/include) and the library names it may have
# there (empty: headers only). The device's own build names libraries
# lib<name>.z.so.
set(_taluvo_header_hilog hilog/log.h)
set(_taluvo_component_hilog hilog)
set(_taluvo_libs_hilog hilog.z hilog)
set(_taluvo_header_securec securec.h)
set(_taluvo_component_securec bounds_checking_function)
set(_taluvo_libs_securec sec_shared.z boundscheck)
set(_taluvo_header_display v1_0/cm_color_space.h)
set(_taluvo_component_display drivers_interface_display)
set(_taluvo_libs_display "")
set(_taluvo_header_buffer_handle buffer_handle.h)
set(_taluvo_component_buffer_handle graphic_surface)
set(_taluvo_libs_buffer_handle "")
set(_taluvo_header_gralloc gralloc_priv.h)
set(_taluvo_component_gralloc ${TALUVO_ALLOCATOR_COMPONENT})
set(_taluvo_libs_gralloc gralloc_priv.z gralloc_priv)

# Search options that leave out every prefix a user or an earlier install adds.
set(_taluvo_system_only NO_PACKAGE_ROOT_PATH NO_CMAKE_PATH NO_CMAKE_ENVIRONMENT_PATH NO_SYSTEM_ENVIRONMENT_PATH
    NO_CMAKE_INSTALL_PREFIX)

function(taluvo_import_platform_piece piece)
    set(component "${_taluvo_component_${piece}}")
    set(libs "${_taluvo_libs_${piece}}")
    set(found_var TALUVO_${piece}_FOUND)
    if(NOT TALUVO_PLATFORM_ROOT STREQUAL "")
        find_path(TALUVO_${piece}_INCLUDE_DIR "${_taluvo_header_${piece}}" PATHS "${TALUVO_PLATFORM_ROOT}"
            PATH_SUFFIXES ${component}/include include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    endif()
    find_path(TALUVO_${piece}_INCLUDE_DIR "${_taluvo_header_${piece}}" ${_taluvo_system_only})
    if(NOT TALUVO_${piece}_INCLUDE_DIR)
        set(${found_var} FALSE PARENT_SCOPE)
        return()
    endif()
    if(libs STREQUAL "")
        add_library(taluvo_platform_${piece} INTERFACE IMPORTED GLOBAL)
    else()
        if(NOT TALUVO_PLATFORM_ROOT STREQUAL "")
            find_library(TALUVO_${piece}_LIBRARY NAMES ${libs} PATHS "${TALUVO_PLATFORM_ROOT}"
                PATH_SUFFIXES lib64 lib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
        endif()
        find_library(TALUVO_${piece}_LIBRARY NAMES ${libs} ${_taluvo_system_only})
        if(NOT TALUVO_${piece}_LIBRARY)
            set(${found_var} FALSE PARENT_SCOPE)
            return()
        endif()
        add_library(taluvo_platform_${piece} SHARED IMPORTED GLOBAL)
        set_target_properties(taluvo_platform_${piece} PROPERTIES IMPORTED_LOCATION "${TALUVO_${piece}_LIBRARY}")
    endif()
    # Plain include directories (an imported target's are system ones by
    # default), as the device's tree passes the platform's headers: our
    # warnings meet them as the device build does. Only the log service's
    # come in as system headers where gcc compiles (TALUVO_PLATFORM_GCC_SYSTEM).
    set(system FALSE)
    if(piece IN_LIST TALUVO_PLATFORM_GCC_SYSTEM AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        set(system TRUE)
    endif()
    set_target_properties(taluvo_platform_${piece} PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES "${TALUVO_${piece}_INCLUDE_DIR}" SYSTEM ${system})
    add_library(taluvo::${piece} ALIAS taluvo_platform_${piece})
    set(${found_var} TRUE PARENT_SCOPE)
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
