#include "ShowDlg.h"

#include "RunShowDlg.h"

std::int32_t ShowDlg()
{
    return runShowDlg();
}
