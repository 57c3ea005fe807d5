// (Long: every way of connecting over the one set of connection files.)
// Connecting through the connection entry "Kestrel": where the files are
// looked for, every failure in its own words (never with the password), the
// module reference of the dialog's dataset, and when a connection opens and
// closes.
#include "tests/sqlfixture.h"

#include <QCoreApplication>

#include <QRandomGenerator>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

using namespace sqlfixture;

namespace {
const QString kPassword = sqlfixture::password(QStringLiteral("S3cret-pw!")); // the server's on Windows
}

class TestSqlConnect : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void failures_data();
    void failures();
    void failedConnectTriesAgain();
    void locatesTheFiles();
    void systemSettingsAreTheFallback();
    void neverLoadsFromWorkingDirectory_data();
    void neverLoadsFromWorkingDirectory();
    void referenceFollowsTheModule();
    void secondQueryReadsNoFileAgain();
    void releasingUnusedModuleOpensNothing();
    void releasingModuleClosesConnection();
    void driverOfAnotherVersionIsNotCalled();
    void passwordLeavesNoCopy();
    void fifosCountAsMissing();

private:
    QString path(const QString &name) const { return m_folder.path(name); }
    void writeFiles(const QString &connections, const QString &drivers);

    SqlFolder m_folder;
    QString m_connections;
    QString m_drivers;
    QString m_database;
};

void TestSqlConnect::initTestCase()
{
    QVERIFY(m_folder.setUp(QStringLiteral("files")));
    m_connections = m_folder.connections();
    m_drivers = m_folder.drivers();
    m_database = m_folder.database(QStringLiteral("acc.fdb"), QStringLiteral("acc_mast.sql"));
    QVERIFY(!m_database.isNull());
    QVERIFY(!m_folder.database(QStringLiteral("empty.fdb")).isNull());
}

void TestSqlConnect::init()
{
    m_folder.registerFiles();
    writeFiles(kestrel(m_database), interbaseDriver());
}

void TestSqlConnect::writeFiles(const QString &connections, const QString &drivers)
{
    QFile::remove(m_connections);
    QFile::remove(m_drivers);
    if (!connections.isNull())
        writeText(m_connections, connections);
    if (!drivers.isNull())
        writeText(m_drivers, drivers);
}

