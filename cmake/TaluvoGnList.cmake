# Lists shared with the device tree's GN build (src/taluvobase.gni).

# taluvo_read_gn_list(<gni file> <list name> <variable>)
# Reads the quoted entries of the GN list <list name> = [ ... ].
function(taluvo_read_gn_list gni_file name out_var)
    file(READ "${gni_file}" content)
    string(REGEX MATCH "\n${name} = \\[[^]]*\\]" block "${content}")
    if(block STREQUAL "")
        message(FATAL_ERROR "${gni_file} has no list ${name}")
    endif()
    string(REGEX MATCHALL "\"[^\"]*\"" items "${block}")
    list(TRANSFORM items REPLACE "\"" "")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${gni_file}")
    set(${out_var} "${items}" PARENT_SCOPE)
endfunction()

# taluvo_check_source_list(<target> <listed sources> <source dir>)
# The target is given the listed sources (absolute paths); this fails the
# configuration when it has others (added by a target_sources of their own),
# or when a .cpp file under the source directory is not listed: a file that
# one build compiles and the other does not must not get through.
function(taluvo_check_source_list target listed source_dir)
    get_target_property(sources ${target} SOURCES)
    get_target_property(target_dir ${target} SOURCE_DIR)
    set(built "")
    foreach(source IN LISTS sources)
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${target_dir}" NORMALIZE)
        list(APPEND built "${source}")
    endforeach()
    list(FILTER built INCLUDE REGEX "\\.cpp$")
    file(GLOB_RECURSE present CONFIGURE_DEPENDS "${source_dir}/*.cpp")
    foreach(kind built present)
        set(extra "${${kind}}")
        list(REMOVE_ITEM extra ${listed})
        if(extra)
            message(FATAL_ERROR "${kind} but missing from ${source_dir}/taluvobase.gni: ${extra}")
        endif()
    endforeach()
endfunction()
