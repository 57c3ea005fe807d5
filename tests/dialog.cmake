py_add_qtest(tst_dialog SOURCES tst_dialog.cpp LIBS py::entry py::dialogfixture py::grid py::chart py::dataset py::big5check
  py::sqlfixture ${CMAKE_DL_LIBS})
add_dependencies(tst_dialog dbexpint stubdriver)
set_property(TEST tst_dialog APPEND PROPERTY ENVIRONMENT "STUB_DRIVER=${PY_TEST_PATH_PREFIX}$<TARGET_FILE:stubdriver>")
# Qt's Traditional Chinese translation as Debian's qt6-translations-l10n
# installs it on the build machine (the Windows deployment carries a copy):
# what Qt's dialogs are expected to say.
find_file(PY_QTBASE_ZH_TW_QM qtbase_zh_TW.qm
  PATHS "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_TRANSLATIONS}" "${QT_HOST_PATH}/share/qt6/translations"
        /usr/share/qt6/translations
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT PY_QTBASE_ZH_TW_QM)
  message(FATAL_ERROR "Qt's Traditional Chinese translation qtbase_zh_TW.qm is missing: install qt6-translations-l10n")
endif()
target_compile_definitions(tst_dialog PRIVATE PY_QTBASE_ZH_TW="${PY_TEST_PATH_PREFIX}${PY_QTBASE_ZH_TW_QM}")
# The same without the translation: the program's own qt.conf (a resource,
# read before any other) names an empty translations folder and Debian's
# Qt for the rest. Linux only: on Windows the plug-in reads the file beside
# its own module, here the test program, whose folder has it.
if(NOT WIN32)
  set(py_notexts ${CMAKE_CURRENT_BINARY_DIR}/notexts)
  file(MAKE_DIRECTORY ${py_notexts}/translations)
  file(CONFIGURE OUTPUT ${py_notexts}/qt.conf CONTENT "[Paths]
Prefix=${QT6_INSTALL_PREFIX}
Plugins=${QT6_INSTALL_PLUGINS}
Translations=${py_notexts}/translations
")
  file(CONFIGURE OUTPUT ${py_notexts}/qtconf.qrc
    CONTENT "<RCC><qresource prefix=\"/qt/etc\"><file>qt.conf</file></qresource></RCC>\n")
  py_add_qtest(tst_dialog_notexts SOURCES tst_dialog_notexts.cpp ${py_notexts}/qtconf.qrc
    LIBS py::entry py::dialogfixture)
endif()
# The dialog through an AT-SPI client: on a private X server and session bus
# (xvfb-run, dbus-run-session), with the accessibility bus they start.
if(NOT WIN32)
  py_add_qtest(tst_a11y SOURCES tst_a11y.cpp LIBS py::dialogfixture py::sqlfixture py::grid py::chart)
  if(TARGET tst_a11y)
    target_compile_definitions(tst_a11y PRIVATE PY_ATSPI_WALK="${CMAKE_CURRENT_SOURCE_DIR}/a11y/atspi_walk.py")
    set_tests_properties(tst_a11y PROPERTIES RUN_SERIAL TRUE)
    add_test(NAME tst_a11y_atspi COMMAND dbus-run-session -- sh ${CMAKE_CURRENT_SOURCE_DIR}/a11y/session.sh
      xvfb-run -a -s "-screen 0 1024x768x24" $<TARGET_FILE:tst_a11y> screenReaderFindsEveryControl)
    get_test_property(tst_a11y ENVIRONMENT a11y_env)
    set_tests_properties(tst_a11y_atspi PROPERTIES ENVIRONMENT "${a11y_env};QT_QPA_PLATFORM=xcb" TIMEOUT 120)
  endif()
endif()
