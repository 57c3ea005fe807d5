// The account-class totals query on a small fixture, through the dialog's
// chain, and the values as they arrive: types, exact sums, text in the
// connection's character set, a database set read only.
#include "tests/sqlfixture.h"
#include "platform/core/numtext.h"

#include <cmath>

using namespace sqlfixture;


class TestSqlQuery : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void totals_data();
    void totals();
    void resultColumns();
    void classRule_data();
    void classRule();
    void valueTypes();
    void textInTheConnectionCharSet_data();
    void textInTheConnectionCharSet();
    void readOnlyDatabase();
    void fileSharedWithOtherPrograms();
    void serverSqlCode_data();
    void serverSqlCode();

private:
    void useEntry(const QString &entry);
    // The class rule's postings in a database whose UTF8 text sorts by the
    // collation (empty: by code), made once.
    QString classesDatabase(const QString &collation);
    SqlFolder m_folder;
    QString m_database;
};

void TestSqlQuery::initTestCase()
{
    QVERIFY(m_folder.setUp());
    m_database = m_folder.database(QStringLiteral("acc.fdb"), QStringLiteral("acc_mast.sql"));
    QVERIFY(!m_database.isNull());
    m_folder.writeDrivers();
    useEntry(kestrel(m_database));
}

void TestSqlQuery::useEntry(const QString &entry)
{
    m_folder.writeConnections(entry);
}

void TestSqlQuery::totals_data()
{
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("expected");

    // 4 and 7 add, 5, 6, 8 and 9 subtract; 1-3, an empty number and a
    // leading zero do not count.
    QTest::newRow("every class from 4, exact sums") << "01" << "2024" << kJanuary2024;
    QTest::newRow("balance-sheet postings only") << "02" << "2024" << kNoPostings;
    QTest::newRow("null sum reads empty") << "03" << "2024" << kMarch2024;
    QTest::newRow("other year") << "01" << "2023" << QStringLiteral("7.00");
    QTest::newRow("empty year matches empty yy only") << "01" << "" << QStringLiteral("42.00");
    QTest::newRow("empty month") << "" << "2024" << kNoPostings;
    QTest::newRow("month compared as text") << "1" << "2024" << kNoPostings;
    QTest::newRow("no such year") << "01" << "2099" << kNoPostings;
    QTest::newRow("quote and comment matched literally") << "01" << "1'--" << QStringLiteral("3.50");
    QTest::newRow("quote injection") << "01" << "2024' OR '1'='1" << kNoPostings;
    QTest::newRow("line comment") << "01" << "2024 --" << kNoPostings;
    QTest::newRow("block comment") << "01" << "/*2024*/" << kNoPostings;
    QTest::newRow("statement break") << "01" << "2024'; DELETE FROM ACC_MAST; --" << kNoPostings;
    QTest::newRow("year longer than the column") << "01" << QString(300, u'2') << kNoPostings;
    QTest::newRow("chinese year") << "01" << "民國一一三" << kNoPostings;
}

void TestSqlQuery::totals()
{
    QFETCH(QString, month);
    QFETCH(QString, year);
    QFETCH(QString, expected);
    Chain chain;
    TDataModPub module;
    chain.bind(&module);
    QCOMPARE(chain.totals(month, year), expected);
    // Whatever the year held, the table is as it was.
    QCOMPARE(chain.totals(QStringLiteral("01"), QStringLiteral("2024")), kJanuary2024);
}

void TestSqlQuery::resultColumns()
{
    Chain chain;
    TDataModPub module;
    chain.bind(&module);
    openClassTotals(*chain.ClientDataSet1, QStringLiteral("01"), QStringLiteral("2024"));
    TClientDataSet &cds = *chain.ClientDataSet1;
    // Through a server (the Windows suite's way) the first month asks the
    // account order beside its result.
    QCOMPARE(cds.fieldCount(), module.SQLConnection1->opensInProcess() ? 1 : 3);
    QCOMPARE(cds.field(0).fieldName(), QStringLiteral("RESULT"));
    QCOMPARE(cds.field(0).dataType(), TFieldType::Decimal);
    QCOMPARE(cds.recordCount(), 1);
    // The account order, asked on this connection, is kept with it: the
    // fixture's ACC_NO is a VARCHAR(10) in UTF8's own order.
    QVERIFY(module.accountOrder.has_value());
    QVERIFY(module.accountOrder->byCode);
    QCOMPARE(module.accountOrder->length, 10);
    // Opening again replaces the rows, with the result alone.
    openClassTotals(cds, QStringLiteral("03"), QStringLiteral("2024"));
    QCOMPARE(cds.fieldCount(), 1);
    QCOMPARE(cds.recordCount(), 1);
    QCOMPARE(cds.field(0).asString(), QStringLiteral("1.00"));

    // One text, so one prepare, for every month of a run, in either order.
    for (const classtotals::AccountOrder order : {classtotals::AccountOrder{true, 10}, classtotals::AccountOrder{}}) {
        QCOMPARE(classtotals::queryText(order, 2, 4), classtotals::queryText(order, 1, 8));
        QCOMPARE(classtotals::queryParams(order, QStringLiteral("01"), QStringLiteral("2024")).size(),
                 classtotals::queryText(order, 2, 4).count('?'));
    }
}

