py_add_qtest(tst_entry SOURCES tst_entry.cpp LIBS py::entry)
py_add_qtest(tst_plugin SOURCES tst_plugin.cpp LIBS Qt6::Widgets ${CMAKE_DL_LIBS}
  ENV "PY_BIN_DIR=$<TARGET_FILE_DIR:profityear>")

# A host written in plain C, and a preloaded helper that closes the dialog
# once Qt's event loop runs (the library carries no test hook).
if(TARGET tst_plugin)
  add_dependencies(tst_plugin profityear dbexpint demohost makedemodb chost cpphost closehelper)
  add_executable(chost chost.c)
  add_executable(cpphost cpphost.cpp)
  target_link_libraries(cpphost PRIVATE ${CMAKE_DL_LIBS})
  target_link_libraries(chost PRIVATE ${CMAKE_DL_LIBS})
  target_include_directories(chost PRIVATE ${PROJECT_BINARY_DIR}/include)
  set_target_properties(chost PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF)
  add_library(closehelper SHARED closehelper.cpp)
  target_link_libraries(closehelper PRIVATE Qt6::Widgets)
endif()
