py_add_qtest(tst_dialog SOURCES tst_dialog.cpp LIBS py::entry py::big5check  py::sqlfixture ${CMAKE_DL_LIBS})
add_dependencies(tst_dialog dbexpint)