void TestSqlQuery::classRule_data()
{
    // Classes are the first character as text: letters, CJK and other
    // characters from "4" up in the column's own text order subtract; "4"
    // and "7" add whatever follows them; below "4", empty and NULL account
    // numbers never count. Each posting has its own amount, so a result
    // names the postings it took. Under the UNICODE collation "~" sorts
    // before the digits, in bytes after them; the fullwidth "４" is a class
    // of its own that sorts from "4" up either way; a control character,
    // which UNICODE ignores when it orders whole numbers, is a class below
    // "4" in both. A number that goes on with a control character (after
    // a NUL too), which sorts below the space a shorter number is padded
    // with, is still of its first character's class; so are class 3 numbers that go on with
    // characters above "~".
    QTest::addColumn<QString>("collation"); // the database's default for UTF8; empty: bytes
    QTest::addColumn<QString>("expected");
    QTest::newRow("byte order") << "" << "499809014573.00";
    QTest::newRow("UNICODE") << "UNICODE" << "499809094573.00";
}

QString TestSqlQuery::classesDatabase(const QString &collation)
{
    const QString db = m_folder.path(QStringLiteral("classes-%1.fdb").arg(collation));
    if (QFile::exists(db))
        return db;
    QString postings;
    for (const char *row : {"('4', 1.00)", "('7X', 2.00)", "('A101', 30.00)", "('z', 400.00)", "('收入', 5000.00)",
                            "('~101', 80000.00)", "('４101', 900000.00)", "('39', 6.00)", "(NULL, 70.00)",
                            "('', 800.00)", "('3', 9000.00)", "(ASCII_CHAR(1) || '5101', 3000000.00)",
                            "('4' || ASCII_CHAR(9) || '101', 10000000.00)", "('5' || ASCII_CHAR(1), 200000000.00)",
                            "('3中', 3000000000.00)", "('3~~', 40000000000.00)",
                            "('4' || ASCII_CHAR(0) || ASCII_CHAR(9), 500000000000.00)"})
        postings += QStringLiteral("INSERT INTO ACC_MAST (ACC_NO, r_AMOUNT, MM, yy) VALUES (%1, '01', '2024');\n")
                        .arg(QString::fromUtf8(row).mid(1).chopped(1));
    if (!runIsql(QStringLiteral("CREATE DATABASE %1 USER 'SYSDBA' DEFAULT CHARACTER SET UTF8%2;\n")
                     .arg(quoted(db), collation.isEmpty() ? QString() : QStringLiteral(" COLLATION ") + collation)
                 + ledgerScript(QString(), postings + QStringLiteral("COMMIT;\n"))))
        return QString();
    return db;
}

void TestSqlQuery::classRule()
{
    QFETCH(QString, collation);
    QFETCH(QString, expected);
    const QString db = classesDatabase(collation);
    QVERIFY(!db.isEmpty());
    useEntry(kestrel(db));
    Chain chain;
    TDataModPub module;
    chain.bind(&module);
    QCOMPARE(chain.totals(QStringLiteral("01"), QStringLiteral("2024")), expected);
    QCOMPARE(module.accountOrder->byCode, collation.isEmpty());

    // The same as the classes grouped in the database, with the sign rule
    // applied to each class here.
    TSQLDataSet ds;
    ds.setSQLConnection(module.SQLConnection1);
    const TResultSet groups = ds.execute(
        QStringLiteral("SELECT SUBSTRING(ACC_NO FROM 1 FOR 1), SUM(r_AMOUNT) FROM ACC_MAST WHERE "
                       "SUBSTRING(ACC_NO FROM 1 FOR 1) >= '4' AND MM = '01' AND yy = '2024' "
                       "GROUP BY SUBSTRING(ACC_NO FROM 1 FOR 1)"),
        {});
    numtext::DecimalSum grouped;
    for (const auto &row : groups.rows) {
        if (classtotals::classAdds(row.at(0).toString()))
            grouped.add(row.at(1).toString());
        else
            grouped.subtract(row.at(1).toString());
    }
    QCOMPARE(grouped.value(), numtext::parseOrZero(expected));

    // The next connection of the same module, to the database of the other
    // order, asks the order again.
    const QString other = classesDatabase(collation.isEmpty() ? QStringLiteral("UNICODE") : QString());
    QVERIFY(!other.isEmpty());
    module.SQLConnection1->close();
    useEntry(kestrel(other));
    QCOMPARE(chain.totals(QStringLiteral("01"), QStringLiteral("2024")),
             collation.isEmpty() ? QStringLiteral("499809094573.00") : QStringLiteral("499809014573.00"));
    useEntry(kestrel(m_database));

    QVERIFY(classtotals::classAdds(QStringLiteral("4101")));
    QVERIFY(classtotals::classAdds(QStringLiteral("7")));
    QVERIFY(!classtotals::classAdds(QStringLiteral("5")));
    QVERIFY(!classtotals::classAdds(QStringLiteral("４")));
    QVERIFY(!classtotals::classAdds(QString()));
}

