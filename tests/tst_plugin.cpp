// The plug-in as a host sees it: loaded by path, one exported function.
#include "tests/dialogwatch.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <clocale>
#include <dlfcn.h>
#include <locale.h>
#include <stdexcept>

namespace {

QString binDir() { return qEnvironmentVariable("PY_BIN_DIR", QCoreApplication::applicationDirPath()); }
QString pluginPath() { return binDir() + QStringLiteral("/libprofityear.so"); }

QString run(const QString &program, const QStringList &args, const QProcessEnvironment &env, int *exitCode = nullptr)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
    }
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAll());
}

} // namespace

class TestPlugin : public QObject {
    Q_OBJECT
private slots:
    void exportsOneEntryAlone_data();
    void exportsOneEntryAlone();
    void plainCHostCallsShowDlg();
    void errorEscapingModalRunIsReportedNotRaised();
    void brokenDisplayIsReported_data();
    void brokenDisplayIsReported();
    void callsFromThreads_data();
    void callsFromThreads();
    void captionStaysOnScreen_data();
    void captionStaysOnScreen();
    void hostLocaleStaysTheHosts_data();
    void hostLocaleStaysTheHosts();
    void demoHostWritesScreenshot();
    void demoHostWithDisplayLeavesBoxesToTheUser_data();
    void demoHostWithDisplayLeavesBoxesToTheUser();
    void demoProgramsAtTheCommandLine_data();
    void demoProgramsAtTheCommandLine();
};

void TestPlugin::exportsOneEntryAlone_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QStringList>("entries"); // sorted
    QTest::newRow("plug-in") << pluginPath() << QStringList{QStringLiteral("ShowDlg")};
    QTest::newRow("driver") << binDir() + QStringLiteral("/libdbexpint.so")
                            << QStringList{QStringLiteral("dbxDriverIdentity"), QStringLiteral("getSQLDriverINTERBASE")};
}

void TestPlugin::exportsOneEntryAlone()
{
    QFETCH(QString, library);
    QFETCH(QStringList, entries);
    int rc = 0;
    const QString out = run(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), library},
                            QProcessEnvironment::systemEnvironment(), &rc);
    QCOMPARE(rc, 0);
    QStringList names;
    for (const QString &line : out.split(u'\n', Qt::SkipEmptyParts))
        names << line.section(u' ', -1);
    names.sort();
    QCOMPARE(names, entries);
    for (const QString &entry : entries)
        QVERIFY2(out.contains(QStringLiteral(" T ") + entry), qPrintable(out));
}

void TestPlugin::plainCHostCallsShowDlg()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LD_PRELOAD"), binDir() + QStringLiteral("/libclosehelper.so"));
    int rc = -1;
    const QString out = run(binDir() + QStringLiteral("/chost"), {pluginPath(), QStringLiteral("2")}, env, &rc);
    QVERIFY2(rc == 0, qPrintable(out));
    QCOMPARE(out.count(QStringLiteral("closing dialog '損益統計分析圖'")), 2);
    QCOMPARE(out.count(QStringLiteral("ShowDlg returned 0")), 2);
}

void TestPlugin::errorEscapingModalRunIsReportedNotRaised()
{
    void *lib = dlopen(QFile::encodeName(pluginPath()).constData(), RTLD_NOW | RTLD_LOCAL);
    QVERIFY2(lib, dlerror());
    auto showDlg = reinterpret_cast<std::int32_t (*)()>(dlsym(lib, "ShowDlg"));
    QVERIFY(showDlg);

    QPointer<QWidget> dialog;
    whenDialogShows([&](QWidget *w) {
        dialog = w;
        QTimer::singleShot(0, w, [] { throw std::runtime_error("host failure"); });
    });
    BoxCatcher boxes;
    bool raised = false;
    std::int32_t result = -7;
    try {
        result = showDlg();
    } catch (...) {
        raised = true;
    }
    QVERIFY(!raised);
    QCOMPARE(result, 0);
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("host failure.")});
    QVERIFY(dialog.isNull()); // released on the way out
    QVERIFY(!QApplication::activeModalWidget());

    whenDialogShows([](QWidget *w) { w->close(); });
    QCOMPARE(showDlg(), 0);
}

