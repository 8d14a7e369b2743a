# taluvo_install_run_path(<target> <destination> RUN_PATH <entry>... LOADS <target>...)
# Gives an installed program or library its install run path (RUN_PATH,
# entries such as $ORIGIN/../lib) in the build tree as well, followed there by
# the folders of the LOADS targets' files, from which it loads them in the
# build tree; the install then cuts those folders off again. CMake's own way,
# editing the build tree's run path at install, pads that run path with an
# empty entry, which the dynamic loader reads as the current folder.
# destination is the folder below the install prefix that the target's
# install rule puts it in.
function(taluvo_install_run_path target destination)
    cmake_parse_arguments(ARG "" "" "RUN_PATH;LOADS" ${ARGN})
    set(build_dirs "")
    foreach(loaded IN LISTS ARG_LOADS)
        list(APPEND build_dirs "$<TARGET_FILE_DIR:${loaded}>")
    endforeach()
    set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON
        INSTALL_RPATH "${ARG_RUN_PATH};${build_dirs}")
    list(JOIN ARG_RUN_PATH ":" installed)
    list(JOIN build_dirs ":" built)
    string(REPLACE "$ORIGIN" "\\$ORIGIN" installed "${installed}")
    # After every install rule of the project, the target's among them. The
    # deferred call reads no variables of this scope, so its text is complete.
    set(code "file(RPATH_CHANGE FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>\"
    OLD_RPATH \"${installed}:${built}\" NEW_RPATH \"${installed}\")")
    cmake_language(EVAL CODE
        "cmake_language(DEFER DIRECTORY [==[${PROJECT_SOURCE_DIR}]==] CALL install CODE [==[${code}]==])")
endfunction()
