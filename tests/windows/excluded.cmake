# The tests that do not run as Windows programs, each with its reason; every
# other test of the suite is cross-built and runs under Wine
# (scripts/windows/test). A test whose expectation differs on Windows says
# so in a row of its own instead.
set(PY_EXCLUDED_TESTS
  # Memory checks under valgrind, a Linux tool.
  valgrind_showdlg
  # Linux hosts driven through LD_PRELOAD and dlopen, Linux's display
  # failures and locales; the Windows hosts of scripts/windows/test (plain
  # C, Qt and a Win32 business program) test the same on Windows.
  tst_plugin
  # They start, freeze (SIGSTOP), thaw and kill Firebird servers of their
  # own: Linux processes, which a Windows program under Wine can neither
  # start with its pipes nor signal. The rest of the connection tests run
  # against the Windows test script's private server.
  tst_sql_server
  tst_rel_faults
)
