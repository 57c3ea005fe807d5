#pragma once
#include <cstdint>

// One call of the plug-in: creates the dialog and the connection module,
// shows the dialog modally, releases both (dialog first) and returns the result.
std::int32_t runShowDlg();
