// Over a Firebird server: the machine's Firebird 3, started by this test on a
// free loopback port with its own security database and account, or (run
// as tst_sql_server_fb4 through scripts/fb4-server) Debian 13's Firebird 4.
// A refused login, the server stopped and started again between two
// queries, a long query cancelled from the waiting thread's event loop, the
// month sums at and beyond the reach of 64 bits, and the value kinds of the
// driver with this machine's client and, in the chroot, Firebird 4's; the
// statements of a run reading one snapshot, and only those; the first
// month asking the account order beside its sum.
#include "tests/fbserver.h"

#include <QCoreApplication>

using namespace sqlfixture;

namespace {
const QString kPassword = QStringLiteral("Srv-pw#42");

// What the month sums give where a 64-bit sum of cents overflows.
const QString kOverflow = QStringLiteral("Integer overflow.  The result of an integer operation caused the most "
                                         "significant bit of the result to carry.\nSQL error code = -901");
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
    void sumsBeyond64Bits_data();
    void sumsBeyond64Bits();
    void valueKinds_data();
    void valueKinds();
    void folderOutsideAscii();
    void runReadsOneSnapshot();
    void firstMonthAsksTheOrder();

private:
    QString entry(const QString &password) const { return m_server.entry(m_database, password); }
    // The wide ledger in the database whose server keeps Firebird 3's types
    // by configuration ("legacy_types" in its databases.conf), made once.
    QString legacyTypes();
    // drivercheck's lines for the statements on `database` (a Database
    // value), with this machine's client or (inChroot) the chroot's.
    QStringList driverCheck(const QString &database, const QStringList &statements, bool inChroot);

    SqlFolder m_folder;
    FbServer m_server;
    QString m_database;
    QString m_wide;
};

void TestSqlServer::initTestCase()
{
    if (FbServer::firebird4() && qEnvironmentVariableIsEmpty("PY_FB4_PORT"))
        QSKIP("no Firebird 4 server here: the test command runs this through scripts/fb4-server run");
    QVERIFY(m_folder.setUp());
    QVERIFY(m_server.setUp(m_folder.dir().path(), kPassword));
    qInfo("Firebird %d server on port %d", m_server.version(), m_server.port());
    m_folder.writeDrivers();
    QVERIFY(m_server.start());
    m_database = m_folder.path(QStringLiteral("acc.fdb"));
    QVERIFY(m_server.makeDatabase(m_database, QStringLiteral("acc_mast.sql")));
    m_wide = m_folder.path(QStringLiteral("wide.fdb"));
    QVERIFY(m_server.makeDatabase(m_wide, QStringLiteral("ledger_wide.sql")));
}

void TestSqlServer::cleanupTestCase() { m_server.stop(); }

void TestSqlServer::refusedLogin()
{
    const QString wrong = QStringLiteral("wrong-Pa55");
    m_folder.writeConnections(entry(wrong));
    Chain chain;
    TDataModPub module;
    chain.bind(&module);
    const QString message = chain.failure();
    QCOMPARE(message, QStringLiteral("Your user name and password are not defined. Ask your database administrator "
                                     "to set up a Firebird login."));
    QVERIFY(!message.contains(wrong));
    QVERIFY(!module.SQLConnection1->connected());
}

void TestSqlServer::serverStoppedAndStartedAgain()
{
    m_folder.writeConnections(entry(m_server.password()));
    Chain chain;
    TDataModPub module;
    chain.bind(&module);
    const QString expected = kMarch2024;
    QCOMPARE(chain.totals(QStringLiteral("03"), QStringLiteral("2024")), expected);

    m_server.stop(true);
    // The open connection learns of it from the server's own words, and is
    // dropped so that the next query connects afresh.
    const QString lost = chain.failure(QStringLiteral("03"), QStringLiteral("2024"));
    QVERIFY2(lost.contains(QStringLiteral("connection"), Qt::CaseInsensitive), qPrintable(lost));
    QVERIFY(!lost.contains(m_server.password()));
    QVERIFY(!module.SQLConnection1->connected());
    QVERIFY(!chain.ClientDataSet1->active());
    const QString down = chain.failure(QStringLiteral("03"), QStringLiteral("2024"));
    QVERIFY2(down.startsWith(QStringLiteral("Unable to complete network request to host \"127.0.0.1\"")), qPrintable(down));

    QVERIFY(m_server.start());
    QCOMPARE(chain.totals(QStringLiteral("03"), QStringLiteral("2024")), expected);
    QVERIFY(module.SQLConnection1->connected());
    // A run's end leaves a server's connection open.
    module.SQLConnection1->releaseFile();
    QVERIFY(module.SQLConnection1->connected());
}