void TestSqlConnect::failures_data()
{
    QTest::addColumn<QString>("connections"); // null: no file
    QTest::addColumn<QString>("drivers");     // null: no file
    QTest::addColumn<QString>("expected");    // %C, %D: the two files, %T: the test folder
    QTest::addColumn<QString>("match");       // exact, prefix or contains

    const QString db = QStringLiteral("%T/acc.fdb");
    const QString entry = kestrel(db, kPassword);
    const QString driver = interbaseDriver();
    auto driverWith = [&](const QString &from, const QString &to) { return QString(driver).replace(from, to); };
    const QString exact = QStringLiteral("exact");

    QTest::newRow("no connections file") << QString() << driver << "Driver/Connection Registry File '%C' not found"
                                         << exact;
    QTest::newRow("no Kestrel section") << QString(entry).replace(QStringLiteral("[Kestrel]"), QStringLiteral("[Other]"))
                                        << driver << "Missing DriverName property" << exact;
    QTest::newRow("empty DriverName") << QString(entry).replace(QStringLiteral("DriverName=Interbase"),
                                                                QStringLiteral("DriverName="))
                                      << driver << "Missing DriverName property" << exact;
    // The designed list holds a Database, but the entry replaces it wholesale.
    QTest::newRow("entry without Database")
        << QStringLiteral("[Kestrel]\nDriverName=Interbase\nUser_Name=SYSDBA\nPassword=%1\n").arg(kPassword) << driver
        << "Missing Database property" << exact;
    QTest::newRow("blank Database") << QString(entry).replace(db, QStringLiteral("  ")) << driver
                                    << "Missing Database property" << exact;
    QTest::newRow("no drivers file") << entry << QString() << "Driver/Connection Registry File '%D' not found" << exact;
    QTest::newRow("no driver section") << entry << driverWith(QStringLiteral("[Interbase]"), QStringLiteral("[Oracle]"))
                                       << "DLL/Shared Library Name not Set" << exact;
    QTest::newRow("no LibraryName") << entry << driverWith(QStringLiteral("LibraryName=libdbexpint.so"), QString())
                                    << "DLL/Shared Library Name not Set" << exact;
    QTest::newRow("blank VendorLib") << entry << driverWith(QStringLiteral("libfbclient.so.2"), QStringLiteral("  "))
                                     << "DLL/Shared Library Name not Set" << exact;
    QTest::newRow("driver does not load")
        << entry << driverWith(QStringLiteral("libdbexpint.so"), QStringLiteral(" libnosuchdriver.so "))
        << "Unable to Load libnosuchdriver.so" << exact;
    QTest::newRow("no such entry function")
        << entry << driverWith(QStringLiteral("=getSQLDriverINTERBASE"), QStringLiteral("=getSQLDriverNOSUCH"))
        << "Unable to Find Procedure getSQLDriverNOSUCH" << exact;
    // A library that is not our driver is never called, whatever it exports.
    QTest::newRow("client library as the driver")
        << entry << driverWith(QStringLiteral("LibraryName=libdbexpint.so"), QStringLiteral("LibraryName=libfbclient.so.2"))
        << "Unable to Load libfbclient.so.2\nlibfbclient.so.2 不是相容的資料庫驅動程式" << exact;
    QTest::newRow("client library and one of its functions")
        << entry
        << driverWith(QStringLiteral("LibraryName=libdbexpint.so"), QStringLiteral("LibraryName=libfbclient.so.2"))
               .replace(QStringLiteral("=getSQLDriverINTERBASE"), QStringLiteral("=isc_attach_database"))
        << "Unable to Load libfbclient.so.2\nlibfbclient.so.2 不是相容的資料庫驅動程式" << exact;
    QTest::newRow("the plug-in itself and ShowDlg")
        << entry
        << driverWith(QStringLiteral("LibraryName=libdbexpint.so"), QStringLiteral("LibraryName=libprofityear.so"))
               .replace(QStringLiteral("=getSQLDriverINTERBASE"), QStringLiteral("=ShowDlg"))
        << "Unable to Load libprofityear.so\nlibprofityear.so 不是相容的資料庫驅動程式" << exact;
    QTest::newRow("empty GetDriverFunc")
        << entry << driverWith(QStringLiteral("=getSQLDriverINTERBASE"), QStringLiteral("=  "))
        << "Unable to Find Procedure " << exact;
    QTest::newRow("no GetDriverFunc")
        << entry << driverWith(QStringLiteral("GetDriverFunc=getSQLDriverINTERBASE"), QStringLiteral("X=y"))
        << "Unable to Find Procedure " << exact;
    QTest::newRow("client does not load")
        << entry << driverWith(QStringLiteral("libfbclient.so.2"), QStringLiteral("libnosuchclient.so.9"))
        << "Unable to Load libnosuchclient.so.9" << exact;
    QTest::newRow("client without the ISC API")
        << entry << driverWith(QStringLiteral("libfbclient.so.2"), QStringLiteral("libc.so.6"))
        << "Unable to Load libc.so.6\n用戶端程式庫缺少函式 isc_attach_database" << exact;
    QTest::newRow("database file missing") << kestrel(QStringLiteral("%T/nosuch.fdb"), kPassword) << driver
                                           << "I/O error during \"open\" operation for file \"%T/nosuch.fdb\"\n"
                                           << QStringLiteral("prefix");
    QTest::newRow("missing table") << kestrel(QStringLiteral("%T/empty.fdb"), kPassword) << driver
                                   << "Table unknown\nACC_MAST\n" << QStringLiteral("contains");
}

