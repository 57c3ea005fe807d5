// A stand-in for the accounting application: loads the plug-in by its path
// and calls ShowDlg. With --year/--query/--screenshot it drives the dialog
// through its object names, for headless runs.
#include <profityear.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>

#include <cstdint>
#include <cstdio>
#include <dlfcn.h>

namespace {

QtMessageHandler defaultHandler = nullptr;

// The offscreen platform says this for every fixed-size widget; it means
// nothing for a headless run.
void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    defaultHandler(type, context, message);
}

struct Options {
    QString library;
    QString year;
    bool query = false;
    QString screenshotStart;
    QString screenshot;
    bool headless = false; // dismiss error boxes and close the dialog once the steps are done
    int calls = 1;      // headless: how many ShowDlg calls in a row
};

QWidget *activeDialog()
{
    QWidget *w = QApplication::activeModalWidget();
    return w && !qobject_cast<QMessageBox *>(w) ? w : nullptr;
}

// Error boxes of a headless run are reported and dismissed so it never hangs.
void dismissErrorBoxes()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
            std::fprintf(stderr, "error box: %s\n", qPrintable(box->text()));
            box->done(QMessageBox::Ok);
        }
    }
}

bool savePng(QWidget *dialog, const QString &file)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    const bool ok = dialog->grab().save(file, "PNG");
    std::fprintf(stderr, ok ? "screenshot: %s\n" : "could not write %s\n", qPrintable(file));
    return ok;
}

void drive(const Options &opt)
{
    QWidget *dialog = activeDialog();
    if (!dialog) {
        QTimer::singleShot(20, [opt] { drive(opt); });
        return;
    }
    if (!opt.screenshotStart.isEmpty())
        savePng(dialog, opt.screenshotStart);
    if (QObject *edit = dialog->findChild<QObject *>(QStringLiteral("bsSkinEdit1")); edit && !opt.year.isNull())
        edit->setProperty("text", opt.year);
    if (opt.query) {
        // Headless, nobody could close an error box; with a display the user
        // reads and closes it.
        QTimer boxWatch;
        if (opt.headless) {
            QObject::connect(&boxWatch, &QTimer::timeout, &dismissErrorBoxes);
            boxWatch.start(50);
        }
        if (QObject *button = dialog->findChild<QObject *>(QStringLiteral("bsSkinButton1")))
            QMetaObject::invokeMethod(button, "click");
    }
    if (!opt.screenshot.isEmpty())
        savePng(dialog, opt.screenshot);
    if (opt.headless)
        dialog->close(); // the window's close command
}

int callShowDlg(const Options &opt)
{
    void *handle = dlopen(QFile::encodeName(opt.library).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "cannot load %s: %s\n", qPrintable(opt.library), dlerror());
        return 2;
    }
    auto showDlg = reinterpret_cast<ProfitYearShowDlgFn>(dlsym(handle, "ShowDlg"));
    if (!showDlg) {
        std::fprintf(stderr, "no ShowDlg in %s\n", qPrintable(opt.library));
        return 2;
    }
    QTimer::singleShot(0, [opt] { drive(opt); });
    const std::int32_t result = showDlg();
    std::printf("ShowDlg returned %d\n", int(result));
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const bool noDisplay = qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    bool headless = noDisplay;
    for (int i = 1; i < argc; ++i)
        headless = headless || qstrcmp(argv[i], "--headless") == 0;
    if (headless && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    defaultHandler = qInstallMessageHandler(quietHandler);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("DemoHost"));
    QApplication::setApplicationDisplayName(QStringLiteral("會計系統"));
    QApplication::setApplicationVersion(QStringLiteral(PY_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Demo host for the profit-and-loss plug-in"));
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption libraryOpt(QStringLiteral("library"), QStringLiteral("Plug-in library path."), QStringLiteral("path"),
                                  QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libprofityear.so")));
    QCommandLineOption yearOpt(QStringLiteral("year"), QStringLiteral("Year to type into the year box."), QStringLiteral("year"));
    QCommandLineOption queryOpt(QStringLiteral("query"), QStringLiteral("Click the query button."));
    QCommandLineOption shotStartOpt(QStringLiteral("screenshot-start"), QStringLiteral("PNG of the dialog as it opens."), QStringLiteral("file"));
    QCommandLineOption shotOpt(QStringLiteral("screenshot"), QStringLiteral("PNG of the dialog after the steps."), QStringLiteral("file"));
    QCommandLineOption headlessOpt(QStringLiteral("headless"),
                                   QStringLiteral("Run offscreen, dismiss error boxes and close the dialog when done."));
    QCommandLineOption callsOpt(QStringLiteral("calls"), QStringLiteral("Headless: call ShowDlg this many times."), QStringLiteral("n"),
                                QStringLiteral("1"));
    parser.addOptions({libraryOpt, yearOpt, queryOpt, shotStartOpt, shotOpt, headlessOpt, callsOpt});
    parser.process(app);

    Options opt;
    opt.library = QFileInfo(parser.value(libraryOpt)).absoluteFilePath();
    opt.year = parser.isSet(yearOpt) ? parser.value(yearOpt) : QString();
    opt.query = parser.isSet(queryOpt);
    opt.screenshotStart = parser.value(shotStartOpt);
    opt.screenshot = parser.value(shotOpt);
    opt.headless = headless;
    opt.calls = qMax(1, parser.value(callsOpt).toInt());

    if (headless) {
        int rc = 0;
        for (int i = 0; i < opt.calls && rc == 0; ++i)
            rc = callShowDlg(opt);
        return rc;
    }

    // With a display: the host's main window behind the dialog, which opens
    // at once with the given year; the demo ends when the user closes it.
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("會計系統（示範）"));
    auto *status = new QLabel(QStringLiteral("損益統計分析圖"), &window);
    status->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(status);
    window.resize(360, 120);
    window.show();
    int rc = 0;
    QTimer::singleShot(0, &window, [&opt, &rc] {
        rc = callShowDlg(opt);
        QCoreApplication::quit();
    });
    app.exec();
    return rc;
}
