#include "entry/RunShowDlg.h"

#include "dialog/FrmProfitYear.h"
#include "data/FrnDataMod.h"
#include "platform/forms/display.h"
#include "platform/core/exception.h"
#include "platform/core/fpenv.h"
#include "platform/core/hostguard.h"
#include "platform/forms/form.h"
#include "platform/forms/hostmodal.h"
#include "platform/forms/messages.h"
#include "platform/forms/qttexts.h"
#include "platform/forms/xerrorhandlers.h"
#include "platform/core/qsyslib.h"
#include "platform/sql/sqlconnection.h"

#include <QApplication>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>

#include <clocale>
#include <iterator>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace {

const QString kWrongThread = QStringLiteral("對話框只能在第一次顯示它的執行緒中顯示");

// The descriptors a call needs free, with a margin: the embedded engine's
// database, lock, monitor and trace files, the display connection's
// shared-memory images, and, when we make the application object, its
// display connection and event loops' wake-ups. With fewer, GLib ends the
// process or the display connection waits for ever (measured under X11: 10
// for a first call, 3 for a later one).
constexpr long kDescriptorsToStart = 24;
constexpr long kDescriptorsNeeded = 16;

// The categories this C library has, each restored on its own.
constexpr int kCategories[] = {
    LC_CTYPE, LC_NUMERIC, LC_TIME, LC_COLLATE, LC_MONETARY,
#ifdef LC_MESSAGES
    LC_MESSAGES,
#endif
#ifdef LC_PAPER
    LC_PAPER, LC_NAME, LC_ADDRESS, LC_TELEPHONE, LC_MEASUREMENT, LC_IDENTIFICATION,
#endif
};

// The host's locale, category by category, put back however the call ends.
class LocaleGuard {
public:
    LocaleGuard()
    {
        for (size_t i = 0; i < std::size(kCategories); ++i) {
            m_saved[i].category = kCategories[i];
            if (const char *name = std::setlocale(kCategories[i], nullptr))
                m_saved[i].name = name;
        }
    }
    ~LocaleGuard() { restore(); }
    void restore() const
    {
        for (const Saved &s : m_saved)
            if (!s.name.empty())
                std::setlocale(s.category, s.name.c_str());
    }

private:
    struct Saved {
        int category = 0;
        std::string name;
    };
    Saved m_saved[std::size(kCategories)];
};

// The host's floating-point environment (on x86 the x87 control and status
// words and MXCSR, flags included), put back last however the call ends:
// our arithmetic, Qt's and the client's leave flags the host never raised.
class FloatingPointGuard {
public:
    FloatingPointGuard() { pyFloatingPointSave(&m_state); }
    ~FloatingPointGuard() { pyFloatingPointRestore(&m_state); }
    FloatingPointGuard(const FloatingPointGuard &) = delete;
    FloatingPointGuard &operator=(const FloatingPointGuard &) = delete;

private:
    PyFloatingPoint m_state{};
};

// Set on the thread that made our application object. A flag of the thread
// itself rather than its id: a thread that ends may hand its id on to a new
// one, which must not pass for it.
thread_local bool onOwnThread = false;

// The application object a non-Qt host gets: made once, on the thread that
// first calls, and destroyed at unload only on that same thread (Qt cannot
// tear it down from another, and the thread may be gone by then).
struct OwnApplication {
    std::unique_ptr<QApplication> app;
    QByteArray program;
    QByteArray platformOption = "-platform";
    QByteArray platform;
    char *argv[4] = {};
    int argc = 0;
    void teardown()
    {
        if (app && !onOwnThread)
            (void)app.release();
        app.reset();
    }
    // Never torn down here: this runs after Qt's own process-wide state
    // made since is gone (see scheduleTeardown).
    ~OwnApplication() { (void)app.release(); }
};

std::mutex &applicationMutex()
{
    static std::mutex m;
    return m;
}

OwnApplication &ownApplication()
{
    static OwnApplication own;
    return own;
}

// Whether this thread runs the application object's events. For our own
// object the flag tells, without making Qt adopt a foreign thread.
bool onApplicationThread(const QCoreApplication *app)
{
    const OwnApplication &own = ownApplication();
    if (own.app && own.app.get() == app)
        return onOwnThread;
    return app->thread() == QThread::currentThread();
}

