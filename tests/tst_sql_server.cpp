// Over a Firebird server that this test starts on a free loopback port, with
// its own security database and account: a refused login, and the server
// stopped and started again between two queries.
#include "fbserver.h"

using namespace sqlfixture;

namespace {
const QString kPassword = QStringLiteral("Srv-pw#42");
} // namespace

class TestSqlServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void refusedLogin();
    void serverStoppedAndStartedAgain();

private:
    QString entry(const QString &password) const { return m_server.entry(m_database, password); }

    QTemporaryDir m_dir;
    FbServer m_server;
    QString m_database;
};

void TestSqlServer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    isolateUserSettings(m_dir);
    QVERIFY(m_server.setUp(m_dir.path(), kPassword));
    m_database = m_dir.filePath(QStringLiteral("acc.fdb"));
    QVERIFY(m_server.makeDatabase(m_database, QStringLiteral("acc_mast.sql")));

    setRegistryFiles(m_dir.filePath(QStringLiteral("dbxconnections.ini")), m_dir.filePath(QStringLiteral("dbxdrivers.ini")));
    writeText(m_dir.filePath(QStringLiteral("dbxdrivers.ini")), interbaseDriver());
    QVERIFY(m_server.start());
}

void TestSqlServer::cleanupTestCase() { m_server.stop(); }

void TestSqlServer::refusedLogin()
{
    const QString wrong = QStringLiteral("wrong-Pa55");
    writeText(m_dir.filePath(QStringLiteral("dbxconnections.ini")), entry(wrong));
    Chain chain;
    TDataModPub module;
    const QString message = chain.failure();
    QCOMPARE(message, QStringLiteral("Your user name and password are not defined. Ask your database administrator "
                                     "to set up a Firebird login."));
    QVERIFY(!message.contains(wrong));
    QVERIFY(!module.SQLConnection1->connected());
}

void TestSqlServer::serverStoppedAndStartedAgain()
{
    writeText(m_dir.filePath(QStringLiteral("dbxconnections.ini")), entry(kPassword));
    Chain chain;
    TDataModPub module;
    const std::map<QString, QString> expected = kMarch2024;
    QCOMPARE(chain.totals(QStringLiteral("03"), QStringLiteral("2024")), expected);

    m_server.stop(true);
    // The open connection learns of it from the server's own words, and is
    // dropped so that the next query connects afresh.
    const QString lost = chain.failure(QStringLiteral("03"), QStringLiteral("2024"));
    QVERIFY2(lost.contains(QStringLiteral("connection"), Qt::CaseInsensitive), qPrintable(lost));
    QVERIFY(!lost.contains(kPassword));
    QVERIFY(!module.SQLConnection1->connected());
    QVERIFY(!chain.ClientDataSet1->active());
    const QString down = chain.failure(QStringLiteral("03"), QStringLiteral("2024"));
    QVERIFY2(down.startsWith(QStringLiteral("Unable to complete network request to host \"127.0.0.1\"")), qPrintable(down));

    QVERIFY(m_server.start());
    QCOMPARE(chain.totals(QStringLiteral("03"), QStringLiteral("2024")), expected);
    QVERIFY(module.SQLConnection1->connected());
}

QTEST_GUILESS_MAIN(TestSqlServer)
#include "tst_sql_server.moc"
