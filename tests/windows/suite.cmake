# The suite as Windows programs: what differs from the Linux run.
include(${CMAKE_CURRENT_LIST_DIR}/excluded.cmake)
# The real Windows platform, its font engine and metrics, on the private X
# display the test script starts; no locale variables (Windows has none).
set(PY_TEST_ENV "QT_QPA_PLATFORM=windows" "QT_ENABLE_HIGHDPI_SCALING=0")
# Wine's drive Z: is the build machine's root.
set(PY_TEST_PATH_PREFIX "Z:")
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  # ctest runs each program under Wine (wine-test says how); the test
  # script sets up its prefix, display, DLL path and server.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-test)
endif()
