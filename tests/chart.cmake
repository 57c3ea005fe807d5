# tests of this area
py_add_qtest(tst_chart SOURCES tst_chart.cpp LIBS pf_chart py_dialog)
