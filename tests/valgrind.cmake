# Memory checks under valgrind (not with the sanitizers, which it cannot run under).
if(NOT PY_SANITIZE AND NOT valgrind_showdlg IN_LIST PY_EXCLUDED_TESTS)
  add_test(NAME valgrind_showdlg COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/valgrind_showdlg.sh $<TARGET_FILE_DIR:demohost>)
  set_tests_properties(valgrind_showdlg PROPERTIES TIMEOUT 600 ENVIRONMENT "${PY_TEST_ENV}")
endif()
