#pragma once
// The one place for export and calling-convention attributes. On Windows a
// .def file names the exports (undecorated); elsewhere the symbols are
// hidden by default and these are made visible.
#if defined(_WIN32)
#define PY_EXPORT
// The classic host calls its plug-ins with the Windows convention.
#define PY_WINAPI __stdcall
#elif defined(__GNUC__)
#define PY_EXPORT __attribute__((visibility("default")))
#define PY_WINAPI
#else
#define PY_EXPORT
#define PY_WINAPI
#endif
