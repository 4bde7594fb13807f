# What a counter machine gets: the program, its manual page and the README, installed under the
# usual Debian paths, and a .deb made of them. Everything lives in one component, so the
# package never picks up what other parts of the tree might install.
include(GNUInstallDirs)

set(TAQUILLA_INSTALL_COMPONENT taquilla)

install(TARGETS taquilla
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    COMPONENT ${TAQUILLA_INSTALL_COMPONENT})
install(FILES ${PROJECT_SOURCE_DIR}/doc/taquilla.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT ${TAQUILLA_INSTALL_COMPONENT})
install(FILES ${PROJECT_SOURCE_DIR}/README.md
    DESTINATION ${CMAKE_INSTALL_DOCDIR}
    COMPONENT ${TAQUILLA_INSTALL_COMPONENT})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME taquilla)
set(CPACK_PACKAGE_CONTACT "Taquilla maintainers <taquilla@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ticket desk for the buses of one station")
# Lines of the extended description, kept short as dpkg shows them as they are.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "A single clerk at a text terminal sells and cancels seats on the five\n"
    "buses of a station, with student, teacher, child and Insen discounts and\n"
    "their quotas, and sees each bus as a coloured seat map, a seat list and a\n"
    "sales report. Each bus keeps its sales in a text file in the folder the\n"
    "desk is started in.")
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};${TAQUILLA_INSTALL_COMPONENT};/")
# The counter machine has no use for the debug information of a RelWithDebInfo build.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# Depends is worked out by dpkg-shlibdeps from the libraries the binary links (ncurses among them).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