void TestSqlConnect::failures()
{
    QFETCH(QString, connections);
    QFETCH(QString, drivers);
    QFETCH(QString, expected);
    QFETCH(QString, match);
    const QString folder = m_folder.dir().path();
    writeFiles(connections.isNull() ? connections : connections.replace(QStringLiteral("%T"), folder), drivers);
    expected.replace(QStringLiteral("%C"), m_connections).replace(QStringLiteral("%D"), m_drivers)
        .replace(QStringLiteral("%T"), folder);

    Chain chain;
    TDataModPub module;
    const QString message = chain.failure();
    if (match == QLatin1String("exact"))
        QCOMPARE(message, expected);
    else if (match == QLatin1String("prefix"))
        QVERIFY2(message.startsWith(expected), qPrintable(message));
    else
        QVERIFY2(message.contains(expected), qPrintable(message));
    QVERIFY2(!message.contains(kPassword), qPrintable(message));
    QVERIFY(!chain.ClientDataSet1->active());
    // A failed connect leaves nothing open; a failed query after a connect
    // keeps the connection for the next one.
    QCOMPARE(module.SQLConnection1->connected(), match == QLatin1String("contains"));
}

void TestSqlConnect::failedConnectTriesAgain()
{
    Chain chain;
    TDataModPub module;
    writeFiles(kestrel(path(QStringLiteral("nosuch.fdb"))), interbaseDriver());
    QVERIFY(chain.failure().startsWith(QStringLiteral("I/O error")));
    writeFiles(kestrel(m_database), interbaseDriver());
    QCOMPARE(chain.totals(QStringLiteral("02"), QStringLiteral("2024")), kNoPostings);
    QVERIFY(module.SQLConnection1->connected());
}

void TestSqlConnect::locatesTheFiles()
{
    // Nothing configured: beside the host program.
    setRegistryFiles(QString(), QString());
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("dbxconnections.ini"));
    QCOMPARE(TDataModPub().SQLConnection1->connectionsFile(), beside);
    QCOMPARE(TSQLConnection::driversFile(),
             QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("dbxdrivers.ini")));
    setRegistryFiles(QStringLiteral(""), QStringLiteral(""));
    QCOMPARE(TDataModPub().SQLConnection1->connectionsFile(), beside);

    // The connections file is chosen when the module is made, the drivers
    // file at each connect.
    setRegistryFiles(m_connections, m_drivers);
    Chain chain;
    TDataModPub module;
    const QString otherDrivers = path(QStringLiteral("elsewhere/dbxdrivers.ini"));
    setRegistryFiles(path(QStringLiteral("elsewhere/dbxconnections.ini")), otherDrivers);
    QCOMPARE(module.SQLConnection1->connectionsFile(), m_connections);
    QCOMPARE(chain.failure(), QStringLiteral("Driver/Connection Registry File '%1' not found").arg(otherDrivers));
    setRegistryFiles(path(QStringLiteral("elsewhere/dbxconnections.ini")), m_drivers);
    QCOMPARE(chain.totals(QStringLiteral("03"), QStringLiteral("2024")), kMarch2024);
}

void TestSqlConnect::systemSettingsAreTheFallback()
{
    // The machine-wide Borland/DBExpress.conf (/etc/xdg on Debian) serves
    // where the user has no value of their own.
    const QString systemFile = systemSettingsFolder(m_folder.dir()) + QStringLiteral("/Borland/DBExpress.conf");
    QVERIFY(QDir().mkpath(QFileInfo(systemFile).absolutePath()));
    writeText(systemFile, QStringLiteral("[General]\nConnection%20Registry%20File=%1\nDriver%20Registry%20File=%2\n")
                              .arg(m_connections, path(QStringLiteral("system/dbxdrivers.ini"))));
    setRegistryFiles(QString(), m_drivers);
    QCOMPARE(TDataModPub().SQLConnection1->connectionsFile(), m_connections);
    QCOMPARE(TSQLConnection::driversFile(), m_drivers);
    Chain chain;
    TDataModPub module;
    QCOMPARE(chain.totals(QStringLiteral("03"), QStringLiteral("2024")).size(), size_t(2));

    setRegistryFiles(QString(), QString());
    QCOMPARE(TSQLConnection::driversFile(), path(QStringLiteral("system/dbxdrivers.ini")));
    QVERIFY(QFile::remove(systemFile));
}

