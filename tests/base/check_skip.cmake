# Runs one base test where no server programs can be found: it must skip, saying why, and fail
# when CI is set, since CI runs every base test.
#   cmake -DTESTS=<base_tests> -P check_skip.cmake
foreach(ci IN ITEMS "" "1")
    if(ci STREQUAL "")
        set(environment --unset=CI)
    else()
        set(environment CI=1)
    endif()
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -E env ${environment} TAQUILLA_PG_BIN=/nonexistent
                "${TESTS}" --gtest_filter=SchemaTest.NewerVersionIsRefusedAndLeftAsItIs
        RESULT_VARIABLE status
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    if(ci STREQUAL "")
        if(NOT status EQUAL 0 OR NOT output MATCHES "SKIPPED" OR NOT output MATCHES "install postgresql")
            message(FATAL_ERROR "without the server programs the test did not skip saying why "
                                "(status ${status}):\n${output}")
        endif()
    elseif(status EQUAL 0 OR NOT output MATCHES "CI runs every base test")
        message(FATAL_ERROR "under CI a base test without a server did not fail "
                            "(status ${status}):\n${output}")
    endif()
endforeach()
