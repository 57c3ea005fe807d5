# Hosts of other toolkits, each built where Debian's packages for it are
# installed (scripts/common.sh lists them), and the test that drives them
# under a private X server, one ctest test a host: a host that could not be
# built, or a missing X tool, shows as skipped with the reason.
# Not in the sanitizer builds: the hosts' toolkits are not built for them
# (their own allocations kept to the end show as leaks, and the LCL program
# cannot carry the runtime at all); the plain build runs them.
if(WIN32 OR PY_SANITIZE OR PY_TSAN OR PY_FUZZ)
  return()
endif()
find_package(PkgConfig REQUIRED)
pkg_check_modules(PY_XCB_TEST IMPORTED_TARGET xcb)
if(NOT PY_XCB_TEST_FOUND)
  return()
endif()
set(PY_TOOLKIT_ENV "PY_PLUGIN=$<TARGET_FILE:profityear>" "PY_OUT_DIR=${CMAKE_BINARY_DIR}/out")

pkg_check_modules(PY_GTK3 IMPORTED_TARGET gtk+-3.0 gtk+-x11-3.0 x11)
if(PY_GTK3_FOUND)
  add_executable(gtkhost hosts/gtkhost.c)
  target_link_libraries(gtkhost PRIVATE PkgConfig::PY_GTK3 ${CMAKE_DL_LIBS})
  list(APPEND PY_TOOLKIT_ENV "PY_GTKHOST=$<TARGET_FILE:gtkhost>")
else()
  list(APPEND PY_TOOLKIT_ENV "PY_GTKHOST_MISSING=GTK 3's development files (libgtk-3-dev) are not installed")
endif()

# Qt 5 beside our Qt 6, through pkg-config: its CMake packages would clash
# with Qt 6's names. Qt 5 wants position-independent code.
pkg_check_modules(PY_QT5 IMPORTED_TARGET Qt5Widgets)
if(PY_QT5_FOUND)
  add_executable(qt5host hosts/qt5host.cpp)
  target_link_libraries(qt5host PRIVATE PkgConfig::PY_QT5 ${CMAKE_DL_LIBS})
  set_target_properties(qt5host PROPERTIES AUTOMOC OFF)
  target_compile_options(qt5host PRIVATE -fPIC)
  list(APPEND PY_TOOLKIT_ENV "PY_QT5HOST=$<TARGET_FILE:qt5host>")
else()
  list(APPEND PY_TOOLKIT_ENV "PY_QT5HOST_MISSING=Qt 5's development files (qtbase5-dev) are not installed")
endif()

# The LCL program is compiled by fpc with the LCL's unit folders (the gtk2
# widgetset's, the LCL's own and LazUtils').
find_program(PY_FPC fpc)
file(GLOB PY_LCL_GTK2 "/usr/lib/lazarus/*/lcl/units/${CMAKE_SYSTEM_PROCESSOR}-linux/gtk2/interfaces.ppu")
if(PY_FPC AND PY_LCL_GTK2)
  list(GET PY_LCL_GTK2 -1 lcl_interfaces)
  get_filename_component(lcl_gtk2 ${lcl_interfaces} DIRECTORY)
  get_filename_component(lcl_units ${lcl_gtk2} DIRECTORY)
  get_filename_component(lazarus ${lcl_units} DIRECTORY)
  get_filename_component(lazarus ${lazarus} DIRECTORY)
  get_filename_component(lazarus ${lazarus} DIRECTORY)
  set(lazutils ${lazarus}/components/lazutils/lib/${CMAKE_SYSTEM_PROCESSOR}-linux)
  set(lcl_out ${CMAKE_BINARY_DIR}/bin/lclhost)
  set(lcl_work ${CMAKE_CURRENT_BINARY_DIR}/lclhost.units)
  set(lcl_werror)
  if(PY_WERROR)
    set(lcl_werror -Sew) # its warnings stop the build too
  endif()
  add_custom_command(OUTPUT ${lcl_out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${lcl_work}
    COMMAND ${PY_FPC} -MObjFPC -Scghi -O1 -vew ${lcl_werror} -dLCL -dLCLgtk2 -Fu${lcl_gtk2} -Fu${lcl_units} -Fu${lazutils}
      -FU${lcl_work} -o${lcl_out} ${CMAKE_CURRENT_SOURCE_DIR}/hosts/lclhost.lpr
    DEPENDS hosts/lclhost.lpr
    COMMENT "Compiling the LCL host with fpc" VERBATIM)
  add_custom_target(lclhost ALL DEPENDS ${lcl_out})
  list(APPEND PY_TOOLKIT_ENV "PY_LCLHOST=${lcl_out}")
elseif(NOT PY_FPC)
  list(APPEND PY_TOOLKIT_ENV "PY_LCLHOST_MISSING=the Free Pascal compiler (fpc) is not installed")
else()
  list(APPEND PY_TOOLKIT_ENV "PY_LCLHOST_MISSING=the LCL's gtk2 units (lcl-gtk2, lcl-units) are not installed")
endif()

add_executable(tst_toolkithosts tst_toolkithosts.cpp)
target_link_libraries(tst_toolkithosts PRIVATE Qt6::Test Qt6::Gui PkgConfig::PY_XCB_TEST)
add_dependencies(tst_toolkithosts profityear)
foreach(host gtk3 lcl-gtk2 qt5)
  add_test(NAME tst_toolkithosts_${host} COMMAND tst_toolkithosts modalOverHost:${host})
endforeach()
add_test(NAME tst_toolkithosts_nested COMMAND tst_toolkithosts callFromTimerInsideCall)
foreach(test gtk3 lcl-gtk2 qt5 nested)
  set_tests_properties(tst_toolkithosts_${test} PROPERTIES ENVIRONMENT "${PY_TEST_ENV};${PY_TOOLKIT_ENV}"
    TIMEOUT 300 SKIP_REGULAR_EXPRESSION "SKIP   : ")
endforeach()
