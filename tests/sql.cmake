# tests of this area: the definition files, the connection and its failures,
# the account-class totals query, and a Firebird server going away.
set(PY_SQL_FIXTURES ${CMAKE_CURRENT_SOURCE_DIR}/fixtures)

py_add_qtest(tst_sql_ini SOURCES tst_sql_ini.cpp LIBS pf_sql)

foreach(t tst_sql_connect tst_sql_query tst_sql_server)
  if(t STREQUAL tst_sql_server)
    py_add_qtest(${t} SOURCES ${t}.cpp sqlfixture.h LIBS py_data ${CMAKE_DL_LIBS} SERIAL)
  else()
    py_add_qtest(${t} SOURCES ${t}.cpp sqlfixture.h LIBS py_data ${CMAKE_DL_LIBS})
  endif()
  target_compile_definitions(${t} PRIVATE PY_SQL_FIXTURES="${PY_SQL_FIXTURES}")
  # The driver is found beside the test program, as beside the plug-in.
  add_dependencies(${t} dbexpint)
endforeach()