void TestSqlConnect::neverLoadsFromWorkingDirectory_data()
{
    QTest::addColumn<QString>("libraryName");
    QTest::newRow("bare name") << "libcwddriver.so";
    QTest::newRow("relative path") << "./libcwddriver.so";
}

void TestSqlConnect::neverLoadsFromWorkingDirectory()
{
    QFETCH(QString, libraryName);
    // A working copy of the driver sits in the working directory only.
    const QString work = path(QStringLiteral("work"));
    QVERIFY(QDir().mkpath(work));
    const QString copy = QDir(work).filePath(QStringLiteral("libcwddriver.so"));
    if (!QFile::exists(copy))
        QVERIFY(QFile::copy(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libdbexpint.so")), copy));
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work));
    writeFiles(kestrel(m_database), QString(interbaseDriver()).replace(QStringLiteral("libdbexpint.so"), libraryName));
    Chain chain;
    TDataModPub module;
    const QString message = chain.failure();
    QDir::setCurrent(before);
    QCOMPARE(message, QStringLiteral("Unable to Load %1").arg(libraryName));

    // The absolute path is taken as given.
    writeFiles(kestrel(m_database), QString(interbaseDriver()).replace(QStringLiteral("libdbexpint.so"), copy));
    QCOMPARE(chain.totals(QStringLiteral("02"), QStringLiteral("2024")), kNoPostings);
}

void TestSqlConnect::referenceFollowsTheModule()
{
    // The dialog is made before the module, as ShowDlg does.
    Chain chain;
    QCOMPARE(chain.SQLDataSet1->sqlConnection(), nullptr);
    QCOMPARE(chain.failure(), QStringLiteral("SQLDataSet1：資料庫連線「DataModPub.SQLConnection1」尚未建立"));

    auto first = std::make_unique<TDataModPub>();
    QCOMPARE(chain.SQLDataSet1->sqlConnection(), first->SQLConnection1);
    QCOMPARE(chain.totals(QStringLiteral("03"), QStringLiteral("2024")), kMarch2024);
    first.reset();
    QCOMPARE(chain.SQLDataSet1->sqlConnection(), nullptr);
    QVERIFY(chain.failure().contains(QStringLiteral("尚未建立")));

    // A module of another name does not serve.
    QObject stranger;
    stranger.setObjectName(QStringLiteral("Other"));
    sqlmodules::registerModule(&stranger);
    QCOMPARE(chain.SQLDataSet1->sqlConnection(), nullptr);
    sqlmodules::unregisterModule(&stranger);

    TDataModPub second;
    QCOMPARE(chain.SQLDataSet1->sqlConnection(), second.SQLConnection1);
    QVERIFY(!second.SQLConnection1->connected());
    QCOMPARE(chain.totals(QStringLiteral("03"), QStringLiteral("2024")), kMarch2024);
    QVERIFY(second.SQLConnection1->connected());
}

void TestSqlConnect::secondQueryReadsNoFileAgain()
{
    Chain chain;
    TDataModPub module;
    const auto first = chain.totals(QStringLiteral("01"), QStringLiteral("2024"));
    QCOMPARE(first, kJanuary2024);
    QVERIFY(QFile::remove(m_connections));
    QVERIFY(QFile::remove(m_drivers));
    QCOMPARE(chain.totals(QStringLiteral("01"), QStringLiteral("2024")), first);
    QVERIFY(module.SQLConnection1->connected());
    // The loaded entry stays in force while connected.
    QCOMPARE(module.SQLConnection1->paramValue(QStringLiteral("Database")), m_database);
    QVERIFY(!module.SQLConnection1->params.contains(QStringLiteral("BlobSize=200")));

    // After a close the files are needed again.
    module.SQLConnection1->close();
    QCOMPARE(chain.failure(), QStringLiteral("Driver/Connection Registry File '%1' not found").arg(m_connections));
}

