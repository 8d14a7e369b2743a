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
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/taluvobaseConfig.cmake.in
    ${PROJECT_BINARY_DIR}/taluvobaseConfig.cmake
    INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/taluvobase)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/taluvobaseConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/taluvobaseConfig.cmake ${PROJECT_BINARY_DIR}/taluvobaseConfigVersion.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/taluvobase)

configure_file(${PROJECT_SOURCE_DIR}/cmake/taluvobase.pc.in ${PROJECT_BINARY_DIR}/taluvobase.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/taluvobase.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
