// The plug-in as a host sees it: loaded by path, one exported function.
#include "dialogwatch.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <dlfcn.h>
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
    void cppHostCatchesErrorEscapingModalRun();
    void hostWithoutDisplayGetsAnError();
    void demoHostWritesScreenshot();
    void demoHostWithDisplayLeavesBoxesToTheUser_data();
    void demoHostWithDisplayLeavesBoxesToTheUser();
};

void TestPlugin::exportsOneEntryAlone_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("entry");
    QTest::newRow("plug-in") << pluginPath() << "ShowDlg";
    QTest::newRow("driver") << binDir() + QStringLiteral("/libdbexpint.so") << "getSQLDriverINTERBASE";
}

void TestPlugin::exportsOneEntryAlone()
{
    QFETCH(QString, library);
    QFETCH(QString, entry);
    int rc = 0;
    const QString out = run(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), library},
                            QProcessEnvironment::systemEnvironment(), &rc);
    QCOMPARE(rc, 0);
    QStringList names;
    for (const QString &line : out.split(u'\n', Qt::SkipEmptyParts))
        names << line.section(u' ', -1);
    QCOMPARE(names, QStringList{entry});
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

void TestPlugin::cppHostCatchesErrorEscapingModalRun()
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
    QString caught;
    try {
        showDlg();
    } catch (const std::runtime_error &e) {
        caught = QString::fromUtf8(e.what());
    }
    QCOMPARE(caught, QStringLiteral("host failure"));
    QVERIFY(dialog.isNull()); // released on the way out
    QVERIFY(!QApplication::activeModalWidget());

    whenDialogShows([](QWidget *w) { w->close(); });
    QCOMPARE(showDlg(), 0);
}

void TestPlugin::hostWithoutDisplayGetsAnError()
{
    // Qt itself would end the process; the host gets an error it can catch.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    int rc = -1;
    const QString out = run(binDir() + QStringLiteral("/cpphost"), {pluginPath()}, env, &rc);
    QVERIFY2(rc == 0, qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("ShowDlg raised: 找不到可用的顯示畫面，無法顯示對話框")), qPrintable(out));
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

QTEST_MAIN(TestPlugin)
#include "tst_plugin.moc"