void TestSqlConnect::releasingUnusedModuleOpensNothing()
{
    const QByteArray driver =
        QFile::encodeName(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libdbexpint.so")));
    auto loaded = [&] {
        void *h = dlopen(driver.constData(), RTLD_NOW | RTLD_NOLOAD);
        if (h)
            dlclose(h);
        return h != nullptr;
    };
    QVERIFY(!loaded()); // every earlier connection was closed and let its driver go
    writeFiles(QString(), QString());
    {
        Chain chain;
        TDataModPub module;
        QVERIFY(!module.SQLConnection1->connected());
    }
    QVERIFY(!loaded());
}

void TestSqlConnect::releasingModuleClosesConnection()
{
    const QString probe = QStringLiteral("CONNECT %1 USER 'SYSDBA';\nSELECT COUNT(*) FROM ACC_MAST;\n").arg(quoted(m_database));
    Chain chain;
    auto module = std::make_unique<TDataModPub>();
    chain.totals(QStringLiteral("01"), QStringLiteral("2024"));
    // The embedded engine keeps the file to this process while connected.
    QVERIFY(!runIsql(probe));
    module.reset();
    QString out;
    QVERIFY2(runIsql(probe, &out), qPrintable(out));
    QVERIFY(out.contains(QStringLiteral("22")));
}

void TestSqlConnect::driverOfAnotherVersionIsNotCalled()
{
    const QString stub = qEnvironmentVariable("STUB_DRIVER_V0");
    QVERIFY(!stub.isEmpty());
    writeFiles(kestrel(m_database), QStringLiteral("[Interbase]\nLibraryName=%1\nVendorLib=none\n"
                                                   "GetDriverFunc=getSQLDriverSTUB\n").arg(stub));
    Chain chain;
    TDataModPub module;
    QCOMPARE(chain.failure(), QStringLiteral("Unable to Load %1\n%1 不是相容的資料庫驅動程式").arg(stub));
}

namespace {

// The password is only ever held masked here, so that the test's own
// memory never holds the text it looks for.
constexpr char kMask = 0x5A;

// How often the masked text occurs in this process's writable memory, as
// bytes (UTF-8) or as UTF-16. Read through /proc/self/mem, so that freed or
// poisoned memory can be read under a sanitizer too.
int occurrences(const QByteArray &masked, bool utf16)
{
    QByteArray needle;
    for (char c : masked) {
        needle += char(c ^ kMask);
        if (utf16)
            needle += '\0';
    }
    // The needle in plain form exists only inside this function; mask the
    // first byte of the pattern while searching.
    const char first = needle[0];
    needle[0] = char(first ^ kMask);
    int count = 0;
    QFile maps(QStringLiteral("/proc/self/maps"));
    QFile mem(QStringLiteral("/proc/self/mem"));
    if (!maps.open(QIODevice::ReadOnly) || !mem.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return -1;
    const QList<QByteArray> lines = maps.readAll().split('\n');
    QByteArray chunk;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2 || !fields[1].startsWith("rw"))
            continue;
        const QList<QByteArray> range = fields[0].split('-');
        const quint64 begin = range[0].toULongLong(nullptr, 16), end = range[1].toULongLong(nullptr, 16);
        if (end - begin > (quint64(256) << 20)) // a sanitizer's shadow, not the heap
            continue;
        for (quint64 at = begin; at < end; at += 1 << 20) {
            const qint64 size = qint64(qMin<quint64>(end - at + quint64(needle.size()), 1 << 20));
            if (!mem.seek(qint64(at)))
                break;
            chunk = mem.read(qMin<qint64>(size, qint64(end - at)));
            for (qsizetype i = chunk.indexOf(char(first)); i >= 0 && i + needle.size() <= chunk.size();
                 i = chunk.indexOf(char(first), i + 1)) {
                bool same = true;
                for (qsizetype k = 1; k < needle.size() && same; ++k)
                    same = chunk[i + k] == needle[k];
                count += same ? 1 : 0;
            }
        }
    }
    needle.fill('\0');
    chunk.fill('\0');
    return count;
}

} // namespace

