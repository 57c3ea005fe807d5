#pragma once
#include <cstdint>

// One call of the plug-in: creates the dialog and the connection module,
// shows the dialog modally, releases both (dialog first) and returns the
// result. Nothing escapes: a failure is reported (the error box, or one line
// on standard error where no box can show) and gives 0. The process locale
// is the caller's again on return. Only the first calling thread may show
// the dialog; any other gets the report and 0 at once.
std::int32_t runShowDlg() noexcept;
