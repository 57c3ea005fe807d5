# The month table's yearly run, and the bars it draws.
py_add_qtest(tst_yearlyrun SOURCES tst_yearlyrun.cpp LIBS py::analysis py::dataset)
py_add_qtest(tst_yearlychart SOURCES tst_yearlychart.cpp LIBS py::analysis py::chart py::dataset)
