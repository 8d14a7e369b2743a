# Codec buffer handle tests. Each program chooses its variant of the test common
# library (tests/fixtures/common_lib) through its own library search path; the
# name the library opens is always libtaluvocommon.so. The programs ask the
# loader themselves, hence the loader library.
function(taluvo_add_common_lib_test name variant)
    taluvo_add_test(${name} ${ARGN} ENVIRONMENT "LD_LIBRARY_PATH=${TALUVO_TEST_COMMON_LIB_DIR}/${variant}")
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/fixtures/common_lib)
    if(TARGET taluvo_test_common_${variant})
        add_dependencies(${name} taluvo_test_common_${variant})
    endif()
endfunction()

taluvo_add_common_lib_test(TaluvoBufferHandleTest full
    SOURCES TaluvoBufferHandleTest.cpp LIBS taluvo_alloc_hooks ${CMAKE_DL_LIBS})

# Program, failing variant ("missing" is an empty directory), the line Init logs.
foreach(row IN ITEMS
        "TaluvoBufferMissingCommonLibTest|missing|failed to get buffer adapter"
        "TaluvoBufferNoCommonFuncsTest|no_common_funcs|failed to get buffer adapter"
        "TaluvoBufferNullCreateTest|null_create|allocate taluvo buffer failed")
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 name)
    list(GET row 1 variant)
    list(GET row 2 failure)
    taluvo_add_common_lib_test(${name} ${variant} SOURCES TaluvoBufferCommonLibFailureTest.cpp LIBS ${CMAKE_DL_LIBS})
    target_compile_definitions(${name} PRIVATE "TALUVO_EXPECTED_FAILURE=\"${failure}\"")
endforeach()
