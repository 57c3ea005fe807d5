# Number text, colour words, paths and the error box.
py_add_qtest(tst_core SOURCES tst_core.cpp LIBS py::core py::forms)
# The INI reader, with the connection and driver definition files' rules.
py_add_qtest(tst_inifile SOURCES tst_inifile.cpp LIBS py::core)
py_add_qtest(tst_dataset SOURCES tst_dataset.cpp LIBS py::dataset py::analysis)