void TestSqlQuery::valueTypes()
{
    TDataModPub module;
    TSQLDataSet ds;
    ds.setSQLConnection(module.SQLConnection1);
    const TResultSet r = ds.execute(
        QStringLiteral("SELECT COUNT(*) AS N, CAST(1 AS DOUBLE PRECISION) / 3 AS F, CAST(-0.05 AS NUMERIC(15,2)) AS D,"
                       " CAST(-123456789012.345 AS NUMERIC(18,3)) AS BIG, CAST('x ' AS CHAR(3)) AS S,"
                       " CAST(NULL AS INTEGER) AS Z, CAST('2024-02-29' AS DATE) AS DT, CAST(? AS INTEGER) + 1 AS P,"
                       " CAST('0099-03-01' AS DATE) AS EARLY FROM RDB$DATABASE"),
        {QStringLiteral("41")});
    QCOMPARE(r.columns.size(), 9);
    QCOMPARE(r.rows.size(), size_t(1));
    const auto &row = r.rows[0];
    QCOMPARE(r.columns[0].name, QStringLiteral("N"));
    QCOMPARE(r.columns[0].type, TFieldType::Integer);
    QCOMPARE(row[0], QVariant(qlonglong(1)));
    QCOMPARE(r.columns[1].type, TFieldType::Float);
    QCOMPARE(row[1].toDouble(), 1.0 / 3); // the very double, not a rounded text
    QCOMPARE(r.columns[2].type, TFieldType::Decimal);
    QCOMPARE(row[2].toString(), QStringLiteral("-0.05"));
    QCOMPARE(row[3].toString(), QStringLiteral("-123456789012.345"));
    QCOMPARE(r.columns[4].type, TFieldType::String);
    QCOMPARE(row[4].toString(), QStringLiteral("x  "));
    QVERIFY(!row[5].isValid());
    QCOMPARE(row[6].toString(), QStringLiteral("2024-02-29"));
    QCOMPARE(row[7], QVariant(qlonglong(42)));
    QCOMPARE(row[8].toString(), QStringLiteral("0099-03-01")); // four-digit years, as the server writes them

    // The parameters must match the statement's.
    try {
        ds.execute(QStringLiteral("SELECT 1 FROM RDB$DATABASE WHERE 1 = ?"), {});
        QFAIL("a missing parameter must fail");
    } catch (const Exception &e) {
        QCOMPARE(e.message(), QStringLiteral("查詢需要 1 個參數，卻給了 0 個"));
    }
    // The transaction reads only.
    try {
        ds.execute(QStringLiteral("DELETE FROM ACC_MAST"), {});
        QFAIL("a change must fail");
    } catch (const Exception &e) {
        QVERIFY2(e.message().contains(QStringLiteral("read-only transaction")), qPrintable(e.message()));
    }
    QCOMPARE(ds.execute(QStringLiteral("SELECT COUNT(*) FROM ACC_MAST"), {}).rows[0][0], QVariant(qlonglong(22)));
}

void TestSqlQuery::textInTheConnectionCharSet_data()
{
    QTest::addColumn<QString>("charSet");
    QTest::newRow("UTF8") << "UTF8";
    QTest::newRow("none") << "";
    QTest::newRow("BIG_5") << "BIG_5";
}

