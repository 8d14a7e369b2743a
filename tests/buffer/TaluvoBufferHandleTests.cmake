# Codec buffer handle tests. Each program chooses its variant of the test common
# library (tests/fixtures/common_lib) through its own library search path; the
# name the library opens is always libtaluvocommon.so. The programs ask the
# loader themselves and watch what the library asks of it (LoaderCalls.cpp),
# hence the loader library.
if(TALUVO_SANITIZE STREQUAL "cfi")
    foreach(program IN ITEMS TaluvoBufferHandleTest TaluvoBufferMissingCommonLibTest TaluvoBufferNoDestroyTest
            TaluvoBufferNoCommonFuncsTest TaluvoBufferNullCreateTest)
        foreach(variant IN ITEMS "" KeptLibrary)
            taluvo_test_unavailable(${program}${variant}
                "it interposes dlopen and dlsym, which the cross-DSO CFI runtime wraps itself")
        endforeach()
    endforeach()
    # Over a common library built with the same checks, its entries declared
    # as the adapter declares them and the C way: the calls into it go through.
    foreach(row IN ITEMS "TaluvoBufferCrossDsoCfiTest|full" "TaluvoBufferCrossDsoCfiCDeclaredTest|c_declared")
        string(REPLACE "|" ";" row "${row}")
        list(GET row 0 name)
        list(GET row 1 variant)
        taluvo_add_test(${name} SOURCES TaluvoBufferCrossDsoCfiTest.cpp TEST_PREFIX "${name}."
            ENVIRONMENT "LD_LIBRARY_PATH=${TALUVO_TEST_COMMON_LIB_DIR}/${variant}")
        target_link_libraries(${name} PRIVATE ${CMAKE_DL_LIBS})
        target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/fixtures/common_lib)
        add_dependencies(${name} taluvo_test_common_${variant})
    endforeach()
    return()
endif()
# The watching dlsym must pass its calls on as a tail call: optimised, and not
# instrumented by the sanitizers.
set_source_files_properties(LoaderCalls.cpp PROPERTIES COMPILE_OPTIONS "-O2;-fno-sanitize=all")
function(taluvo_add_common_lib_test name variant)
    taluvo_add_test(${name} ${ARGN} ENVIRONMENT "LD_LIBRARY_PATH=${TALUVO_TEST_COMMON_LIB_DIR}/${variant}")
    target_sources(${name} PRIVATE LoaderCalls.cpp)
    target_link_libraries(${name} PRIVATE ${CMAKE_DL_LIBS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/fixtures/common_lib)
    if(TARGET taluvo_test_common_${variant})
        add_dependencies(${name} taluvo_test_common_${variant})
    endif()
endfunction()

taluvo_add_common_lib_test(TaluvoBufferHandleTest full SOURCES TaluvoBufferHandleTest.cpp LIBS taluvo_alloc_hooks)
# The same tests where dlclose keeps every library loaded, as musl's (the
# device's C library) does: no handle may need the common library unloaded and
# loaded afresh.
taluvo_add_common_lib_test(TaluvoBufferHandleKeptLibraryTest full
    SOURCES TaluvoBufferHandleTest.cpp LIBS taluvo_alloc_hooks TEST_PREFIX "KeptLibrary.")
target_compile_definitions(TaluvoBufferHandleKeptLibraryTest PRIVATE TALUVO_TEST_DLCLOSE_KEEPS_LIBRARIES)

# Program, failing variant ("missing" is an empty directory), the line Init
# logs, how many entry names the adapter asks for.
foreach(row IN ITEMS
        "TaluvoBufferMissingCommonLibTest|missing|failed to get buffer adapter|0"
        "TaluvoBufferNoDestroyTest|no_destroy|failed to get buffer adapter|2"
        "TaluvoBufferNoCommonFuncsTest|no_common_funcs|failed to get buffer adapter|4"
        "TaluvoBufferNullCreateTest|null_create|allocate taluvo buffer failed|4")
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 name)
    list(GET row 1 variant)
    list(GET row 2 failure)
    list(GET row 3 lookups)
    foreach(program IN ITEMS ${name} ${name}KeptLibrary)
        taluvo_add_common_lib_test(${program} ${variant} SOURCES TaluvoBufferCommonLibFailureTest.cpp
            TEST_PREFIX "${program}.")
        target_compile_definitions(${program} PRIVATE "TALUVO_EXPECTED_FAILURE=\"${failure}\""
            TALUVO_EXPECTED_LOOKUPS=${lookups})
    endforeach()
    target_compile_definitions(${name}KeptLibrary PRIVATE TALUVO_TEST_DLCLOSE_KEEPS_LIBRARIES)
endforeach()
