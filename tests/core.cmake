py_add_qtest(tst_core SOURCES tst_core.cpp LIBS pf_core pf_forms)
# The INI reader, with the connection and driver definition files' rules.
py_add_qtest(tst_inifile SOURCES tst_inifile.cpp LIBS pf_core)
py_add_qtest(tst_dataset SOURCES tst_dataset.cpp LIBS pf_dataset py_analysis)
