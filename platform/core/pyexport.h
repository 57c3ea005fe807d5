#pragma once
// The one place for the export attribute. On Windows a .def file names the
// exports (undecorated); elsewhere the symbols are hidden by default and
// these are made visible. (ShowDlg's calling convention is the hosts'
// header's.)
#if defined(_WIN32)
#define PY_EXPORT
#elif defined(__GNUC__)
#define PY_EXPORT __attribute__((visibility("default")))
#else
#define PY_EXPORT
#endif
