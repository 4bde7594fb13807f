# Formats the manual page as man does, for the default device and for a UTF-8 terminal, with
# every groff warning on; any word from groff fails, since man would show the same to a reader.
# Run as: cmake -DGROFF=... -DPAGE=... -P check_manual.cmake
if(NOT GROFF OR NOT EXISTS "${GROFF}")
    message(FATAL_ERROR "groff not found (Debian package groff-base)")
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
