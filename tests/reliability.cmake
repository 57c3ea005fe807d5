# Faults, bad input and safe loading: the dialog and the connection layer
# against real Firebird databases, embedded and over a private server.
py_add_qtest(tst_rel_faults SOURCES tst_rel_faults.cpp fbserver.h LIBS py_entry ${CMAKE_DL_LIBS} SERIAL)
py_add_qtest(tst_rel_input SOURCES tst_rel_input.cpp LIBS py_entry ${CMAKE_DL_LIBS})
foreach(t tst_rel_faults tst_rel_input)
  target_compile_definitions(${t} PRIVATE PY_SQL_FIXTURES="${PY_SQL_FIXTURES}")
  add_dependencies(${t} dbexpint)
endforeach()
