# Formats a manual page as man does, for the default device and for a UTF-8 terminal, with every
# groff warning on, then through man itself with its warnings on, as lintian reads it; any word
# from either fails, since man would show the same to a reader.
# Run as: cmake -DGROFF=... -DMAN=... -DPAGE=... -P check_manual.cmake
if(NOT GROFF OR NOT EXISTS "${GROFF}")
    message(FATAL_ERROR "groff not found (Debian package groff-base)")
endif()
if(NOT MAN OR NOT EXISTS "${MAN}")
    message(FATAL_ERROR "man not found (Debian package man-db)")
endif()

foreach(device ps utf8)
    execute_process(
        COMMAND "${GROFF}" -man -ww -z -T${device} "${PAGE}"
        RESULT_VARIABLE status
        OUTPUT_VARIABLE complaints
        ERROR_VARIABLE complaints)
    if(NOT status EQUAL 0 OR NOT complaints STREQUAL "")
        message(FATAL_ERROR "groff -T${device} on ${PAGE} (status ${status}):\n${complaints}")
    endif()
endforeach()

execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env MANWIDTH=80
            "${MAN}" --warnings -E UTF-8 -l -Tutf8 -Z "${PAGE}"
    RESULT_VARIABLE status
    OUTPUT_QUIET
    ERROR_VARIABLE complaints)
if(NOT status EQUAL 0 OR NOT complaints STREQUAL "")
    message(FATAL_ERROR "man --warnings on ${PAGE} (status ${status}):\n${complaints}")
endif()
