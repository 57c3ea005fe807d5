// The plug-in as a host sees it: loaded by path, one exported function.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <clocale>
#include <locale.h>

namespace {

// PY_BIN_DIR names the folder of the built programs and libraries; without it they are looked for
// beside this test's own executable, which needs the application object to exist.
QString binDir() { return qEnvironmentVariable("PY_BIN_DIR", QCoreApplication::applicationDirPath()); }
QString pluginPath() { return binDir() + QStringLiteral("/libprofityear.so"); }

// Runs a program to its end in a process of its own, so that a crash or a signal there ends only
// the child, and returns what it printed as UTF-8. Standard output and standard error come back as
// one text, so callers can look for a message without knowing which of them it went to.
QString run(const QString &program, const QStringList &args, const QProcessEnvironment &env, int *exitCode = nullptr)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // A host whose dialog nobody closes would run on for ever. After 60 seconds it is killed, and
    // the second wait collects its end so that the exit status below is known.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
    }
    // A process ended by a signal, the kill above included, has no exit code of its own and is
    // reported as -1. The rows that expect a signal to end the host count on this.
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAll());
}

// The bars of the demo database's year 2025, as the helper prints them.
const QString kDemoBars = QStringLiteral("bars 151261,-168543,125053,166304,193796,167180,-223737,141787,120034,"
                                         "104627,131797,172744");
// What a child lists: what each descriptor it inherited is.
const QString kListDescriptors = QStringLiteral("for f in /proc/$$/fd/*; do readlink \"$f\"; done");

// Demo books in a folder, and the per-user settings that name their files.
struct DemoBooks {
    QString folder;
    QString config; // for XDG_CONFIG_HOME

    // Lets makedemodb fill the folder, then writes the settings file that names the two registry
    // files in it. Returns false if the program fails, with its output as a warning, or if the
    // settings can't be written. A host finds these books once XDG_CONFIG_HOME is set to config.
    bool make(const QString &where)
    {
        folder = where + QStringLiteral("/books");
        config = where + QStringLiteral("/config");
        int made = -1;
        const QString out = run(binDir() + QStringLiteral("/makedemodb"), {QStringLiteral("--dir"), folder},
                                QProcessEnvironment::systemEnvironment(), &made);
        if (made != 0) {
            qWarning("%s", qPrintable(out));
            return false;
        }
        QDir().mkpath(config + QStringLiteral("/Borland"));
        QFile conf(config + QStringLiteral("/Borland/DBExpress.conf"));
        // QString::arg() replaces the marker with the lowest number, in all its places. So one
        // call fills in both %1 and leaves %20, the encoded space of the key names, as it is; a
        // second arg() call would replace the %20.
        return conf.open(QIODevice::WriteOnly)
            && conf.write(QStringLiteral("[General]\nConnection%20Registry%20File=%1/dbxconnections.ini\n"
                                         "Driver%20Registry%20File=%1/dbxdrivers.ini\n")
                              .arg(folder)
                              .toUtf8())
            > 0;
    }
};

// What a child started while the dialog shows reads the host's descriptors
// 0 to 2 as.
const QString kListStandard =
    QStringLiteral("for n in 0 1 2; do t=$(readlink /proc/$PPID/fd/$n); echo \"host fd $n ${t:-closed}\"; done");

// What gfix says of the books: nothing when they are whole.
QString validate(const QString &database)
{
    const QString gfix = QStandardPaths::findExecutable(QStringLiteral("gfix"));
    if (gfix.isEmpty())
        return QStringLiteral("gfix is not installed");
    int rc = -1;
    const QString out = run(gfix, {QStringLiteral("-v"), QStringLiteral("-full"), database},
                            QProcessEnvironment::systemEnvironment(), &rc);
    return rc == 0 ? out.trimmed() : QStringLiteral("gfix exit %1: %2").arg(rc).arg(out);
}

} // namespace

class TestPlugin : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void hostSettingsStayTheHosts_data();
    void hostSettingsStayTheHosts();
    void standardDescriptorsStayTheHosts_data();
    void standardDescriptorsStayTheHosts();
    void xErrorHandlersStayTheHosts_data();
    void xErrorHandlersStayTheHosts();
    void killedHostLeavesTheBooksWhole_data();
    void killedHostLeavesTheBooksWhole();
    void fewDescriptorsAreRefused_data();
    void fewDescriptorsAreRefused();
    void hostPaletteLeavesTheDialogAlone();
    void clientTheHostLoadedFirst();
    void exportsOneEntryAlone_data();
    void exportsOneEntryAlone();
    void plainCHostCallsShowDlg();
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
    void withoutASessionOrLockFolder();

private:
    // The C host on a display ("offscreen", or "xcb" on the private X
    // server), the books' settings and the helper that plays the user.
    QProcessEnvironment hostEnvironment(const QString &platform, const DemoBooks &books) const;
    QProcess m_xvfb;
    QString m_display; // of the private X server, when Xvfb is installed
    QTemporaryDir m_dir;
    DemoBooks m_books;        // in a plain folder
    DemoBooks m_chineseBooks; // in a folder named with Chinese characters and spaces
};

