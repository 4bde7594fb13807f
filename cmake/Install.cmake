# What a counter machine gets: the program, its manual pages in English and in Spanish, and the
# README, under the usual Debian paths. Everything lives in one component, so an install never
# picks up what other parts of the tree might install; debian/ packages this tree.
include(GNUInstallDirs)

set(TAQUILLA_INSTALL_COMPONENT taquilla)

install(TARGETS taquilla
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    COMPONENT ${TAQUILLA_INSTALL_COMPONENT})
install(FILES ${PROJECT_SOURCE_DIR}/doc/taquilla.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT ${TAQUILLA_INSTALL_COMPONENT})
install(FILES ${PROJECT_SOURCE_DIR}/doc/taquilla.es.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/es/man1
    RENAME taquilla.1
    COMPONENT ${TAQUILLA_INSTALL_COMPONENT})
install(FILES ${PROJECT_SOURCE_DIR}/README.md
    DESTINATION ${CMAKE_INSTALL_DOCDIR}
    COMPONENT ${TAQUILLA_INSTALL_COMPONENT})
