// Over a Firebird server that this test starts on a free loopback port, with
// its own security database and account: a refused login, the server
// stopped and started again between two queries, and a long query cancelled
// from the waiting thread's event loop (embedded as well).
#include "tests/fbserver.h"

using namespace sqlfixture;

namespace {
const QString kPassword = sqlfixture::password(QStringLiteral("Srv-pw#42")); // the server's on Windows
} // namespace

class TestSqlServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void refusedLogin();
    void serverStoppedAndStartedAgain();
    void longQueryCancelled_data();
    void longQueryCancelled();

private:
    QString entry(const QString &password) const { return m_server.entry(m_database, password); }

    SqlFolder m_folder;
    FbServer m_server;
    QString m_database;
};

void TestSqlServer::initTestCase()
{
    QVERIFY(m_folder.setUp());
    QVERIFY(m_server.setUp(m_folder.dir().path(), kPassword));
    m_database = m_folder.path(QStringLiteral("acc.fdb"));
    QVERIFY(m_server.makeDatabase(m_database, QStringLiteral("acc_mast.sql")));

    m_folder.writeDrivers();
    QVERIFY(m_server.start());
}

void TestSqlServer::cleanupTestCase() { m_server.stop(); }

void TestSqlServer::refusedLogin()
{
    const QString wrong = QStringLiteral("wrong-Pa55");
    m_folder.writeConnections(entry(wrong));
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
    m_folder.writeConnections(entry(kPassword));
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

void TestSqlServer::longQueryCancelled_data()
{
    QTest::addColumn<bool>("server");
    QTest::newRow("embedded") << false;
    QTest::newRow("server") << true;
}

void TestSqlServer::longQueryCancelled()
{
    QFETCH(bool, server);
    const QString embedded = m_folder.path(QStringLiteral("embedded.fdb"));
    if (!server && !QFile::exists(embedded))
        QVERIFY(makeDatabase(embedded, QStringLiteral("acc_mast.sql")));
    m_folder.writeConnections(server ? entry(kPassword) : kestrel(embedded));
    TDataModPub module;
    TSQLDataSet ds;
    ds.setSQLConnection(module.SQLConnection1);
    ds.execute(QStringLiteral("SELECT 1 FROM RDB$DATABASE"), {}); // connected before the clock starts

    // Far more rows than any test waits for.
    const QString endless = QStringLiteral("SELECT COUNT(*) FROM RDB$FIELDS a CROSS JOIN RDB$FIELDS b "
                                           "CROSS JOIN RDB$FIELDS c CROSS JOIN RDB$FIELDS d");
    bool runningSeen = false;
    QElapsedTimer clock;
    QTimer::singleShot(300, [&] {
        runningSeen = module.SQLConnection1->requestRunning();
        clock.start();
        module.SQLConnection1->cancel();
    });
    QString message;
    try {
        ds.execute(endless, {});
    } catch (const Exception &e) {
        message = e.message();
    }
    QVERIFY(runningSeen);
    QCOMPARE(message, TSQLConnection::cancelledMessage());
    // Taken by the engine as an interruption: no need to cut the connection.
    QVERIFY2(clock.elapsed() < 900, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(module.SQLConnection1->connected());
    const TResultSet r = ds.execute(QStringLiteral("SELECT 2 FROM RDB$DATABASE"), {});
    QCOMPARE(r.rows.at(0).at(0), QVariant(qlonglong(2)));

    // Between requests there is nothing to interrupt.
    module.SQLConnection1->cancel();
    QCOMPARE(ds.execute(QStringLiteral("SELECT 3 FROM RDB$DATABASE"), {}).rows.at(0).at(0), QVariant(qlonglong(3)));
}

QTEST_GUILESS_MAIN(TestSqlServer)
#include "tst_sql_server.moc"