void TestPlugin::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_books.make(m_dir.filePath(QStringLiteral("plain"))));
    QVERIFY(m_chineseBooks.make(m_dir.filePath(QStringLiteral("帳本 2025 年"))));
    if (!QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        // It prints the number it chose once it takes clients. Without
        // -noreset it resets as each host goes and refuses the next meanwhile.
        m_xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                             QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
        if (m_xvfb.waitForReadyRead(10000))
            m_display = u':' + QString::fromLatin1(m_xvfb.readAllStandardOutput()).trimmed();
    }
}

void TestPlugin::cleanupTestCase()
{
    if (m_xvfb.state() != QProcess::NotRunning) {
        m_xvfb.terminate();
        m_xvfb.waitForFinished();
    }
}

QProcessEnvironment TestPlugin::hostEnvironment(const QString &platform, const DemoBooks &books) const
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    if (platform == QLatin1String("xcb"))
        e.insert(QStringLiteral("DISPLAY"), m_display);
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), books.config);
    e.insert(QStringLiteral("LD_PRELOAD"), binDir() + QStringLiteral("/libclosehelper.so"));
    e.insert(QStringLiteral("PY_TEST_YEAR"), QStringLiteral("2025"));
    return e;
}

void TestPlugin::standardDescriptorsStayTheHosts_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QStringList>("closed"); // the host's descriptors closed after the calls
    for (const char *platform : {"offscreen", "xcb"}) {
        const QString p = QString::fromLatin1(platform);
        QTest::addRow("0-2 closed before the first call, %s", platform)
            << p << QStringList{QStringLiteral("close=0,1,2")} << QStringList{"0", "1", "2"};
        QTest::addRow("only 2 closed between calls, %s", platform)
            << p << QStringList{QStringLiteral("between:close=2")} << QStringList{"2"};
    }
}

void TestPlugin::standardDescriptorsStayTheHosts()
{
    // No file of ours takes a number the host left free, so nothing printed
    // reaches one: two calls with a query each (the engine's trace file,
    // taken as 2, once ended the second), the books whole afterwards, and
    // the numbers closed again.
    QFETCH(QString, platform);
    QFETCH(QStringList, settings);
    QFETCH(QStringList, closed);
    if (platform == QLatin1String("xcb") && m_display.isEmpty())
        QSKIP("Xvfb is not installed");
    QTemporaryDir dir;
    DemoBooks books;
    QVERIFY(books.make(dir.path()));
    QProcessEnvironment e = hostEnvironment(platform, books);
    e.insert(QStringLiteral("PY_TEST_CHILD"), kListStandard);
    int rc = -2;
    const QString out = run(binDir() + QStringLiteral("/chost"), QStringList{pluginPath(), QStringLiteral("2")} + settings,
                            e, &rc);
    QVERIFY2(rc == 0, qPrintable(out));
    QCOMPARE(out.count(kDemoBars), 2);
    QVERIFY2(!out.contains(QStringLiteral("box: ")), qPrintable(out));
    for (const QString &fd : closed) {
        QVERIFY2(out.contains(QStringLiteral("fd %1 closed\n").arg(fd)), qPrintable(out));
        // While the dialog showed, the number was held on /dev/null.
        QVERIFY2(out.contains(QStringLiteral("child: host fd %1 /dev/null").arg(fd)), qPrintable(out));
    }
    QCOMPARE(validate(books.folder + QStringLiteral("/demo.fdb")), QString());
}

void TestPlugin::xErrorHandlersStayTheHosts_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("plan");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QString>("child");     // run while each dialog shows
    QTest::addColumn<QStringList>("lines"); // in this order, one after each call
    const QString own = QStringLiteral("error own, I/O own, a BadWindow reached own");
    auto after = [](int call, const QString &what) { return QStringLiteral("X handlers after call %1: %2").arg(call).arg(what); };
    for (const char *platform : {"xcb", "offscreen"}) {
        const QString p = QString::fromLatin1(platform);
        QTest::addRow("the host's own, %s", platform)
            << p << "2" << QStringList{"xerrors=own"} << QString() << QStringList{after(1, own), after(2, own)};
        QTest::addRow("Xlib's defaults, %s", platform)
            << p << "2" << QStringList{"xerrors=default"} << QString()
            << QStringList{after(1, "error default, I/O default"), after(2, "error default, I/O default")};
    }
    // What the host sets between calls is what it finds after the next.
    const QString second = QStringLiteral("error second, I/O own, a BadWindow reached second");
    QTest::newRow("the host's second one between calls, xcb")
        << "xcb" << "3" << QStringList{"xerrors=own", "between:xerror=second"} << QString()
        << QStringList{after(1, own), after(2, second), after(3, second)};
    // One a host thread sets while the dialog shows stays the host's too.
    QTest::newRow("the host's second one during the first call, xcb")
        << "xcb" << "2" << QStringList{"xerrors=own", "during:xerror=second"}
        << QStringLiteral("kill -USR2 $PPID; sleep 0.3") << QStringList{after(1, second), after(2, second)};
    // A call refused for its thread changes nothing either.
    QTest::newRow("a refused call from a thread between, xcb")
        << "xcb" << "m,t,m" << QStringList{"xerrors=own"} << QString()
        << QStringList{after(1, own), after(2, own), after(3, own)};
}

