py_add_qtest(tst_dialog SOURCES tst_dialog.cpp LIBS py_entry py_big5check ${CMAKE_DL_LIBS})
target_compile_definitions(tst_dialog PRIVATE PY_SQL_FIXTURES="${PY_SQL_FIXTURES}")
add_dependencies(tst_dialog dbexpint)
