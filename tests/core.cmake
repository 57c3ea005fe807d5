py_add_qtest(tst_core SOURCES tst_core.cpp LIBS pf_core pf_forms)
py_add_qtest(tst_dataset SOURCES tst_dataset.cpp LIBS pf_dataset py_analysis)