void TestPlugin::xErrorHandlersStayTheHosts()
{
    // Qt's X11 platform sets the process's Xlib error handlers as it opens
    // its display; a host with a display of its own finds its handlers in
    // place after every call, and an X error of its display reaches them.
    QFETCH(QString, platform);
    QFETCH(QString, plan);
    QFETCH(QStringList, settings);
    QFETCH(QString, child);
    QFETCH(QStringList, lines);
    if (m_display.isEmpty())
        QSKIP("Xvfb is not installed");
    QProcessEnvironment e = hostEnvironment(platform, m_books);
    e.insert(QStringLiteral("DISPLAY"), m_display); // the host's own display
    if (!child.isEmpty())
        e.insert(QStringLiteral("PY_TEST_CHILD"), child);
    int rc = -2;
    const QString out = run(binDir() + QStringLiteral("/chost"), QStringList{pluginPath(), plan} + settings, e, &rc);
    QVERIFY2(rc == 0, qPrintable(out));
    QCOMPARE(out.count(kDemoBars), int(plan.count(u'm') + (plan.at(0).isDigit() ? plan.toInt() : 0)));
    QStringList got;
    for (const QString &line : out.split(u'\n'))
        if (line.startsWith(QStringLiteral("X handlers")))
            got << line;
    QCOMPARE(got, lines);
}

void TestPlugin::killedHostLeavesTheBooksWhole_data()
{
    QTest::addColumn<QString>("platform");
    QTest::newRow("offscreen") << "offscreen";
    QTest::newRow("xcb") << "xcb";
}

void TestPlugin::killedHostLeavesTheBooksWhole()
{
    // Standard error closed between two calls; in the second, after a
    // query, a call from another thread prints its one-line refusal and the
    // host is killed while the dialog shows. The books must still open.
    QFETCH(QString, platform);
    if (platform == QLatin1String("xcb") && m_display.isEmpty())
        QSKIP("Xvfb is not installed");
    QTemporaryDir dir;
    DemoBooks books;
    QVERIFY(books.make(dir.path()));
    QProcessEnvironment e = hostEnvironment(platform, books);
    const QString marker = dir.filePath(QStringLiteral("first-dialog"));
    e.insert(QStringLiteral("PY_TEST_CHILD"), QStringLiteral("if [ -e '%1' ]; then kill -USR1 $PPID; sleep 30; fi; "
                                                             "touch '%1'")
                                                  .arg(marker));
    int rc = -2;
    const QString out = run(binDir() + QStringLiteral("/chost"),
                            {pluginPath(), QStringLiteral("2"), QStringLiteral("between:close=2"), QStringLiteral("usr1=call")},
                            e, &rc);
    QVERIFY2(rc == -1 && out.contains(QStringLiteral("killing the host")), qPrintable(out));
    QCOMPARE(out.count(kDemoBars), 2);
    QCOMPARE(validate(books.folder + QStringLiteral("/demo.fdb")), QString());
    e.remove(QStringLiteral("PY_TEST_CHILD"));
    const QString again = run(binDir() + QStringLiteral("/chost"), {pluginPath()}, e, &rc);
    QVERIFY2(rc == 0 && again.contains(kDemoBars), qPrintable(again));
}

void TestPlugin::fewDescriptorsAreRefused_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QStringList>("args"); // after the library
    QTest::addColumn<int>("shown");        // calls with the twelve months
    QTest::addColumn<int>("refused");      // calls refused with the one line
    const QString c = QStringLiteral("chost"), qt = QStringLiteral("qthost"), two = QStringLiteral("2");
    for (const char *platform : {"offscreen", "xcb"}) {
        const QString p = QString::fromLatin1(platform);
        for (const char *limit : {"8", "11", "14"})
            QTest::addRow("limit %s, %s", limit, platform) << p << c << QStringList{two, QStringLiteral("limit=") + limit}
                                                           << 0 << 2;
        QTest::addRow("1012 of 1024 open, %s", platform) << p << c << QStringList{two, QStringLiteral("free=12")} << 0 << 2;
        QTest::addRow("just enough for both, %s", platform)
            << p << c << QStringList{two, QStringLiteral("free=24"), QStringLiteral("between:free=16")} << 2 << 0;
        QTest::addRow("just too few for the second, %s", platform)
            << p << c << QStringList{two, QStringLiteral("free=24"), QStringLiteral("between:free=15")} << 1 << 1;
        // Its own application object exists: the later calls' figure.
        QTest::addRow("Qt host, just enough, %s", platform) << p << qt << QStringList{"--free", "16"} << 1 << 0;
        QTest::addRow("Qt host, one too few, %s", platform) << p << qt << QStringList{"--free", "15"} << 0 << 1;
    }
}

void TestPlugin::fewDescriptorsAreRefused()
{
    // With too few descriptors the dialog would end the host (GLib) or hang
    // it (the display connection): it is refused with one line, and the
    // least it takes is enough for a query.
    QFETCH(QString, platform);
    QFETCH(QString, host);
    QFETCH(QStringList, args);
    QFETCH(int, shown);
    QFETCH(int, refused);
    if (platform == QLatin1String("xcb") && m_display.isEmpty())
        QSKIP("Xvfb is not installed");
    int rc = -2;
    const QString out =
        run(binDir() + u'/' + host, QStringList{pluginPath()} + args, hostEnvironment(platform, m_books), &rc);
    QVERIFY2(rc == 0, qPrintable(out));
    QCOMPARE(out.count(QStringLiteral("ShowDlg returned 0")), shown + refused);
    QCOMPARE(out.count(kDemoBars), shown);
    QCOMPARE(out.count(QStringLiteral("損益統計分析圖: 可開啟的檔案太少")), refused);
    QVERIFY2(!out.contains(QStringLiteral("box: ")), qPrintable(out));
}

