# Installed files besides the programs, and the Debian package made from the
# same install rules (cpack -G DEB in a build configured with
# -DCMAKE_INSTALL_PREFIX=/usr; scripts/check-package does that, with
# Debian's hardening flags).
set(PY_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/profityear)

# Who answers for the package: set it to your own address for packages you
# ship. Debian's usual DEBFULLNAME and DEBEMAIL give the first value.
if(DEFINED ENV{DEBEMAIL} AND NOT "$ENV{DEBEMAIL}" STREQUAL "")
  set(py_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  string(STRIP "${py_maintainer}" py_maintainer)
else()
  set(py_maintainer "The ProfitYear developers <profityear@example.org>")
endif()
set(PY_PACKAGE_MAINTAINER "${py_maintainer}" CACHE STRING "The Debian package's maintainer, as \"Name <address>\"")

install(FILES examples/dbxconnections.ini examples/dbxdrivers.ini DESTINATION ${PY_INSTALL_DOCDIR}/examples)
# The licence is in copyright, in Debian's machine-readable form.
install(FILES README.md THIRD-PARTY.md packaging/copyright DESTINATION ${PY_INSTALL_DOCDIR})

# The changelog's newest entry is this version's: a new version needs its
# entry first.
file(STRINGS packaging/changelog.in py_changelog_top LIMIT_COUNT 1)
if(NOT py_changelog_top MATCHES "^profityear \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog.in starts with '${py_changelog_top}': "
                      "add an entry for version ${PROJECT_VERSION} at its top")
endif()
# Debian's documentation is compressed, reproducibly (no name, no time).
set(py_pack ${PROJECT_BINARY_DIR}/packaging)
configure_file(packaging/changelog.in ${py_pack}/changelog @ONLY)
configure_file(packaging/profityear-demohost.1 ${py_pack}/profityear-demohost.1 @ONLY)
configure_file(packaging/profityear-makedemodb.1 ${py_pack}/profityear-makedemodb.1 @ONLY)
configure_file(packaging/ShowDlg.3 ${py_pack}/ShowDlg.3 @ONLY)
set(py_compressed)
foreach(py_doc changelog profityear-demohost.1 profityear-makedemodb.1 ShowDlg.3)
  add_custom_command(OUTPUT ${py_pack}/${py_doc}.gz
    COMMAND gzip -9nc ${py_pack}/${py_doc} > ${py_pack}/${py_doc}.gz
    DEPENDS ${py_pack}/${py_doc} VERBATIM)
  list(APPEND py_compressed ${py_pack}/${py_doc}.gz)
endforeach()
add_custom_target(py_packaging_docs ALL DEPENDS ${py_compressed})
install(FILES ${py_pack}/changelog.gz DESTINATION ${PY_INSTALL_DOCDIR})
install(FILES ${py_pack}/profityear-demohost.1.gz ${py_pack}/profityear-makedemodb.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${py_pack}/ShowDlg.3.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)

# For host authors: pkg-config's file and CMake's package configuration,
# each naming the header's folder and the plug-in's full path.
configure_file(packaging/profityear.pc.in ${py_pack}/profityear.pc @ONLY)
install(FILES ${py_pack}/profityear.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
include(CMakePackageConfigHelpers)
set(py_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/profityear)
configure_package_config_file(packaging/profityear-config.cmake.in ${py_pack}/profityear-config.cmake
  INSTALL_DESTINATION ${py_cmake_dir} PATH_VARS CMAKE_INSTALL_INCLUDEDIR PY_INSTALL_PKGLIBDIR)
write_basic_package_version_file(${py_pack}/profityear-config-version.cmake COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${py_pack}/profityear-config.cmake ${py_pack}/profityear-config-version.cmake DESTINATION ${py_cmake_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME profityear)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The ProfitYear developers")
set(CPACK_PACKAGE_CONTACT "${PY_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PY_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "yearly profit-and-loss chart plug-in for Firebird accounting books")
set(CPACK_PACKAGE_DESCRIPTION "A plug-in library for accounting applications whose books live in a
Firebird/InterBase database: ShowDlg shows a dialog that queries the twelve
monthly profit-or-loss results of a year and draws them as a bar chart.
Includes the InterBase driver library, the C header for host authors, a demo
host program, a demo database maker and example connection files.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_PY_STRIP "${CMAKE_STRIP}")
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/prebuild.cmake)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# Qt, the C++ runtime and the Firebird client come from the programs' links
# (the driver opens the client at run time, makedemodb links it); the fonts
# are the skin's Chinese and Latin faces; the embedded engine opens database
# files without a server: the demo database is one, and without the engine
# the client takes a file path for a server on localhost.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-arphic-uming, fonts-arphic-bsmi00lp, fonts-liberation, firebird3.0-server-core")
# Qt's Traditional Chinese texts for its own dialogs (qtbase_zh_TW.qm in Qt's
# translations folder), read at run time; without them they are English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
include(CPack)