void TestSqlServer::longQueryCancelled_data()
{
    QTest::addColumn<bool>("server");
    // The embedded engine is this machine's Firebird 3 either way.
    if (!FbServer::firebird4())
        QTest::newRow("embedded") << false;
    QTest::newRow("server") << true;
}

void TestSqlServer::longQueryCancelled()
{
    QFETCH(bool, server);
    const QString embedded = m_folder.path(QStringLiteral("embedded.fdb"));
    if (!server && !QFile::exists(embedded))
        QVERIFY(makeDatabase(embedded, QStringLiteral("acc_mast.sql")));
    m_folder.writeConnections(server ? entry(m_server.password()) : kestrel(embedded));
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

void TestSqlServer::sumsBeyond64Bits_data()
{
    // The month's result through the dialog's query chain: where the
    // Firebird 3 server overflows, Firebird 4's comes back whole, and where
    // both answer they agree to the cent.
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("overflowsOnFirebird3");
    QTest::newRow("the largest 64-bit sum") << "01" << "92233720368547758.07" << false;
    QTest::newRow("one cent beyond it") << "02" << "92233720368547758.08" << true;
    QTest::newRow("the smallest 64-bit sum") << "03" << "-92233720368547758.08" << false;
    QTest::newRow("far beyond, then back") << "04" << "9999999999999.99" << true;
    QTest::newRow("no postings") << "05" << "" << false;
}

void TestSqlServer::sumsBeyond64Bits()
{
    QFETCH(QString, month);
    QFETCH(QString, result);
    QFETCH(bool, overflowsOnFirebird3);
    // The same answer from a database whose server keeps Firebird 3's types
    // by configuration: the driver asks its session for its own.
    for (const QString &database : {m_wide, legacyTypes()}) {
        QVERIFY(!database.isEmpty());
        m_folder.writeConnections(m_server.entry(database));
        Chain chain;
        TDataModPub module;
        chain.bind(&module);
        if (overflowsOnFirebird3 && m_server.version() == 3)
            QCOMPARE(chain.failure(month, QStringLiteral("2024")), kOverflow);
        else
            QCOMPARE(chain.totals(month, QStringLiteral("2024")), result);
    }
}

QString TestSqlServer::legacyTypes()
{
    static bool made = false;
    made = made || m_server.makeDatabase(QStringLiteral("legacy_types"), QStringLiteral("ledger_wide.sql"));
    return made ? QStringLiteral("legacy_types") : QString();
}

QStringList TestSqlServer::driverCheck(const QString &database, const QStringList &statements, bool inChroot)
{
    // The program and the driver beside it, where the chroot sees them too.
    const QString bin = m_folder.path(QStringLiteral("drivercheck"));
    QDir().mkpath(bin);
    for (const QString &name : {QStringLiteral("drivercheck"), QStringLiteral("libdbexpint.so")}) {
        const QString to = bin + u'/' + name;
        if (!QFile::exists(to) && !QFile::copy(QCoreApplication::applicationDirPath() + u'/' + name, to))
            return {QStringLiteral("cannot copy ") + name};
    }
    const QString input = m_folder.path(QStringLiteral("statements.sql"));
    writeText(input, statements.join(u'\n') + u'\n');
    const QStringList args{database, m_server.password()};
    QString out;
    if (inChroot) {
        // Standard input through a shell inside, from the shared folder.
        out = m_server.runInChroot(QStringLiteral("/bin/sh"),
                                   {QStringLiteral("-c"), QStringLiteral("\"$0\" \"$1\" \"$2\" < \"$3\""),
                                    bin + QStringLiteral("/drivercheck"), args[0], args[1], input});
    } else {
        QProcess p;
        // Under ThreadSanitizer the embedded engine's own lock order inside
        // its attach is flagged; it is Firebird's, and drivercheck has no
        // threads of its own.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (env.contains(QStringLiteral("TSAN_OPTIONS")))
            env.insert(QStringLiteral("TSAN_OPTIONS"), env.value(QStringLiteral("TSAN_OPTIONS")) + QStringLiteral(":detect_deadlocks=0"));
        p.setProcessEnvironment(env);
        p.setStandardInputFile(input);
        p.start(bin + QStringLiteral("/drivercheck"), args);
        if (p.waitForFinished(60000))
            out = QString::fromUtf8(p.readAllStandardOutput());
    }
    QStringList lines = out.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void TestSqlServer::valueKinds_data()
{
    // Each statement's one row as the driver hands it over: with the Firebird
    // 3 client against either server, and with Firebird 4's own client
    // against the Firebird 4 server. A type the older client cannot carry
    // comes to it as exact text, by the session's binding; the newer client
    // fetches it as exact text and the driver says what it is.
    QTest::addColumn<QString>("database"); // "wide", or "legacy_types" (a server keeping Firebird 3's types)
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("onFirebird3");
    QTest::addColumn<QString>("oldClientOnFirebird4");
    QTest::addColumn<QString>("newClientOnFirebird4");
    const QString same = QStringLiteral("=");
    QTest::newRow("exact numbers and nulls")
        << "wide"
        << "SELECT CAST(-12.5 AS NUMERIC(18,4)), CAST(NULL AS INTEGER), CAST(-32768 AS SMALLINT), "
           "CAST(-9223372036854775808 AS BIGINT), CAST(NULL AS NUMERIC(9,2)) FROM RDB$DATABASE"
        << "DECIMAL:-12.5000 | INTEGER:NULL | INTEGER:-32768 | INTEGER:-9223372036854775808 | DECIMAL:NULL" << same
        << same;
    QTest::newRow("floating point")
        << "wide" << "SELECT CAST(1 AS DOUBLE PRECISION) / 3, CAST(0.1 AS FLOAT), CAST(NULL AS DOUBLE PRECISION) FROM RDB$DATABASE"
        << "FLOAT:0.3333333333333333 | FLOAT:0.10000000149011612 | FLOAT:NULL" << same << same;
    QTest::newRow("text, truth, dates and times")
        << "wide"
        << "SELECT CAST('帳務' AS VARCHAR(10)), TRUE, CAST('2024-02-29 10:11:12.3456' AS TIMESTAMP), "
           "CAST('23:59:59.9999' AS TIME), CAST('1999-12-31' AS DATE), CAST(NULL AS VARCHAR(5)) FROM RDB$DATABASE"
        << "TEXT:帳務 | TEXT:True | TEXT:2024-02-29 10:11:12.3456 | TEXT:23:59:59.9999 | TEXT:1999-12-31 | TEXT:NULL" << same
        << same;
    QTest::newRow("a month's sum beyond 64 bits")
        << "wide" << "SELECT SUM(r_AMOUNT), SUM(CASE WHEN MM = '13' THEN r_AMOUNT END) FROM ACC_MAST WHERE MM = '02'"
        << "error: " + kOverflow.section(u'\n', 0, 0) << "TEXT:92233720368547758.08 | TEXT:NULL" << "DECIMAL:92233720368547758.08 | DECIMAL:NULL";
    QTest::newRow("the same where the server keeps Firebird 3's types")
        << "legacy_types" << "SELECT SUM(r_AMOUNT) FROM ACC_MAST WHERE MM = '02'"
        << "error: " + kOverflow.section(u'\n', 0, 0) << "TEXT:92233720368547758.08" << "DECIMAL:92233720368547758.08";
    QTest::newRow("128-bit integers")
        << "wide"
        << "SELECT CAST(170141183460469231731687303715884105727 AS INT128), "
           "CAST(-170141183460469231731687303715884105728 AS INT128), CAST(-0.05 AS NUMERIC(38,2)), "
           "CAST(NULL AS INT128) FROM RDB$DATABASE"
        << "error: Dynamic SQL Error"
        << "TEXT:170141183460469231731687303715884105727 | TEXT:-170141183460469231731687303715884105728 | "
           "TEXT:-0.05 | TEXT:NULL"
        << "DECIMAL:170141183460469231731687303715884105727 | DECIMAL:-170141183460469231731687303715884105728 | "
           "DECIMAL:-0.05 | DECIMAL:NULL";
    QTest::newRow("decimal floats")
        << "wide"
        << "SELECT CAST('1234567890.123456789012345678901234' AS DECFLOAT(34)), CAST('-1E-398' AS DECFLOAT(16)), "
           "CAST('-Inf' AS DECFLOAT), CAST(NULL AS DECFLOAT(16)) FROM RDB$DATABASE"
        << "error: Dynamic SQL Error"
        << "TEXT:1234567890.123456789012345678901234 | TEXT:-1E-398 | TEXT:-Infinity | TEXT:NULL"
        << "DECIMAL:1234567890.123456789012345678901234 | DECIMAL:-1E-398 | DECIMAL:-Infinity | DECIMAL:NULL";
    QTest::newRow("a type the driver does not carry, named")
        << "wide" << "SELECT CAST('x' AS BLOB SUB_TYPE TEXT) AS NOTE FROM RDB$DATABASE"
        << "error: 不支援欄位「NOTE」的資料型態 BLOB" << same << same;
    QTest::newRow("times with a zone")
        << "wide"
        << "SELECT CAST('2024-02-29 10:11:12.345 Asia/Taipei' AS TIMESTAMP WITH TIME ZONE), "
           "CAST('10:11:12 +08:00' AS TIME WITH TIME ZONE), CAST(NULL AS TIME WITH TIME ZONE) FROM RDB$DATABASE"
        << "error: Dynamic SQL Error"
        << "TEXT:2024-02-29 10:11:12.3450 Asia/Taipei | TEXT:10:11:12.0000 +08:00 | TEXT:NULL" << same;
}

void TestSqlServer::valueKinds()
{
    QFETCH(QString, database);
    QFETCH(QString, sql);
    QFETCH(QString, onFirebird3);
    QFETCH(QString, oldClientOnFirebird4);
    QFETCH(QString, newClientOnFirebird4);
    if (oldClientOnFirebird4 == QLatin1String("="))
        oldClientOnFirebird4 = onFirebird3;
    if (newClientOnFirebird4 == QLatin1String("="))
        newClientOnFirebird4 = oldClientOnFirebird4;
    const QString target = database == QLatin1String("wide") ? m_wide : legacyTypes();
    QVERIFY(!target.isEmpty());
    const bool four = m_server.version() == 4;
    QCOMPARE(driverCheck(m_server.remote(target), {sql}, false), QStringList{four ? oldClientOnFirebird4 : onFirebird3});
    if (four)
        QCOMPARE(driverCheck(m_server.remote(target), {sql}, true), QStringList{newClientOnFirebird4});
}

void TestSqlServer::folderOutsideAscii()
{
    // A database in a folder named 帳務, reached from a process in the C
    // locale (drivercheck never sets one), where the client would take the
    // name for ASCII: over the server, embedded, and with Firebird 4's client.
    const QString folder = m_folder.path(QStringLiteral("帳務"));
    QVERIFY(QDir().mkpath(folder));
    const QString database = folder + QStringLiteral("/books.fdb");
    QVERIFY(m_server.makeDatabase(database, QStringLiteral("acc_mast.sql")));
    const QStringList count{QStringLiteral("SELECT COUNT(*), MIN(ACC_NAME) FROM ACC_MAST WHERE yy = '2024'")};
    const QStringList expected{QStringLiteral("INTEGER:18 | TEXT:利息收入")};
    QCOMPARE(driverCheck(m_server.remote(database), count, false), expected);
    if (m_server.version() == 3)
        QCOMPARE(driverCheck(database, count, false), expected);
    else
        QCOMPARE(driverCheck(m_server.remote(database), count, true), expected);
}

void TestSqlServer::runReadsOneSnapshot()
{
    // Its own database: the test commits postings.
    const QString db = m_folder.path(QStringLiteral("snapshot.fdb"));
    QFile::remove(db);
    QVERIFY(m_server.makeDatabase(db, QStringLiteral("acc_mast.sql")));
    m_folder.writeConnections(m_server.entry(db, m_server.password()));
    TDataModPub module;
    TSQLDataSet ds;
    ds.setSQLConnection(module.SQLConnection1);
    const QString count = QStringLiteral("SELECT COUNT(*) FROM ACC_MAST");
    auto postings = [&] { return ds.execute(count, {}).rows.front().front().toLongLong(); };
    // Another program posts one row and commits, over the network.
    auto post = [&] {
        QProcess writer;
        writer.setProcessEnvironment(m_server.env());
        writer.setProcessChannelMode(QProcess::MergedChannels);
        writer.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-user"),
                                                 QStringLiteral("SYSDBA"), QStringLiteral("-password"),
                                                 m_server.password(), m_server.remote(db)});
        writer.write("INSERT INTO ACC_MAST VALUES ('4101', 'w', 1.00, '01', '2031');\nCOMMIT;\n");
        writer.closeWriteChannel();
        return writer.waitForFinished(30000) && writer.exitCode() == 0;
    };

    // Outside a run, each statement sees what was committed before it.
    const qlonglong start = postings();
    QVERIFY(post());
    QCOMPARE(postings(), start + 1);

    // Within a run, the books as they stood at its first statement.
    module.SQLConnection1->beginRun();
    QCOMPARE(postings(), start + 1);
    QVERIFY(post());
    QCOMPARE(postings(), start + 1);
    // The run's end lets go of them: the next statement sees the post.
    module.SQLConnection1->releaseFile();
    QCOMPARE(postings(), start + 2);

    // A run that was never told its end is ended by the next run's start.
    module.SQLConnection1->beginRun();
    QCOMPARE(postings(), start + 2);
    QVERIFY(post());
    module.SQLConnection1->beginRun();
    QCOMPARE(postings(), start + 3);
    module.SQLConnection1->releaseFile();
    module.SQLConnection1->close();
}

void TestSqlServer::firstMonthAsksTheOrder()
{
    // Over a network the first month of a connection asks the order beside
    // its sum, by the first character; the months after it use the order.
    m_folder.writeConnections(entry(m_server.password()));
    Chain chain;
    TDataModPub module;
    chain.bind(&module);
    QCOMPARE(chain.totals(QStringLiteral("01"), QStringLiteral("2024")), kJanuary2024);
    TClientDataSet &cds = *chain.ClientDataSet1;
    QCOMPARE(cds.fieldCount(), 3);
    QCOMPARE(cds.field(0).fieldName(), QStringLiteral("RESULT"));
    QVERIFY(module.accountOrder.has_value());
    QVERIFY(module.accountOrder->byCode);
    QCOMPARE(module.accountOrder->length, 10);
    QCOMPARE(chain.totals(QStringLiteral("03"), QStringLiteral("2024")), kMarch2024);
    QCOMPARE(cds.fieldCount(), 1);
    QCOMPARE(chain.totals(QStringLiteral("01"), QStringLiteral("2024")), kJanuary2024);
}

QTEST_GUILESS_MAIN(TestSqlServer)
#include "tst_sql_server.moc"