void TestPlugin::hostSettingsStayTheHosts_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QStringList>("settings"); // the C host's, after the plan
    QTest::addColumn<QStringList>("env");      // NAME=value, or -NAME to unset
    QTest::addColumn<bool>("query");           // the year 2025 is queried in the dialog
    QTest::addColumn<bool>("chinese");         // the books are in the folder with Chinese characters
    QTest::addColumn<QStringList>("lines");    // each must be in the output
    QTest::addColumn<int>("exitCode");         // -1: ended by a signal

    const QString c = QStringLiteral("chost"), qt = QStringLiteral("qthost");
    const QStringList none;
    auto row = [&](const char *name, const QString &host, const QStringList &settings, const QStringList &env,
                   const QStringList &lines, int exitCode = 0, bool query = true, bool chinese = false) {
        QTest::newRow(name) << host << settings << env << query << chinese << lines << exitCode;
    };
    row("rounding upward", c, {"round=upward"}, none, {"rounding mode upward"});
    row("rounding toward zero", c, {"round=towardzero"}, none, {"rounding mode towardzero"});
    // A query's arithmetic raises the inexact flag; the host's are its own.
    row("floating-point flags clear", c, {"flags=none"}, none, {"floating-point flags none"});
    row("floating-point flag of the host's", c, {"flags=divbyzero"}, none, {"floating-point flags divbyzero"});
    row("SIGINT ignored", c, {"SIGINT=ignore", "raise=SIGINT"}, none, {"SIGINT ignore", "survived SIGINT"});
    row("SIGINT at its default", c, {"SIGINT=default", "raise=SIGINT"}, none, {"SIGINT default"}, -1);
    row("SIGTERM at its default", c, {"SIGTERM=default", "raise=SIGTERM"}, none, {"SIGTERM default"}, -1);
    row("SIGTERM to a handler of the host's", c, {"SIGTERM=handler", "raise=SIGTERM"}, none,
        {"SIGTERM handler", "host handler 15", "survived SIGTERM"});
    row("a child started after the call", c, {"child"}, none, {"child: /dev/null"});
    row("a child started while the dialog shows", c, none, {"PY_TEST_CHILD=" + kListDescriptors},
        {"child: /dev/null"});
    row("a host thread sets a handler and opens pipes all through", c, {"meddle", "SIGTERM=default", "child"}, none,
        {"the host's handler stayed, its pipes stayed inheritable", "SIGTERM default", "child: /dev/null"});
    row("standard error a pipe without reader", c, {"stderr=broken"}, none, {"ShowDlg returned 0"});
    row("standard error a pipe without reader, no display", c, {"stderr=broken"},
        {"-QT_QPA_PLATFORM", "-DISPLAY", "-WAYLAND_DISPLAY"}, {"ShowDlg returned 0"}, 0, false);
    row("Turkish locale", c, {"setlocale"}, {"LC_ALL=tr_TR.UTF-8"}, {"numeric locale tr_TR.UTF-8"});
    row("Turkish locale, Qt host", qt, none, {"LC_ALL=tr_TR.UTF-8"}, {"ShowDlg returned 0"});
    row("books in a folder with Chinese characters and spaces", c, none, none, {"ShowDlg returned 0"}, 0, true, true);
    // Between runs the books are free for the host's other programs. The
    // backup runs without the test's preloaded helper, as a host's would (in
    // the sanitizer build the helper would bring the sanitizer's runtime in).
    row("a backup while the dialog shows after a query", c, none,
        {"PY_TEST_CHILD=env -u LD_PRELOAD gbak -b -user SYSDBA '" + m_books.folder + "/demo.fdb' '" + m_dir.filePath("backup.fbk")
         + "' 2>&1 && echo backed up"},
        {"child: backed up"});
    // The host's own signals at the process during the run and the dialog's
    // close: its handlers take them, and the months and the close are whole.
    const QString alarmTaken = QStringLiteral("signals taken: alarm yes, SIGUSR1 no, SIGCHLD no");
    const QString burstsTaken = QStringLiteral("signals taken: alarm no, SIGUSR1 yes, SIGCHLD yes");
    const QStringList held{"PY_TEST_HOLD_MS=450"};
    row("SIGALRM every 10 ms", c, {"alarm=10"}, none, {alarmTaken});
    row("SIGALRM every 10 ms, no SA_RESTART", c, {"alarm=10:interrupt"}, none, {alarmTaken});
    row("SIGALRM every 50 ms, no SA_RESTART", c, {"alarm=50:interrupt"}, held, {alarmTaken});
    row("SIGALRM every 200 ms", c, {"alarm=200"}, held, {alarmTaken});
    row("SIGALRM every 200 ms, no SA_RESTART", c, {"alarm=200:interrupt"}, held, {alarmTaken});
    row("SIGUSR1 and SIGCHLD bursts", c, {"bursts"}, none, {burstsTaken});
    row("SIGUSR1 and SIGCHLD bursts, no SA_RESTART", c, {"bursts:interrupt"}, held, {burstsTaken});
}