void TestPlugin::brokenDisplayIsReported_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QStringList>("settings"); // NAME=value; all display settings unset first
    const QString c = QStringLiteral("chost"), cpp = QStringLiteral("cpphost");
    QTest::newRow("no display at all") << c << QStringList{};
    QTest::newRow("no display, C++ host") << cpp << QStringList{};
    QTest::newRow("X display not there") << c << QStringList{QStringLiteral("DISPLAY=:93")};
    QTest::newRow("no such platform") << c << QStringList{QStringLiteral("QT_QPA_PLATFORM=nosuchplatform")};
    QTest::newRow("no such platform, then none") << c << QStringList{QStringLiteral("QT_QPA_PLATFORM=nosuch;xcb")};
    QTest::newRow("Wayland display without compositor")
        << c << QStringList{QStringLiteral("WAYLAND_DISPLAY=wayland-93"), QStringLiteral("XDG_RUNTIME_DIR=/tmp")};
    QTest::newRow("Wayland platform asked for")
        << c << QStringList{QStringLiteral("QT_QPA_PLATFORM=wayland"), QStringLiteral("WAYLAND_DISPLAY=wayland-93")};
}

void TestPlugin::brokenDisplayIsReported()
{
    // Qt itself would end the process; the host gets one line and a 0.
    QFETCH(QString, host);
    QFETCH(QStringList, settings);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        env.remove(QString::fromLatin1(name));
    for (const QString &setting : settings)
        env.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    int rc = -1;
    const QString out = run(binDir() + u'/' + host, {pluginPath()}, env, &rc);
    QVERIFY2(rc == 0, qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("ShowDlg returned 0")), qPrintable(out));
    QCOMPARE(out.count(QStringLiteral("損益統計分析圖: 找不到可用的顯示畫面，無法顯示對話框")), 1);
}

void TestPlugin::callsFromThreads_data()
{
    QTest::addColumn<QString>("plan");
    QTest::addColumn<QStringList>("results"); // the result lines, in order
    QTest::addColumn<int>("refused");         // calls refused for their thread
    const QString main = QStringLiteral("ShowDlg returned 0"), thread = main + QStringLiteral(" on a thread");
    QTest::newRow("main, then a thread") << "m,t" << QStringList{main, thread} << 1;
    QTest::newRow("a thread, then main") << "t,m" << QStringList{thread, main} << 1;
    QTest::newRow("a thread only, then exit") << "t" << QStringList{thread} << 0;
    QTest::newRow("two threads") << "t,t" << QStringList{thread, thread} << 1;
    QTest::newRow("main twice around a thread") << "m,t,m" << QStringList{main, thread, main} << 1;
}

void TestPlugin::callsFromThreads()
{
    // The first calling thread shows dialogs; any other gets 0 at once and
    // the host exits cleanly either way.
    QFETCH(QString, plan);
    QFETCH(QStringList, results);
    QFETCH(int, refused);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LD_PRELOAD"), binDir() + QStringLiteral("/libclosehelper.so"));
    int rc = -1;
    const QString out = run(binDir() + QStringLiteral("/chost"), {pluginPath(), plan}, env, &rc);
    QVERIFY2(rc == 0, qPrintable(out));
    QStringList got;
    for (const QString &line : out.split(u'\n'))
        if (line.startsWith(QStringLiteral("ShowDlg returned")))
            got << line;
    QCOMPARE(got, results);
    QCOMPARE(out.count(QStringLiteral("closing dialog")), results.size() - refused);
    QCOMPARE(out.count(QStringLiteral("損益統計分析圖: 對話框只能在第一次顯示它的執行緒中顯示")), refused);
}

void TestPlugin::captionStaysOnScreen_data()
{
    QTest::addColumn<QString>("scale");
    QTest::newRow("fits the screen") << "1";
    QTest::newRow("twice the size of the screen") << "2";
    QTest::newRow("three times") << "3";
}

