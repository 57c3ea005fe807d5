#include "RunShowDlg.h"

#include "FrmProfitYear.h"
#include "FrnDataMod.h"
#include "exception.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace {

// A host that is not a Qt program gets one application object for the
// process, kept until the library is unloaded.
void ensureApplication()
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    if (QCoreApplication::instance())
        throw Exception(QStringLiteral("主程式的 Qt 應用程式物件不支援視窗，無法顯示對話框"));
    // Without a display Qt would end the host's process; say so instead.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        throw Exception(QStringLiteral("找不到可用的顯示畫面，無法顯示對話框"));
    static QByteArray program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe")).toLocal8Bit();
    static char *argv[] = {program.data(), nullptr};
    static int argc = 1;
    static std::unique_ptr<QApplication> app = std::make_unique<QApplication>(argc, argv);
}

// Releases the dialog first and the module second, however the call ends.
struct ReleaseInOrder {
    std::unique_ptr<TFormProfitYear> &dialog;
    std::unique_ptr<TDataModPub> &module;
    ~ReleaseInOrder()
    {
        dialog.reset();
        module.reset();
    }
};

} // namespace

std::int32_t runShowDlg()
{
    ensureApplication();
    std::unique_ptr<TFormProfitYear> dialog;
    std::unique_ptr<TDataModPub> module;
    ReleaseInOrder release{dialog, module};

    dialog = std::make_unique<TFormProfitYear>(nullptr);
    module = std::make_unique<TDataModPub>(nullptr);
    DataModPub = module.get();

    const int result = dialog->showModal();
    return result == mrOk ? -1 : 0;
}