// True when this thread may show the dialog; makes the application object
// on the first call of a non-Qt host.
bool ensureApplication(const LocaleGuard &locale)
{
    std::lock_guard lock(applicationMutex());
    if (QCoreApplication *existing = QCoreApplication::instance()) {
        if (!onApplicationThread(existing))
            return false;
        if (!qobject_cast<QApplication *>(existing))
            throw Exception(QStringLiteral("主程式的 Qt 應用程式物件不支援視窗，無法顯示對話框"));
        return true;
    }
    // Qt ends the process when no platform starts; find out first.
    const display::Choice choice = display::choosePlatform();
    if (choice.platform.isEmpty())
        throw Exception(choice.failure);
    OwnApplication &own = ownApplication();
    own.program = QByteArray::fromStdString(syslib::hostExecutable());
    own.platform = choice.platform.toLocal8Bit();
    own.argv[0] = own.program.data();
    own.argv[1] = own.platformOption.data();
    own.argv[2] = own.platform.data();
    own.argc = 3;
#ifdef Q_OS_WIN
    // Qt's plugins (the platform, the style) from the deployment folder
    // where the platform was found, first; the host's folder and Qt's build
    // prefix mean nothing there.
    if (!choice.pluginFolder.isEmpty())
        QCoreApplication::addLibraryPath(QFileInfo(choice.pluginFolder).absolutePath());
#endif
    onOwnThread = true;
    messages::sendToStandardError(); // the host has no Qt of its own
    own.app = std::make_unique<QApplication>(own.argc, own.argv);
    // Constructing it switched the process to the user's locale.
    locale.restore();
    return true;
}

// Our application object goes at exit before what Qt made for it and for
// the first dialog: exit handlers run newest first, so the one handler is
// registered as the first call that made the object returns.
void teardownAtExit() { ownApplication().teardown(); }

void scheduleTeardown()
{
    static std::once_flag registered;
    if (ownApplication().app && onOwnThread)
        std::call_once(registered, [] { std::atexit(teardownAtExit); });
}

std::int32_t showOnce()
{
    // Declared in this order, so that however the call ends the dialog is
    // released first and the module second.
    std::unique_ptr<TDataModPub> module;
    std::unique_ptr<TFormProfitYear> dialog;

    dialog = std::make_unique<TFormProfitYear>(nullptr);
    module = std::make_unique<TDataModPub>(nullptr);
    // The dialog's query dataset names the module's connection; bound now
    // that the module exists.
    dialog->SQLDataSet1->bindReference(module.get());

    const int result = dialog->showModal();
    return result == mrOk ? -1 : 0;
}

// Qt's pool keeps the threads our painting started idle for half a minute.
// On Windows the process's exit kills them where they wait, and the pool,
// torn down after, reports each ("QWaitCondition: Destroyed while threads
// are still waiting"); ended here while nothing runs in the pool, they are
// started again when wanted.
void endIdlePoolThreads() { QThreadPool::globalInstance()->waitForDone(0); }

void writeLine(const QString &message)
{
    QString line = errorBoxText(message);
    line.replace(u'\n', u' ');
    const QByteArray bytes = (QStringLiteral("損益統計分析圖: ") + line + u'\n').toUtf8();
    hostguard::writeStandardError(std::string_view(bytes.constData(), size_t(bytes.size())));
}

// The error box when this thread runs the application's windows, else one
// line on standard error.
void report(const QString &message)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (qobject_cast<QApplication *>(app) && !QCoreApplication::closingDown() && onApplicationThread(app))
        showErrorBox(nullptr, message);
    else
        writeLine(message);
}

} // namespace

std::int32_t runShowDlg() noexcept
{
    const FloatingPointGuard floatingPoint;
    try {
        // Before anything opens a file: the host's free standard
        // descriptors are taken until the call returns.
        const hostguard::StandardDescriptors standard;
        const long needed = [] {
            std::lock_guard lock(applicationMutex());
            return QCoreApplication::instance() ? kDescriptorsNeeded : kDescriptorsToStart;
        }();
        if (const long free = hostguard::freeDescriptors(); free < needed) {
            writeLine(QStringLiteral("可開啟的檔案太少（剩 %1 個，至少需要 %2 個），無法顯示對話框").arg(free).arg(needed));
            return 0;
        }
        // The client's files opened during the call, outside its calls
        // too, are close-on-exec on return; its signal handlers went after
        // each client call.
        const hostguard::ProcessGuard process(hostguard::ProcessState::WholeShowDlg);
        const auto scheduled = qScopeGuard(scheduleTeardown);
        const LocaleGuard locale;
        // Read before the application object opens its display; Qt's while
        // its windows are up, the host's again on return.
        xlib::HostErrorHandlers xErrorHandlers;
        // The host's windows for the whole call, its error box included.
        std::optional<hostmodal::Scope> modality;
        // Qt's own texts in Chinese for the call's windows, the error box
        // included; the host's translators as they were on return.
        std::optional<qttexts::Scope> qtTexts;
        QString failure;
        try {
            if (!ensureApplication(locale)) {
                writeLine(kWrongThread);
                hostmodal::showRefusal(QStringLiteral("損益統計分析圖"), errorBoxText(kWrongThread));
                return 0;
            }
            xErrorHandlers.qtRuns();
            modality.emplace();
            qtTexts.emplace();
            const auto idle = qScopeGuard(endIdlePoolThreads);
            return showOnce();
        } catch (...) {
            failure = currentErrorText();
        }
        report(failure);
    } catch (...) {
        // Reporting failed too (out of memory); the host still gets its 0.
    }
    return 0;
}
