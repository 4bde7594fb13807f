# Fails when a source outside console/ includes a curses header: curses stays inside one layer.
#   cmake -DSOURCE_DIR=<the tree> -P check_curses_includes.cmake
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
    ${SOURCE_DIR}/app/*.cpp ${SOURCE_DIR}/app/*.h
    ${SOURCE_DIR}/desk/*.cpp ${SOURCE_DIR}/desk/*.h
    ${SOURCE_DIR}/office/*.cpp ${SOURCE_DIR}/office/*.h
    ${SOURCE_DIR}/store/*.cpp ${SOURCE_DIR}/store/*.h
    ${SOURCE_DIR}/encoding/*.cpp ${SOURCE_DIR}/encoding/*.h
    ${SOURCE_DIR}/bus/*.cpp ${SOURCE_DIR}/bus/*.h
    ${SOURCE_DIR}/tests/*.cpp ${SOURCE_DIR}/tests/*.h
    ${SOURCE_DIR}/bench/*.cpp ${SOURCE_DIR}/bench/*.h
    ${SOURCE_DIR}/fuzz/*.cpp ${SOURCE_DIR}/fuzz/*.h)
set(offenders "")
foreach(source IN LISTS sources)
    file(STRINGS ${SOURCE_DIR}/${source} includes
        REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]((ncursesw?/)?(n?curses|term|termcap|panel|menu|form|unctrl)\\.h)[>\"]")
    if(includes)
        list(APPEND offenders "${source}: ${includes}")
    endif()
endforeach()
if(offenders)
    list(JOIN offenders "\n  " listed)
    message(FATAL_ERROR "curses is included outside console/:\n  ${listed}")
endif()
