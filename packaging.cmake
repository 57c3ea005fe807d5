# Installed files besides the programs, and the Debian package made from the
# same install rules (cpack -G DEB in a build configured with
# -DCMAKE_INSTALL_PREFIX=/usr; scripts/test does that).
set(PY_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/profityear)
install(FILES examples/dbxconnections.ini examples/dbxdrivers.ini DESTINATION ${PY_INSTALL_DOCDIR}/examples)
install(FILES README.md LICENSE THIRD-PARTY.md DESTINATION ${PY_INSTALL_DOCDIR})
# Where Debian looks for a package's licence.
install(FILES LICENSE DESTINATION ${PY_INSTALL_DOCDIR} RENAME copyright)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME profityear)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The ProfitYear developers")
set(CPACK_PACKAGE_CONTACT "The ProfitYear developers <profityear@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "yearly profit-and-loss chart plug-in for Firebird accounting books")
set(CPACK_PACKAGE_DESCRIPTION "A plug-in library for accounting applications whose books live in a
Firebird/InterBase database: ShowDlg shows a dialog that queries the twelve
monthly profit-or-loss results of a year and draws them as a bar chart.
Includes the InterBase driver library, the C header for host authors, a demo
host program and example connection files.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# Qt, the C++ runtime and the Firebird client come from the programs' links
# (the driver opens the client at run time, makedemodb links it); the fonts
# are the skin's Chinese and Latin faces; the embedded engine, for database
# files opened without a server, is a recommendation.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-arphic-uming, fonts-arphic-bsmi00lp, fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "firebird3.0-server-core")
include(CPack)
