# The skinned frame, controls, skin data, fonts and the Big5 texts.
# The Big5 check is the tests' own (through glibc's converter): the library
# carries no converter of its own.
find_package(Iconv REQUIRED)
add_library(py_big5check STATIC big5.h big5.cpp)
add_library(py::big5check ALIAS py_big5check)
target_link_libraries(py_big5check PUBLIC py::includes Qt6::Core PRIVATE Iconv::Iconv)
py_add_qtest(tst_skin SOURCES tst_skin.cpp LIBS py::skin py::forms py::big5check)
