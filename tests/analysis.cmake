py_add_qtest(tst_yearlyrun SOURCES tst_yearlyrun.cpp LIBS py_analysis)