void TestPlugin::hostSettingsStayTheHosts()
{
    // Whatever the host set up, the plug-in and the database client it
    // brings leave it so: during the call, and after.
    QFETCH(QString, host);
    QFETCH(QStringList, settings);
    QFETCH(QStringList, env);
    QFETCH(bool, query);
    QFETCH(bool, chinese);
    QFETCH(QStringList, lines);
    QFETCH(int, exitCode);
    if (env.contains(QStringLiteral("LC_ALL=tr_TR.UTF-8"))) {
        if (locale_t l = newlocale(LC_ALL_MASK, "tr_TR.UTF-8", locale_t(nullptr)))
            freelocale(l);
        else
            QSKIP("the locale tr_TR.UTF-8 is not installed (the test command makes it)");
    }
    const DemoBooks &books = chinese ? m_chineseBooks : m_books;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), books.config);
    e.insert(QStringLiteral("LD_PRELOAD"), binDir() + QStringLiteral("/libclosehelper.so"));
    if (query)
        e.insert(QStringLiteral("PY_TEST_YEAR"), QStringLiteral("2025"));
    for (const QString &setting : env) {
        if (setting.startsWith(u'-'))
            e.remove(setting.mid(1));
        else
            e.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    }
    QStringList args{pluginPath()};
    if (host == QLatin1String("chost"))
        args << QStringLiteral("1") << settings;
    int rc = -2;
    QElapsedTimer clock;
    clock.start();
    const QString out = run(binDir() + u'/' + host, args, e, &rc);
    QVERIFY2(rc == exitCode, qPrintable(QStringLiteral("exit %1\n%2").arg(rc).arg(out)));
    // A hung host is killed after a minute; a whole call takes a second or two.
    QVERIFY2(clock.elapsed() < 20000, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
    const QStringList got = out.split(u'\n');
    for (const QString &line : lines)
        QVERIFY2(got.contains(line), qPrintable(line + QStringLiteral(" missing in\n") + out));
    // Every thread the plug-in started had ended before the process's exit.
    QVERIFY2(!out.contains(QStringLiteral("QWaitCondition")), qPrintable(out));
    if (query) {
        QVERIFY2(got.contains(kDemoBars), qPrintable(out));
        QVERIFY2(!out.contains(QStringLiteral("box: ")), qPrintable(out));
    }
    // No child got the database or the engine's lock and monitor files.
    const QString lockFolder = qEnvironmentVariable("FIREBIRD_LOCK");
    for (const QString &line : got)
        if (line.startsWith(QStringLiteral("child: ")))
            QVERIFY2(!line.contains(books.folder) && (lockFolder.isEmpty() || !line.contains(lockFolder)),
                     qPrintable(line));
}

void TestPlugin::clientTheHostLoadedFirst()
{
    // The host loaded another product's client of the name VendorLib gives
    // before it called: the system hands the plug-in that copy. The box
    // names that file and what it lacks, and the grid shows no amounts, as
    // no month was computed.
    const QString client = qEnvironmentVariable("PARTIAL_CLIENT");
    QVERIFY(QFileInfo(client).isFile());
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), m_books.config);
    e.insert(QStringLiteral("LD_PRELOAD"), binDir() + QStringLiteral("/libclosehelper.so"));
    e.insert(QStringLiteral("PY_TEST_YEAR"), QStringLiteral("2025"));
    int rc = -2;
    const QString out = run(binDir() + QStringLiteral("/chost"), {pluginPath(), QStringLiteral("1"), QStringLiteral("preload=") + client}, e, &rc);
    QVERIFY2(rc == 0, qPrintable(out));
    QStringList emptyMonths;
    for (int m = 1; m <= 12; ++m)
        emptyMonths << QStringLiteral("%1|").arg(m, 2, 10, QLatin1Char('0'));
    const QStringList got = out.split(u'\n');
    for (const QString &line : {QStringLiteral("box: Unable to Load libfbclient.so.2"),
                                QStringLiteral("用戶端程式庫「%1」缺少函式 isc_start_multiple.").arg(client),
                                QStringLiteral("bars "), QStringLiteral("grid ") + emptyMonths.join(u',')})
        QVERIFY2(got.contains(line), qPrintable(line + QStringLiteral(" missing in\n") + out));
}

