# Lists the tests of the build tree as ctest knows them and fails on any that carries no label.
# Run as: cmake -DCTEST=... -DBUILD_DIR=... -P check_labels.cmake
execute_process(
    COMMAND "${CTEST}" --test-dir "${BUILD_DIR}" --show-only=json-v1
    RESULT_VARIABLE status
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE complaints)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "ctest --show-only failed (${status}):\n${complaints}")
endif()

string(JSON count LENGTH "${listing}" tests)
if(count EQUAL 0)
    message(FATAL_ERROR "ctest lists no tests in ${BUILD_DIR}")
endif()
set(unlabelled)
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
    string(JSON name GET "${listing}" tests ${index} name)
    set(labelled FALSE)
    string(JSON properties ERROR_VARIABLE none GET "${listing}" tests ${index} properties)
    if(NOT none)
        string(JSON propertyCount LENGTH "${properties}")
        math(EXPR lastProperty "${propertyCount} - 1")
        foreach(property RANGE ${lastProperty})
            string(JSON propertyName GET "${properties}" ${property} name)
            if(propertyName STREQUAL "LABELS")
                set(labelled TRUE)
            endif()
        endforeach()
    endif()
    if(NOT labelled)
        list(APPEND unlabelled "${name}")
    endif()
endforeach()
if(unlabelled)
    list(JOIN unlabelled "\n  " shown)
    message(FATAL_ERROR "tests without a label:\n  ${shown}")
endif()
