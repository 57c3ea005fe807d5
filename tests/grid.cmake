# The data grid base and the zebra-striped grid.
py_add_qtest(tst_grid SOURCES tst_grid.cpp LIBS py::grid py::analysis py::dialogfixture)