void TestPlugin::hostPaletteLeavesTheDialogAlone()
{
    // A Qt host with a dark palette of its own, or a system whose platform
    // theme gives a dark one (qt6ct's "darker": white window text): the
    // dialog after a run looks as under the default palette, pixel for
    // pixel, its grid's text readable on its designed light rows; and the
    // host's palette is its own again.
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), m_books.config);
    e.insert(QStringLiteral("LD_PRELOAD"), binDir() + QStringLiteral("/libclosehelper.so"));
    e.insert(QStringLiteral("PY_TEST_YEAR"), QStringLiteral("2025"));
    e.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
    QDir().mkpath(m_books.config + QStringLiteral("/qt6ct"));
    QFile theme(m_books.config + QStringLiteral("/qt6ct/qt6ct.conf"));
    QVERIFY(theme.open(QIODevice::WriteOnly));
    theme.write("[Appearance]\ncolor_scheme_path=/usr/share/qt6ct/colors/darker.conf\ncustom_palette=true\n");
    theme.close();
    enum { Plain, HostsDark, SystemsDark };
    QImage pictures[3];
    for (int look : {Plain, HostsDark, SystemsDark}) {
        const QString shot = m_dir.filePath(QStringLiteral("palette-%1.png").arg(look));
        e.insert(QStringLiteral("PY_TEST_SHOT"), shot);
        QStringList args{pluginPath()};
        if (look == HostsDark)
            args << QStringLiteral("--dark");
        QProcessEnvironment runEnv = e;
        if (look == SystemsDark)
            runEnv.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("qt6ct"));
        int rc = -2;
        const QString out = run(binDir() + QStringLiteral("/qthost"), args, runEnv, &rc);
        QVERIFY2(rc == 0, qPrintable(out));
        QVERIFY2(out.contains(kDemoBars), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("host palette its own")), qPrintable(out));
        if (look == SystemsDark) // the theme's palette is in force (qt6ct installed)
            QVERIFY2(out.contains(QStringLiteral("window text #ffffff")), qPrintable(out));
        pictures[look] = QImage(shot).convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!pictures[look].isNull());
        if (look == Plain)
            continue;
        QCOMPARE(pictures[look].size(), pictures[Plain].size());
        int differing = 0;
        for (int y = 0; y < pictures[Plain].height(); ++y)
            for (int x = 0; x < pictures[Plain].width(); ++x)
                differing += pictures[Plain].pixel(x, y) != pictures[look].pixel(x, y) ? 1 : 0;
        QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 pixels differ in %2").arg(differing).arg(shot)));
    }
}

void TestPlugin::exportsOneEntryAlone_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QStringList>("entries"); // sorted
    QTest::newRow("plug-in") << pluginPath() << QStringList{QStringLiteral("ShowDlg")};
    QTest::newRow("driver") << binDir() + QStringLiteral("/libdbexpint.so")
                            << QStringList{QStringLiteral("dbxDriverIdentity"), QStringLiteral("getSQLDriverINTERBASE")};
}

// nm lists the symbols the library defines for others, one a line as address, type letter and
// name, so the last field is the name. Comparing the whole sorted list makes a symbol too many
// fail just as a missing one does.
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
    // The letter T marks a global symbol in the code section, so an entry must be a function and
    // not data of the same name.
    for (const QString &entry : entries)
        QVERIFY2(out.contains(QStringLiteral(" T ") + entry), qPrintable(out));
}

// The plan "2" makes the host call ShowDlg twice in one process, so the second call has to work
// with whatever the first one left behind. Each call must show a dialog with the right title and
// return 0.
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

void TestPlugin::brokenDisplayIsReported_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QStringList>("settings"); // NAME=value; all display settings unset first
    const QString c = QStringLiteral("chost"), cpp = QStringLiteral("cpphost");
    QTest::newRow("no display at all") << c << QStringList{};
    QTest::newRow("no display, C++ host") << cpp << QStringList{};
    QTest::newRow("X display not there") << c << QStringList{QStringLiteral("DISPLAY=:93")};
    QTest::newRow("no such platform") << c << QStringList{QStringLiteral("QT_QPA_PLATFORM=nosuchplatform")};
    // Qt takes a list of platforms separated by semicolons and tries them in turn. The first does
    // not exist and the second, xcb, has no DISPLAY to connect to, so the whole list fails.
    QTest::newRow("no such platform, then none") << c << QStringList{QStringLiteral("QT_QPA_PLATFORM=nosuch;xcb")};
    // A Wayland client looks for its socket by this name in XDG_RUNTIME_DIR, and no compositor is
    // expected to have made one there.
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
    // The desktop that runs the tests has these set. They are cleared first so that the row alone
    // decides which display the host finds.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        env.remove(QString::fromLatin1(name));
    for (const QString &setting : settings)
        env.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    int rc = -1;
    const QString out = run(binDir() + u'/' + host, {pluginPath()}, env, &rc);
    QVERIFY2(rc == 0, qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("ShowDlg returned 0")), qPrintable(out));
    // Exactly one line is allowed, so a failure reported twice is an error as well. No close
    // helper is preloaded here: if a dialog did come up, nobody would close it and run() would end
    // the host after its time limit.
    QCOMPARE(out.count(QStringLiteral("損益統計分析圖: 找不到可用的顯示畫面，無法顯示對話框")), 1);
}

