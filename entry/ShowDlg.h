#pragma once
#include "platform/core/pyexport.h"

#include <cstdint>

extern "C" {
// Shows the yearly profit-and-loss dialog modally and returns when it closes:
// -1 when it ended with OK, 0 otherwise (also when it failed: the failure
// is reported to the user, never raised).
PY_EXPORT std::int32_t PY_WINAPI ShowDlg();
}