void TestPlugin::captionStaysOnScreen()
{
    // The offscreen screen is 800x600: at a scale of 2 the dialog is larger
    // than it, and its caption bar must still be on the screen.
    QFETCH(QString, scale);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    env.remove(QStringLiteral("QT_ENABLE_HIGHDPI_SCALING"));
    env.insert(QStringLiteral("LD_PRELOAD"), binDir() + QStringLiteral("/libclosehelper.so"));
    int rc = -1;
    const QString out = run(binDir() + QStringLiteral("/chost"), {pluginPath()}, env, &rc);
    QVERIFY2(rc == 0, qPrintable(out));
    static const QRegularExpression shown(QStringLiteral("closing dialog '.*' at (-?\\d+),(-?\\d+) (\\d+)x(\\d+) "
                                                         "within (-?\\d+),(-?\\d+) (\\d+)x(\\d+)"));
    const QRegularExpressionMatch m = shown.match(out);
    QVERIFY2(m.hasMatch(), qPrintable(out));
    auto n = [&](int i) { return m.captured(i).toInt(); };
    const QRect frame(n(1), n(2), n(3), n(4)), available(n(5), n(6), n(7), n(8));
    QVERIFY(!available.isEmpty());
    const QRect caption(frame.topLeft(), QSize(frame.width(), 20));
    QVERIFY2(available.contains(caption), qPrintable(out));
}

void TestPlugin::hostLocaleStaysTheHosts_data()
{
    QTest::addColumn<QString>("plan");
    QTest::addColumn<QString>("platform");
    QTest::newRow("a call") << "1" << "offscreen";
    QTest::newRow("two calls") << "2" << "offscreen";
    QTest::newRow("a call from a thread") << "t" << "offscreen";
    QTest::newRow("a call that fails") << "1" << "nosuchplatform";
}

void TestPlugin::hostLocaleStaysTheHosts()
{
    // A C host that never called setlocale keeps the C locale, even when
    // the user's locale writes numbers with a decimal comma.
    QFETCH(QString, plan);
    QFETCH(QString, platform);
    if (locale_t l = newlocale(LC_ALL_MASK, "de_DE.UTF-8", locale_t(nullptr)))
        freelocale(l);
    else
        QSKIP("the locale de_DE.UTF-8 is not installed");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    env.insert(QStringLiteral("LD_PRELOAD"), binDir() + QStringLiteral("/libclosehelper.so"));
    int rc = -1;
    const QString out = run(binDir() + QStringLiteral("/chost"), {pluginPath(), plan}, env, &rc);
    QVERIFY2(rc == 0, qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("ShowDlg returned 0")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("1.5 reads as 1.5\n")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("numeric locale C\n")), qPrintable(out));
}

void TestPlugin::demoHostWritesScreenshot()
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("dialog.png"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    int rc = -1;
    const QString out = run(binDir() + QStringLiteral("/demohost"),
                            {QStringLiteral("--headless"), QStringLiteral("--screenshot"), png}, env, &rc);
    QVERIFY2(rc == 0, qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("ShowDlg returned 0")), qPrintable(out));
    QImage image(png);
    QVERIFY(!image.isNull());
    QVERIFY(image.width() >= 688 && image.height() >= 446);
}

void TestPlugin::demoHostWithDisplayLeavesBoxesToTheUser_data()
{
    QTest::addColumn<bool>("database");
    QTest::addColumn<int>("closes"); // what the user closes: error boxes and the dialog
    QTest::newRow("query runs") << true << 1;
    QTest::newRow("connection fails") << false << 2;
}

void TestPlugin::demoHostWithDisplayLeavesBoxesToTheUser()
{
    // Not headless: the demo host dismisses no error box, and it ends when
    // the dialog is closed (the preloaded helper plays the user).
    QFETCH(bool, database);
    QFETCH(int, closes);
    QTemporaryDir dir;
    const QString files = dir.filePath(QStringLiteral("demo"));
    if (database) {
        int made = -1;
        const QString out = run(binDir() + QStringLiteral("/makedemodb"), {QStringLiteral("--dir"), files},
                                QProcessEnvironment::systemEnvironment(), &made);
        QVERIFY2(made == 0, qPrintable(out));
    }
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("config/Borland"))));
    QFile conf(dir.filePath(QStringLiteral("config/Borland/DBExpress.conf")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write(QStringLiteral("[General]\nConnection%20Registry%20File=%1/dbxconnections.ini\n"
                              "Driver%20Registry%20File=%1/dbxdrivers.ini\n")
                   .arg(files)
                   .toUtf8());
    conf.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("LD_PRELOAD"), binDir() + QStringLiteral("/libclosehelper.so"));
    int rc = -1;
    const QString out = run(binDir() + QStringLiteral("/demohost"),
                            {QStringLiteral("--year"), QStringLiteral("2025"), QStringLiteral("--query")}, env, &rc);
    QVERIFY2(rc == 0, qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("ShowDlg returned 0")), qPrintable(out));
    QVERIFY2(!out.contains(QStringLiteral("error box")), qPrintable(out));
    QCOMPARE(out.count(QStringLiteral("closing dialog")), closes);
}