void TestPlugin::callsFromThreads_data()
{
    QTest::addColumn<QString>("plan");
    QTest::addColumn<QStringList>("results"); // the result lines, in order
    QTest::addColumn<int>("refused");         // calls refused for their thread
    // The host marks calls made off its main thread, so the result lines show both the value
    // returned and where the call was made.
    const QString main = QStringLiteral("ShowDlg returned 0"), thread = main + QStringLiteral(" on a thread");
    QTest::newRow("main, then a thread") << "m,t" << QStringList{main, thread} << 1;
    QTest::newRow("a thread, then main") << "t,m" << QStringList{thread, main} << 1;
    QTest::newRow("a thread only, then exit") << "t" << QStringList{thread} << 0;
    // Each t is a thread of its own, so the second is refused although neither of them is the main
    // thread.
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
    // Comparing the lists checks the number and order of the calls too, not just that each
    // returned 0.
    QCOMPARE(got, results);
    // A refused call shows no dialog. For "m,t,m" three results less one refused leave two dialogs
    // to close.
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
    // An inherited value could change how Qt scales, and then the scale factor set above would not
    // be the only thing that decides the dialog's size.
    env.remove(QStringLiteral("QT_ENABLE_HIGHDPI_SCALING"));
    env.insert(QStringLiteral("LD_PRELOAD"), binDir() + QStringLiteral("/libclosehelper.so"));
    int rc = -1;
    const QString out = run(binDir() + QStringLiteral("/chost"), {pluginPath()}, env, &rc);
    QVERIFY2(rc == 0, qPrintable(out));
    // The helper prints the dialog's frame and the area available on the screen, each as x,y and
    // width x height. The positions may be negative, for a dialog that sticks out to the left or
    // the top.
    static const QRegularExpression shown(QStringLiteral("closing dialog '.*' at (-?\\d+),(-?\\d+) (\\d+)x(\\d+) "
                                                         "within (-?\\d+),(-?\\d+) (\\d+)x(\\d+)"));
    const QRegularExpressionMatch m = shown.match(out);
    QVERIFY2(m.hasMatch(), qPrintable(out));
    auto n = [&](int i) { return m.captured(i).toInt(); };
    const QRect frame(n(1), n(2), n(3), n(4)), available(n(5), n(6), n(7), n(8));
    QVERIFY(!available.isEmpty());
    // The top 20 units of the frame stand for the caption bar. The strip is as wide as the frame,
    // so a frame wider than the available area fails too, but the frame may run off the bottom of
    // the screen.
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
    // The way out after a failed start of the display must put the locale back as well. The host
    // still ends with 0.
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
    // LC_ALL only offers the German locale to a program that calls setlocale. The plan carries no
    // such setting, so a change of locale would have to come from the call.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    env.insert(QStringLiteral("LD_PRELOAD"), binDir() + QStringLiteral("/libclosehelper.so"));
    int rc = -1;
    const QString out = run(binDir() + QStringLiteral("/chost"), {pluginPath(), plan}, env, &rc);
    QVERIFY2(rc == 0, qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("ShowDlg returned 0")), qPrintable(out));
    // Under a decimal comma, reading "1.5" would stop at the point and give 1. The line end in
    // both texts rules out longer lines, such as a locale name that merely starts with C.
    QVERIFY2(out.contains(QStringLiteral("1.5 reads as 1.5\n")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("numeric locale C\n")), qPrintable(out));
}

// Runs the demo host with neither an X nor a Wayland display and without the close helper, so it
// has to show, picture and close the dialog by itself.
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
    // These are the least width and height the picture may have; a larger one passes.
    QVERIFY(image.width() >= 688 && image.height() >= 446);
}

void TestPlugin::demoHostWithDisplayLeavesBoxesToTheUser_data()
{
    QTest::addColumn<bool>("database");
    QTest::addColumn<int>("closes"); // what the user closes: error boxes and the dialog
    QTest::newRow("query runs") << true << 1;
    // The user closes the error box and then the dialog, which makes two. When the query runs
    // there is only the dialog.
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
    // The settings are written in both cases. Without the database they name files in a folder
    // that was never made, and that is what makes the connection fail.
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("config/Borland"))));
    QFile conf(dir.filePath(QStringLiteral("config/Borland/DBExpress.conf")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write(QStringLiteral("[General]\nConnection%20Registry%20File=%1/dbxconnections.ini\n"
                              "Driver%20Registry%20File=%1/dbxdrivers.ini\n")
                   .arg(files)
                   .toUtf8());
    // Closing the file writes out what QFile still buffers, before the demo host reads it from its
    // own process.
    conf.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A DISPLAY that is set keeps the demo host from going headless, while the offscreen platform
    // keeps the run from needing a real X server.
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("LD_PRELOAD"), binDir() + QStringLiteral("/libclosehelper.so"));
    int rc = -1;
    const QString out = run(binDir() + QStringLiteral("/demohost"),
                            {QStringLiteral("--year"), QStringLiteral("2025"), QStringLiteral("--query")}, env, &rc);
    QVERIFY2(rc == 0, qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("ShowDlg returned 0")), qPrintable(out));
    // A headless demo host prints "error box" for a box it dismisses itself, so that text must not
    // appear here; the helper's own lines count the closings.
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

    // The exit code is 1 although ShowDlg returned 0: in a headless run nobody sees the box, so
    // the demo host prints its text and lets the run fail.
    QTest::newRow("host: an error box headless fails the run")
        << host << QStringList{headless} + query << QStringList{offscreen} << 1
        << QStringList{QStringLiteral("error box: ") + noFile, QStringLiteral("ShowDlg returned 0")};
    QTest::newRow("host: no display is a headless run")
        << host << query << QStringList{} << 1 << QStringList{QStringLiteral("error box: ") + noFile};
    // No query is asked for, so no box comes up and the run ends with 0 after the one line about
    // the display. The next row adds the query and gets 1.
    QTest::newRow("host: a stale X display falls back to headless")
        << host << QStringList{} << QStringList{gone} << 0
        << QStringList{QStringLiteral("profityear-demohost: no usable display at DISPLAY=:97; running headless\n"),
                       QStringLiteral("ShowDlg returned 0")};
    QTest::newRow("host: a stale X display, and a box")
        << host << query << QStringList{gone} << 1 << QStringList{QStringLiteral("error box: ") + noFile};
    // The name is expected with the blank after it but without the version, so the row holds for
    // any version. The stale display must not matter, as no dialog is shown.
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
    // The temporary folder does not exist yet when the rows are made, so %tmp stands for it and
    // the test puts the real path in.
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
    // The bytes are written as they stand, so the %20 in the key needs no care here as it does
    // with QString::arg().
    conf.write("[General]\nConnection%20Registry%20File=/nonexistent/dbxconnections.ini\n");
    conf.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        env.remove(QString::fromLatin1(name));
    for (const QString &setting : settings)
        env.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    // This comes after the row's settings, so each run reads the settings file written above and
    // not that of the person running the tests.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    for (QString &arg : args)
        arg.replace(QStringLiteral("%tmp"), dir.path());
    int rc = -1;
    const QString out = run(binDir() + u'/' + program, args, env, &rc);
    // The output goes into the message along with the exit code, since the child's text is the
    // only trace of why it ended that way.
    QVERIFY2(rc == exitCode, qPrintable(QStringLiteral("exit %1:\n%2").arg(rc).arg(out)));
    for (const QString &text : says)
        QVERIFY2(out.contains(text), qPrintable(out));
    QVERIFY2(!out.contains(QStringLiteral("qt.qpa")), qPrintable(out)); // Qt's own display complaints stay held back
}

