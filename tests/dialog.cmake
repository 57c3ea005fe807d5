py_add_qtest(tst_dialog SOURCES tst_dialog.cpp LIBS py::entry py::dialogfixture py::grid py::chart py::dataset py::big5check
  py::sqlfixture ${CMAKE_DL_LIBS})
add_dependencies(tst_dialog dbexpint stubdriver)
set_property(TEST tst_dialog APPEND PROPERTY ENVIRONMENT "STUB_DRIVER=${PY_TEST_PATH_PREFIX}$<TARGET_FILE:stubdriver>")
