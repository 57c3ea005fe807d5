# The Firebird client helpers (fbapi.h) of the demo database maker and the
# one table definition (acc_mast.sql, built in as a resource), a named
# target so that the benchmarks use them without reaching into host/.
include_guard(GLOBAL)
find_library(PY_FBCLIENT NAMES fbclient REQUIRED)
add_library(py_fbapi INTERFACE)
add_library(py::fbapi ALIAS py_fbapi)
target_sources(py_fbapi INTERFACE ${CMAKE_CURRENT_LIST_DIR}/fbapi.h ${CMAKE_CURRENT_LIST_DIR}/acc_mast.qrc)
target_link_libraries(py_fbapi INTERFACE py::includes ${PY_FBCLIENT})
