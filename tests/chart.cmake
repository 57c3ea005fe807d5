# The chart widget and its bar series, in a real dialog and alone.
py_add_qtest(tst_chart SOURCES tst_chart.cpp LIBS py::chart py::dialog py::dataset)
