# tests of this area
py_add_qtest(tst_chart SOURCES tst_chart.cpp LIBS py::chart py::dialog)
