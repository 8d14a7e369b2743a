# Run at install time, when the prefix is known: writes the pkg-config file
# with the run path to the library's folder, unless that folder is one of the
# system's own (/usr/lib, /lib64, /usr/lib/<multiarch>, ...), which the dynamic
# linker searches anyway and where distributions' checks reject a run path.
# /usr/local/lib keeps it: not every system's linker searches there.
#   TEMPLATE  the pkg-config file as configured, with @TALUVO_PC_LIBDIR_RPATH@
#   LIBDIR    the library folder, relative to the prefix (or absolute)
#   STAGING   a folder of the build tree for the file before it is installed
function(taluvo_install_pkg_config template libdir staging)
    # The install's prefix comes without a trailing slash: "" for /.
    set(libdir_path "${libdir}")
    if(NOT IS_ABSOLUTE "${libdir}")
        set(libdir_path "${CMAKE_INSTALL_PREFIX}/${libdir}")
    endif()
    cmake_path(NORMAL_PATH libdir_path)
    if(libdir_path MATCHES "^/(usr/)?lib(32|64|x32)?(/[^/]+-linux-[^/]+)?$")
        set(TALUVO_PC_LIBDIR_RPATH "")
    else()
        set(TALUVO_PC_LIBDIR_RPATH "-Wl,-rpath,\${libdir} ")
    endif()
    configure_file("${template}" "${staging}/taluvobase.pc" @ONLY)
    file(INSTALL "${staging}/taluvobase.pc" DESTINATION "${CMAKE_INSTALL_PREFIX}/${libdir}/pkgconfig")
    # file(INSTALL) lists the file in this function's copy of the manifest.
    set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()