void TestPlugin::demoProgramsAtTheCommandLine_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("settings"); // NAME=value; all display settings unset first
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("says");
    const QString host = QStringLiteral("demohost"), maker = QStringLiteral("makedemodb");
    const QString gone = QStringLiteral("DISPLAY=:97");
    const QString offscreen = QStringLiteral("QT_QPA_PLATFORM=offscreen");
    const QStringList query{QStringLiteral("--year"), QStringLiteral("2025"), QStringLiteral("--query")};
    const QString headless = QStringLiteral("--headless");
    const QString noFile = QStringLiteral("Driver/Connection Registry File '/nonexistent/dbxconnections.ini' not found.");

    QTest::newRow("host: an error box headless fails the run")
        << host << QStringList{headless} + query << QStringList{offscreen} << 1
        << QStringList{QStringLiteral("error box: ") + noFile, QStringLiteral("ShowDlg returned 0")};
    QTest::newRow("host: no display is a headless run")
        << host << query << QStringList{} << 1 << QStringList{QStringLiteral("error box: ") + noFile};
    QTest::newRow("host: a stale X display falls back to headless")
        << host << QStringList{} << QStringList{gone} << 0
        << QStringList{QStringLiteral("profityear-demohost: no usable display at DISPLAY=:97; running headless\n"),
                       QStringLiteral("ShowDlg returned 0")};
    QTest::newRow("host: a stale X display, and a box")
        << host << query << QStringList{gone} << 1 << QStringList{QStringLiteral("error box: ") + noFile};
    QTest::newRow("host: --version needs no display")
        << host << QStringList{QStringLiteral("--version")} << QStringList{gone} << 0
        << QStringList{QStringLiteral("profityear-demohost ")};
    QTest::newRow("host: a stray argument")
        << host << QStringList{headless, QStringLiteral("2025")} << QStringList{offscreen} << 1
        << QStringList{QStringLiteral("unexpected argument '2025'"), QStringLiteral("Usage: ")};
    QTest::newRow("host: --calls not a number")
        << host << QStringList{headless, QStringLiteral("--calls"), QStringLiteral("two")} << QStringList{offscreen} << 1
        << QStringList{QStringLiteral("--calls takes a whole number from 1 up")};
    QTest::newRow("maker: --version") << maker << QStringList{QStringLiteral("--version")} << QStringList{} << 0
                                      << QStringList{QStringLiteral("profityear-makedemodb ")};
    QTest::newRow("maker: a stray argument")
        << maker << QStringList{QStringLiteral("--dir"), QStringLiteral("%tmp"), QStringLiteral("extra")} << QStringList{}
        << 1 << QStringList{QStringLiteral("unexpected argument 'extra'"), QStringLiteral("--dir <folder>")};
}

void TestPlugin::demoProgramsAtTheCommandLine()
{
    // What a person at the terminal sees: the exit status a script can
    // trust, and a stale display that is no crash.
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QFETCH(QStringList, settings);
    QFETCH(int, exitCode);
    QFETCH(QStringList, says);
    QTemporaryDir dir;
    // Settings that name a file that is not there, so that a query fails.
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("config/Borland"))));
    QFile conf(dir.filePath(QStringLiteral("config/Borland/DBExpress.conf")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("[General]\nConnection%20Registry%20File=/nonexistent/dbxconnections.ini\n");
    conf.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        env.remove(QString::fromLatin1(name));
    for (const QString &setting : settings)
        env.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    for (QString &arg : args)
        arg.replace(QStringLiteral("%tmp"), dir.path());
    int rc = -1;
    const QString out = run(binDir() + u'/' + program, args, env, &rc);
    QVERIFY2(rc == exitCode, qPrintable(QStringLiteral("exit %1:\n%2").arg(rc).arg(out)));
    for (const QString &text : says)
        QVERIFY2(out.contains(text), qPrintable(out));
    QVERIFY2(!out.contains(QStringLiteral("qt.qpa")), qPrintable(out)); // Qt's own display complaints stay held back
}

QTEST_MAIN(TestPlugin)
#include "tst_plugin.moc"
