// The exported function. Its one declaration is the hosts' header, which
// this build marks for export.
#include "platform/core/pyexport.h"
#define PROFITYEAR_API PY_EXPORT
#include "profityear.h"

#include "entry/RunShowDlg.h"

int32_t PROFITYEAR_CALL ShowDlg(void)
{
    return runShowDlg();
}
