# Installs the desk's component with DESTDIR into a scratch folder, as a package build does, and
# checks the tree holds the program, its manual pages in English and Spanish and the README, and
# nothing else.
# Run as: cmake -DBUILD_DIR=... -DSTAGE_DIR=... -DVERSION=... -P check_install.cmake
foreach(variable BUILD_DIR STAGE_DIR VERSION)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "${variable} is not set")
    endif()
endforeach()

file(REMOVE_RECURSE "${STAGE_DIR}")
execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env "DESTDIR=${STAGE_DIR}"
            "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix /usr --component taquilla
    RESULT_VARIABLE status
    OUTPUT_VARIABLE log
    ERROR_VARIABLE log)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${status}):\n${log}")
endif()

file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${STAGE_DIR}" "${STAGE_DIR}/*")
list(SORT installed)
set(expected
    usr/bin/taquilla
    usr/share/doc/taquilla/README.md
    usr/share/man/es/man1/taquilla.1
    usr/share/man/man1/taquilla.1)
if(NOT installed STREQUAL expected)
    message(FATAL_ERROR "installed tree:\n  ${installed}\nexpected:\n  ${expected}")
endif()

# The installed copy must run on its own, away from the build tree.
execute_process(
    COMMAND "${STAGE_DIR}/usr/bin/taquilla" --version
    WORKING_DIRECTORY "${STAGE_DIR}"
    RESULT_VARIABLE status
    OUTPUT_VARIABLE answer
    ERROR_VARIABLE complaint)
if(NOT status EQUAL 0 OR NOT answer STREQUAL "taquilla ${VERSION}\n" OR NOT complaint STREQUAL "")
    message(FATAL_ERROR "installed taquilla --version gave status ${status}, "
                        "output '${answer}', errors '${complaint}'")
endif()

file(REMOVE_RECURSE "${STAGE_DIR}")
