# Installation: headers, the library, the stand-ins it links on this build (in
# a directory of their own, see TaluvoPlatform.cmake), a CMake package
# (find_package(taluvobase) -> taluvobase::taluvobase) and a pkg-config file.
include(CMakePackageConfigHelpers)

install(TARGETS taluvobase EXPORT taluvobaseTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${TALUVO_INSTALL_INCLUDEDIR} ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ DESTINATION ${TALUVO_INSTALL_INCLUDEDIR}
    FILES_MATCHING PATTERN "*.h")

install(EXPORT taluvobaseTargets NAMESPACE taluvobase::
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/taluvobase)
# Platform pieces found in a device sysroot are imported targets of this build
# only: the installed package makes them again for its consumers.
set(TALUVO_CONFIG_PLATFORM_TARGETS "")
foreach(piece IN LISTS TALUVO_PLATFORM_PIECES)
    if(TARGET taluvo_platform_${piece})
        string(APPEND TALUVO_CONFIG_PLATFORM_TARGETS
            "if(NOT TARGET taluvo_platform_${piece})\n"
            "    add_library(taluvo_platform_${piece} INTERFACE IMPORTED)\n"
            "    set_target_properties(taluvo_platform_${piece} PROPERTIES\n"
            "        INTERFACE_INCLUDE_DIRECTORIES \"${TALUVO_${piece}_INCLUDE_DIR}\"\n"
            "        INTERFACE_LINK_LIBRARIES \"${TALUVO_${piece}_LIBRARY}\")\n"
            "endif()\n")
    endif()
endforeach()

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/taluvobaseConfig.cmake.in
    ${PROJECT_BINARY_DIR}/taluvobaseConfig.cmake
    INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/taluvobase)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/taluvobaseConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/taluvobaseConfig.cmake ${PROJECT_BINARY_DIR}/taluvobaseConfigVersion.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/taluvobase)

# pkg-config: the prefix is found from the .pc file's own place, so an install
# moved or made with --prefix works as it is, and the link records where the
# library is, so that the program starts as it is (but for an install into the
# system's own folders, see TaluvoPkgConfigInstall.cmake). Users of the public
# headers need the log service's library and the headers of hilog, the display
# types and the buffer handle: from the stand-ins' directory, or where the real
# pieces were found; the log service's as system headers, whose os_log format
# kind gcc warns at (TALUVO_PLATFORM_GCC_SYSTEM). The language standard is the
# consumer's own (C++17 or later): a -std here would lower a C++20 consumer.
file(RELATIVE_PATH TALUVO_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" TALUVO_PC_TO_PREFIX "${TALUVO_PC_TO_PREFIX}")
if(TARGET taluvo_hilog)
    set(TALUVO_PC_PLATFORM_CFLAGS "-isystem \${standindir}/include")
    set(TALUVO_PC_PLATFORM_LIBS "-L\${standindir}/lib -Wl,-rpath,\${standindir}/lib -lhilog")
else()
    set(include_dirs "")
    foreach(piece hilog display buffer_handle)
        if(piece IN_LIST TALUVO_PLATFORM_GCC_SYSTEM)
            list(APPEND include_dirs "-isystem ${TALUVO_${piece}_INCLUDE_DIR}")
        else()
            list(APPEND include_dirs "-I${TALUVO_${piece}_INCLUDE_DIR}")
        endif()
    endforeach()
    list(REMOVE_DUPLICATES include_dirs)
    list(JOIN include_dirs " " TALUVO_PC_PLATFORM_CFLAGS)
    set(TALUVO_PC_PLATFORM_LIBS "${TALUVO_hilog_LIBRARY}")
endif()
# The run path to the library's folder waits for the install's prefix.
set(TALUVO_PC_LIBDIR_RPATH "@TALUVO_PC_LIBDIR_RPATH@")
configure_file(${PROJECT_SOURCE_DIR}/cmake/taluvobase.pc.in ${PROJECT_BINARY_DIR}/taluvobase.pc.in @ONLY)
install(CODE "include(\"${PROJECT_SOURCE_DIR}/cmake/TaluvoPkgConfigInstall.cmake\")
taluvo_install_pkg_config(\"${PROJECT_BINARY_DIR}/taluvobase.pc.in\" \"${CMAKE_INSTALL_LIBDIR}\"
    \"${PROJECT_BINARY_DIR}/pkgconfig-install\")")