void TestSqlQuery::textInTheConnectionCharSet()
{
    QFETCH(QString, charSet);
    useEntry(kestrel(m_database, sqlfixture::password(QStringLiteral("x")), charSet));
    TDataModPub module;
    TSQLDataSet ds;
    ds.setSQLConnection(module.SQLConnection1);
    const TResultSet r = ds.execute(QStringLiteral("SELECT ACC_NAME, COUNT(*) FROM ACC_MAST WHERE ACC_NAME = ? GROUP BY 1"),
                                    {QStringLiteral("薪資支出")});
    useEntry(kestrel(m_database));
    QCOMPARE(r.rows.size(), size_t(1));
    QCOMPARE(r.rows[0][0].toString(), QStringLiteral("薪資支出"));
    QCOMPARE(r.rows[0][1], QVariant(qlonglong(2)));
}

void TestSqlQuery::readOnlyDatabase()
{
    const QString ro = m_folder.path(QStringLiteral("readonly.fdb"));
    QVERIFY(makeDatabase(ro, QStringLiteral("acc_mast.sql")));
    QVERIFY(makeReadOnly(ro));
    useEntry(kestrel(ro));
    Chain chain;
    TDataModPub module;
    chain.bind(&module);
    const QString expected = kMarch2024;
    QCOMPARE(chain.totals(QStringLiteral("03"), QStringLiteral("2024")), expected);
    QCOMPARE(chain.totals(QStringLiteral("03"), QStringLiteral("2024")), expected);
    useEntry(kestrel(m_database));
}

void TestSqlQuery::fileSharedWithOtherPrograms()
{
#ifdef Q_OS_WIN
    QSKIP("the Windows suite reaches its databases through a server");
#else
    Chain chain;
    TDataModPub module;
    chain.bind(&module);
    {
        // Another program has the file open in its own engine: the query
        // says so in the user's words, then in the engine's.
        QProcess holder;
        holder.setProcessChannelMode(QProcess::MergedChannels);
        holder.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                                                 m_database});
        QVERIFY(holder.waitForStarted());
        holder.write("SELECT 'attached' FROM RDB$DATABASE;\n");
        QString said;
        while (!said.contains(QStringLiteral("\nattached")) && holder.waitForReadyRead(10000))
            said += QString::fromUtf8(holder.readAll());
        QVERIFY2(said.contains(QStringLiteral("\nattached")), qPrintable(said));
        const QString held = chain.failure(QStringLiteral("03"), QStringLiteral("2024"));
        QVERIFY2(held.startsWith(QStringLiteral("另一個程式正在使用這個資料庫檔案（例如備份程式或另一個帳務程式），"
                                                "請等它結束後再按「查詢」\n")),
                 qPrintable(held));
        QVERIFY2(held.contains(QStringLiteral("Database already opened with engine instance, incompatible with current")),
                 qPrintable(held));
        QStringEncoder big5("Big5");
        big5.encode(held);
        QVERIFY(!big5.hasError());
        QVERIFY(!module.SQLConnection1->connected());
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(10000));
    }
    // Once it is gone the query runs; after the run the file is another
    // program's to open, and the next query opens it again.
    QCOMPARE(chain.totals(QStringLiteral("03"), QStringLiteral("2024")), kMarch2024);
    QVERIFY(module.SQLConnection1->connected());
    module.SQLConnection1->releaseFile();
    QVERIFY(!module.SQLConnection1->connected());
    QString out;
    QVERIFY(runIsql(QStringLiteral("CONNECT '%1' USER 'SYSDBA';\nSELECT 'other' FROM RDB$DATABASE;\n").arg(m_database),
                    &out));
    QVERIFY2(out.contains(QStringLiteral("other")), qPrintable(out));
    QCOMPARE(chain.totals(QStringLiteral("03"), QStringLiteral("2024")), kMarch2024);
#endif
}

// The server's SQL code in the message: the client's own line for a
// statement it rejects, the same line added for a failure while rows are read.
void TestSqlQuery::serverSqlCode_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("codeLine");
    QTest::newRow("unknown table") << QStringLiteral("SELECT * FROM NO_SUCH_TABLE") << QStringLiteral("SQL error code = -204");
    QTest::newRow("division by zero") << QStringLiteral("SELECT 1 / 0 FROM RDB$DATABASE")
                                      << QStringLiteral("SQL error code = -802");
}

void TestSqlQuery::serverSqlCode()
{
    QFETCH(QString, sql);
    QFETCH(QString, codeLine);
    TDataModPub module;
    TSQLDataSet ds;
    ds.setSQLConnection(module.SQLConnection1);
    try {
        ds.execute(sql, {});
        QFAIL("the statement must fail");
    } catch (const Exception &e) {
        QCOMPARE(e.message().split(u'\n').count(codeLine), 1);
    }
}

QTEST_GUILESS_MAIN(TestSqlQuery)
#include "tst_sql_query.moc"
