#include "entry/ShowDlg.h"
// The hosts' declaration must match the definition.
#include "profityear.h"

#include "entry/RunShowDlg.h"

std::int32_t PY_WINAPI ShowDlg()
{
    return runShowDlg();
}
