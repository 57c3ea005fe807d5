# The skinned frame, controls, skin data, fonts and the Big5 texts.
py_add_qtest(tst_skin SOURCES tst_skin.cpp LIBS pf_skin pf_forms)
