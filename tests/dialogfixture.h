#pragma once
// The dialog and its connection module, made in the order ShowDlg makes
// them (the dialog first, then the module it binds to), and shown.
#include "dialog/FrmProfitYear.h"
#include "data/FrnDataMod.h"

#include <QtTest>

#include <memory>

inline std::unique_ptr<TFormProfitYear> openDialog(std::unique_ptr<TDataModPub> &module)
{
    auto dialog = std::make_unique<TFormProfitYear>();
    module.reset();
    module = std::make_unique<TDataModPub>();
    DataModPub = module.get();
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog.get()))
        qWarning("dialog not exposed");
    return dialog;
}