void TestPlugin::withoutASessionOrLockFolder()
{
    // Run as from a service or cron: no runtime folder, no FIREBIRD_LOCK.
    // The installed programs choose the user's own folders and say nothing
    // about the runtime folder, nor does the plug-in in a host without Qt.
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"XDG_RUNTIME_DIR", "FIREBIRD_LOCK", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("TMPDIR"), dir.path()); // where Qt's fallback runtime folder goes
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString books = dir.filePath(QStringLiteral("books"));
    int rc = -1;
    QString out = run(binDir() + QStringLiteral("/makedemodb"), {QStringLiteral("--dir"), books, QStringLiteral("--write-settings")},
                      env, &rc);
    QVERIFY2(rc == 0 && out.contains(QStringLiteral("now names the two files")), qPrintable(out));
    QVERIFY2(!out.contains(QStringLiteral("XDG_RUNTIME_DIR")), qPrintable(out));
    const QStringList runtimes = QDir(dir.path()).entryList({QStringLiteral("runtime-*")}, QDir::Dirs);
    QCOMPARE(runtimes.size(), 1);
    const QFileInfo lock(dir.filePath(runtimes.first() + QStringLiteral("/firebird")));
    QVERIFY(lock.isDir());
    QCOMPARE(lock.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
    QVERIFY2(!QDir(lock.filePath()).isEmpty(), "the engine kept no lock file there");

    // Once the settings name the files, the maker has nothing more to say.
    out = run(binDir() + QStringLiteral("/makedemodb"), {QStringLiteral("--dir"), books}, env, &rc);
    QVERIFY2(rc == 0 && out.isEmpty(), qPrintable(out));

    out = run(binDir() + QStringLiteral("/demohost"), {QStringLiteral("--year"), QStringLiteral("2025"), QStringLiteral("--query")},
              env, &rc);
    QVERIFY2(rc == 0 && out.contains(QStringLiteral("ShowDlg returned 0")), qPrintable(out));
    QVERIFY2(!out.contains(QStringLiteral("XDG_RUNTIME_DIR")) && !out.contains(QStringLiteral("error box")), qPrintable(out));
    out = run(binDir() + QStringLiteral("/demohost"), {QStringLiteral("--version")}, env, &rc);
    QVERIFY2(rc == 0 && !out.contains(QStringLiteral("XDG_RUNTIME_DIR")), qPrintable(out));

    // The plug-in's own application object in a C host, the lock folder set.
    QTemporaryDir other;
    env.insert(QStringLiteral("TMPDIR"), other.path());
    env.insert(QStringLiteral("FIREBIRD_LOCK"), lock.filePath());
    env.insert(QStringLiteral("LD_PRELOAD"), binDir() + QStringLiteral("/libclosehelper.so"));
    env.insert(QStringLiteral("PY_TEST_YEAR"), QStringLiteral("2025"));
    out = run(binDir() + QStringLiteral("/chost"), {pluginPath()}, env, &rc);
    QVERIFY2(rc == 0 && out.contains(kDemoBars), qPrintable(out));
    QVERIFY2(!out.contains(QStringLiteral("XDG_RUNTIME_DIR")), qPrintable(out));
}

// The macro makes the application object before it runs the test slots; binDir() counts on that
// when it asks for the application's folder.
QTEST_MAIN(TestPlugin)
#include "tst_plugin.moc"