void TestSqlConnect::passwordLeavesNoCopy()
{
    // Through a driver that keeps nothing, so that whatever copy is left is
    // the connection layer's own: the file's text, the parameter list, the
    // bytes handed to the driver.
    const QString stub = qEnvironmentVariable("STUB_DRIVER");
    QVERIFY(!stub.isEmpty());
    QByteArray masked;
    for (int i = 0; i < 24; ++i)
        masked += char(('a' + QRandomGenerator::global()->bounded(26)) ^ kMask);
    QCOMPARE(occurrences(masked, false), 0);

    writeFiles(QString(), QStringLiteral("[Interbase]\nLibraryName=%1\nVendorLib=none\n"
                                         "GetDriverFunc=getSQLDriverSTUB\n").arg(stub));
    {
        const int fd = ::open(QFile::encodeName(m_connections).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        QVERIFY(fd >= 0);
        const QByteArray head = "[Kestrel]\nDriverName=Interbase\nDatabase=stub\nUser_Name=SYSDBA\nPassword=";
        QCOMPARE(::write(fd, head.constData(), size_t(head.size())), ssize_t(head.size()));
        for (char c : masked) {
            const char plain = char(c ^ kMask);
            QCOMPARE(::write(fd, &plain, 1), ssize_t(1));
        }
        QCOMPARE(::write(fd, "\nRoleName=\n", 11), ssize_t(11));
        ::close(fd);
    }
    {
        TDataModPub module;
        module.SQLConnection1->open();
        QVERIFY(module.SQLConnection1->connected());
        QCOMPARE(module.SQLConnection1->paramValue(QStringLiteral("Database")), QStringLiteral("stub"));
        // The attach is done: no copy is left while the module lives on.
        QCOMPARE(occurrences(masked, false), 0);
        QCOMPARE(occurrences(masked, true), 0);
    }
    QCOMPARE(occurrences(masked, false), 0);
    QCOMPARE(occurrences(masked, true), 0);
}

void TestSqlConnect::fifosCountAsMissing()
{
    // Opening a FIFO for reading blocks until a writer comes; none comes.
    const QString fifo = path(QStringLiteral("files/fifo.ini"));
    QVERIFY(mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    setRegistryFiles(fifo, m_drivers);
    {
        Chain chain;
        TDataModPub module;
        QCOMPARE(chain.failure(), QStringLiteral("Driver/Connection Registry File '%1' not found").arg(fifo));
    }
    setRegistryFiles(m_connections, fifo);
    {
        Chain chain;
        TDataModPub module;
        QCOMPARE(chain.failure(), QStringLiteral("Driver/Connection Registry File '%1' not found").arg(fifo));
    }
    // The per-user settings file itself a FIFO: as if there were none.
    const QString settings = path(QStringLiteral("config/Borland/DBExpress.conf"));
    QVERIFY(QFile::rename(settings, settings + QStringLiteral(".saved")));
    QVERIFY(mkfifo(QFile::encodeName(settings).constData(), 0600) == 0);
    {
        TDataModPub module;
        QCOMPARE(module.SQLConnection1->connectionsFile(),
                 QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("dbxconnections.ini")));
    }
    QVERIFY(QFile::remove(settings));
    QVERIFY(QFile::rename(settings + QStringLiteral(".saved"), settings));
    QFile::remove(fifo);
}

QTEST_GUILESS_MAIN(TestSqlConnect)
#include "tst_sql_connect.moc"
