#include "ShowDlg.h"
// The hosts' declaration must match the definition.
#include "profityear.h"

#include "RunShowDlg.h"

std::int32_t ShowDlg()
{
    return runShowDlg();
}
