# taluvo_read_source_list(<gni file> <variable>)
# Reads the quoted entries of a GN source list (one "path", a line, as gn
# format writes them) as absolute paths beside the file.
function(taluvo_read_source_list gni_file out_var)
    get_filename_component(base "${gni_file}" DIRECTORY)
    file(STRINGS "${gni_file}" lines REGEX "^[ ]+\"[^\"]+\",?$")
    set(sources "")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ ]+\"([^\"]+)\",?$" "\\1" path "${line}")
        list(APPEND sources "${base}/${path}")
    endforeach()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${gni_file}")
    set(${out_var} "${sources}" PARENT_SCOPE)
endfunction()

# taluvo_check_source_list(<target> <listed sources> <source dir>)
# The target is given the listed sources; this fails the configuration when it
# has others (added by a target_sources of their own), or when a .cpp file
# under the source directory is not listed: a file that one build compiles and
# the other does not must not get through.
function(taluvo_check_source_list target listed source_dir)
    get_target_property(built ${target} SOURCES)
    list(FILTER built INCLUDE REGEX "\\.cpp$")
    file(GLOB_RECURSE present CONFIGURE_DEPENDS "${source_dir}/*.cpp")
    foreach(kind built present)
        set(extra "${${kind}}")
        list(REMOVE_ITEM extra ${listed})
        if(extra)
            message(FATAL_ERROR "${kind} but missing from ${source_dir}/sources.gni: ${extra}")
        endif()
    endforeach()
endfunction()
