# Installation: headers, the library, the stand-ins it links on this build, a
# CMake package (find_package(taluvobase) -> taluvobase::taluvobase) and a
# pkg-config file.
include(CMakePackageConfigHelpers)

install(TARGETS taluvobase EXPORT taluvobaseTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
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

configure_file(${PROJECT_SOURCE_DIR}/cmake/taluvobase.pc.in ${PROJECT_BINARY_DIR}/taluvobase.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/taluvobase.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
