// The dialog's query button when the database goes wrong under it (on the
// machine's Firebird 3, and as tst_rel_faults_fb4 on Firebird 4): the server
// killed or stalled in the middle of a run, the database file turned to
// garbage or removed, and a writer committing postings while runs read them.
// Each ends with a correct result or a clear error in the error box, in
// bounded time, and a stalled run can be cancelled from the window.
#include "tests/dialogfixture.h"
#include "dialog/FrmProfitYear.h"
#include "data/FrnDataMod.h"
#include "platform/chart/chart.h"
#include "platform/dataset/clientdataset.h"
#include "tests/dialogwatch.h"
#include "tests/fbserver.h"
#include "tests/monthamounts.h"
#include "tests/wirerelay.h"
#include "platform/skin/skincontrols.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSet>
#include <QStringEncoder>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>

using namespace sqlfixture;

namespace {

const QString kPassword = sqlfixture::password(QStringLiteral("Rel-pw#7")); // the server's on Windows
constexpr qint64 kRunLimitMs = 20000; // far beyond any sound run on this ledger

QStringList amounts(TFormProfitYear &d) { return monthAmounts(*d.CDS_TMP); }

QStringList twelve(const QString &value) { return QStringList(12, value); }

// The twelve results of 2024 in the ledger fixture, as the grid shows them.
QStringList all2024()
{
    return {"90.25",  "190.25", "290.25", "390.25", "490.25",  "590.25",
            "690.25", "790.25", "890.25", "990.25", "1090.25", "1190.25"};
}

// A run of 2024 that ended after `months` months, over one of 2023.
QStringList first2024Over2023(int months) { return all2024().mid(0, months) + twelve(QStringLiteral("77")).mid(months); }

// Calls `act` once, as the run has the totals of its `month`th month.
QMetaObject::Connection afterMonth(TFormProfitYear &d, int month, std::function<void()> act)
{
    return QObject::connect(d.ClientDataSet1, &TDataSet::layoutChanged, &d, [&d, month, act, read = 0]() mutable {
        if (d.ClientDataSet1->active() && ++read == month)
            act();
    });
}

// A connection of the test's own to the books the dialog reads, for
// looking at the server's monitoring tables beside the dialog.
void watchTheBooks(TSQLConnection &watcher)
{
    watcher.connectionName = QStringLiteral("Kestrel");
    watcher.loadParamsOnConnect = true;
    watcher.loginPrompt = false;
}

void writeBytes(const QString &path, const QByteArray &bytes, bool inPlace)
{
    // In place: the same inode, as a copy over the file does; otherwise a
    // new file takes the name, as a rename does.
    QFile f(path);
    if (!inPlace)
        QFile::remove(path);
    QVERIFY(f.open(QIODevice::ReadWrite | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
    f.close();
}

} // namespace

class TestRelFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void serverKilledMidRun();
    void garbageDatabase_data();
    void garbageDatabase();
    void databaseRemovedBetweenRuns_data();
    void databaseRemovedBetweenRuns();
    void uncommittedWriterDoesNotBlock();
    void writerCommittingWhileRunsRead();
    void stalledServerCancelled_data();
    void stalledServerCancelled();
    void stalledServerAtConnect();
    void slowLink();

private:
    std::unique_ptr<TFormProfitYear> makeDialog();
    QString freshDatabase(const QString &name);
    bool openBooks(const QString &name, bool server, QString &db, std::unique_ptr<TFormProfitYear> &d,
                   const QString &extra = QString());

    SqlFolder m_folder;
    FbServer m_server;
    std::unique_ptr<TDataModPub> m_module;
};

void TestRelFaults::initTestCase()
{
    if (FbServer::firebird4() && qEnvironmentVariableIsEmpty("PY_FB4_PORT"))
        QSKIP("no Firebird 4 server here: the test command runs this through scripts/fb4-server run");
    QVERIFY(m_folder.setUp());
    QVERIFY(m_server.setUp(m_folder.dir().path(), kPassword));
    m_folder.writeDrivers();
    QVERIFY(m_server.start());
}

void TestRelFaults::cleanupTestCase() { m_server.stop(); }

void TestRelFaults::init()
{
    if (!m_server.running())
        QVERIFY(m_server.start());
}

void TestRelFaults::cleanup()
{
    m_server.resume();
    m_module.reset();
}

QString TestRelFaults::freshDatabase(const QString &name)
{
    const QString path = m_folder.path(name);
    QFile::remove(path);
    if (!m_server.makeDatabase(path, QStringLiteral("rel_ledger.sql")))
        return QString();
    return path;
}

// A fresh copy of the ledger as `name`, the connection file naming it
// (through the server, or the file itself for the embedded engine; `extra`
// lines added) and a dialog on it, not yet connected. False when the copy
// could not be made.
bool TestRelFaults::openBooks(const QString &name, bool server, QString &db, std::unique_ptr<TFormProfitYear> &d,
                              const QString &extra)
{
    db = freshDatabase(name);
    if (db.isEmpty())
        return false;
    m_folder.writeConnections(kestrel(server ? m_server.remote(db) : db, m_server.password()) + extra);
    d = makeDialog();
    return true;
}

std::unique_ptr<TFormProfitYear> TestRelFaults::makeDialog()
{
    return openDialog(m_module);
}

void TestRelFaults::serverKilledMidRun()
{
    QString db;
    std::unique_ptr<TFormProfitYear> d;
    QVERIFY(openBooks(QStringLiteral("killed.fdb"), true, db, d));
    QCOMPARE(runYear(*d, QStringLiteral("2023")), QStringList());
    QCOMPARE(amounts(*d), twelve(QStringLiteral("77")));

    // The server goes away right after the fifth month's totals arrive.
    auto kill = afterMonth(*d, 5, [this] { m_server.stop(true); });
    qint64 ms = 0;
    const QStringList boxes = runYear(*d, QStringLiteral("2024"), &ms);
    disconnect(kill);
    QVERIFY(!m_server.running());
    QVERIFY(ms < kRunLimitMs);
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().contains(QStringLiteral("connection"), Qt::CaseInsensitive), qPrintable(boxes.first()));
    QVERIFY(!boxes.first().contains(m_server.password()));

    QCOMPARE(amounts(*d), first2024Over2023(5));
    QCOMPARE(d->Series1->valueList(), (QVariantList{90.0, 190.0, 290.0, 390.0, 490.0}));
    QCOMPARE(d->Series1->labelList(), (QStringList{"01", "02", "03", "04", "05"}));
    QCOMPARE(d->Chart1->titleText(), QStringLiteral("2023年度損益統計分析"));
    QVERIFY(d->isVisible());
    QVERIFY(d->bsSkinPanel4->isVisible());
    QVERIFY(!m_module->SQLConnection1->connected());

    // Back up: the next click runs completely.
    QVERIFY(m_server.start());
    QCOMPARE(runYear(*d, QStringLiteral("2024")), QStringList());
    QCOMPARE(amounts(*d), all2024());
    QCOMPARE(d->Series1->count(), 12);
    QCOMPARE(d->Series1->valueList().last(), 1190.0);
    QCOMPARE(d->Chart1->titleText(), QStringLiteral("2024年度損益統計分析"));
}

void TestRelFaults::garbageDatabase_data()
{
    QTest::addColumn<bool>("server");
    QTest::addColumn<QString>("kind");     // random, empty, truncated
    QTest::addColumn<bool>("whileOpen");   // overwritten in place under an open connection
    for (bool server : {false, true}) {
        // The embedded engine is this machine's Firebird 3 either way.
        if (!server && FbServer::firebird4())
            continue;
        const char *where = server ? "server" : "embedded";
        for (const char *kind : {"random", "empty", "truncated"})
            QTest::addRow("%s, %s bytes, fresh connection", where, kind) << server << QString::fromLatin1(kind) << false;
        QTest::addRow("%s, random bytes under an open connection", where) << server << QStringLiteral("random") << true;
        QTest::addRow("%s, truncated under an open connection", where) << server << QStringLiteral("truncated") << true;
    }
}

void TestRelFaults::garbageDatabase()
{
    QFETCH(bool, server);
    QFETCH(QString, kind);
    QFETCH(bool, whileOpen);
    QString db;
    std::unique_ptr<TFormProfitYear> d;
    QVERIFY(openBooks(QStringLiteral("garbage.fdb"), server, db, d));
    QByteArray bytes;
    if (kind == QLatin1String("random")) {
        bytes.resize(256 * 1024);
        QRandomGenerator gen(7);
        gen.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    } else if (kind == QLatin1String("truncated")) {
        QFile f(db);
        QVERIFY(f.open(QIODevice::ReadOnly));
        bytes = f.read(3 * 4096); // the header page and a little of what follows
    }
    if (whileOpen) {
        QCOMPARE(runYear(*d, QStringLiteral("2024")), QStringList());
        writeBytes(db, bytes, true);
    } else {
        writeBytes(db, bytes, false);
    }

    qint64 ms = 0;
    const QStringList boxes = runYear(*d, QStringLiteral("2024"), &ms);
    QVERIFY(ms < kRunLimitMs);
    QVERIFY(d->isVisible());
    qInfo("%s", boxes.isEmpty() ? "answered" : qPrintable(boxes.first()));
    if (whileOpen && boxes.isEmpty()) {
        // Pages the engine already holds may still answer: then every month
        // is the true result.
        QCOMPARE(amounts(*d), all2024());
        QCOMPARE(d->Series1->count(), 12);
    } else {
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(!boxes.first().trimmed().isEmpty(), "empty message");
        QVERIFY(!boxes.first().contains(m_server.password()));
        if (!whileOpen)
            QCOMPARE(d->Series1->count(), 0);
    }
    // A fresh connection to the garbage always fails clearly.
    d.reset();
    d = makeDialog();
    const QStringList again = runYear(*d, QStringLiteral("2024"));
    QCOMPARE(again.size(), 1);
    QVERIFY2(!again.first().trimmed().isEmpty(), "empty message");
    QCOMPARE(d->Series1->count(), 0);
    QCOMPARE(d->Chart1->titleText(), QStringLiteral("損益統計分析"));
}

void TestRelFaults::databaseRemovedBetweenRuns_data()
{
    QTest::addColumn<bool>("server");
    if (!FbServer::firebird4())
        QTest::newRow("embedded") << false;
    QTest::newRow("server") << true;
}

void TestRelFaults::databaseRemovedBetweenRuns()
{
    QFETCH(bool, server);
    QString db;
    std::unique_ptr<TFormProfitYear> d;
    QVERIFY(openBooks(QStringLiteral("removed.fdb"), server, db, d));
    QCOMPARE(runYear(*d, QStringLiteral("2024")), QStringList());
    QVERIFY(QFile::remove(db));

    // The open attachment still holds the unlinked file: the data it reads
    // is the whole, unchanged database, or the engine says it is gone.
    const QStringList boxes = runYear(*d, QStringLiteral("2023"));
    qInfo("%s", boxes.isEmpty() ? "answered" : qPrintable(boxes.first()));
    if (boxes.isEmpty()) {
        QCOMPARE(amounts(*d), twelve(QStringLiteral("77")));
        QCOMPARE(d->Series1->count(), 12);
    } else {
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().contains(db), qPrintable(boxes.first()));
    }
    QVERIFY(!QFile::exists(db)); // the engine did not make a new one

    // A new connection finds no file.
    d.reset();
    d = makeDialog();
    const QStringList missing = runYear(*d, QStringLiteral("2024"));
    QCOMPARE(missing.size(), 1);
    QVERIFY2(missing.first().startsWith(QStringLiteral("I/O error during \"open\" operation for file \"%1\"").arg(db)),
             qPrintable(missing.first()));
    QVERIFY(!QFile::exists(db));
}

void TestRelFaults::uncommittedWriterDoesNotBlock()
{
    QString db;
    std::unique_ptr<TFormProfitYear> d;
    QVERIFY(openBooks(QStringLiteral("pending.fdb"), true, db, d));
    QCOMPARE(runYear(*d, QStringLiteral("2023")), QStringList());

    // A writer posts into every month of 2023 and keeps its transaction open
    // for a few seconds before it commits.
    QProcess writer;
    writer.setProcessEnvironment(m_server.env());
    writer.setProcessChannelMode(QProcess::MergedChannels);
    writer.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-ch"),
                                             QStringLiteral("UTF8"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                                             QStringLiteral("-password"), m_server.password(), m_server.remote(db)});
    QVERIFY(writer.waitForStarted());
    writer.write("SET TERM ^;\n"
                 "EXECUTE BLOCK AS DECLARE m INTEGER = 1; DECLARE t TIMESTAMP; BEGIN\n"
                 "  WHILE (m <= 12) DO BEGIN\n"
                 "    INSERT INTO ACC_MAST VALUES ('4101', 'pending', 1000.00, LPAD(:m, 2, '0'), '2023');\n"
                 "    m = m + 1; END\n"
                 "  t = CAST('NOW' AS TIMESTAMP);\n"
                 "  WHILE (DATEDIFF(MILLISECOND FROM t TO CAST('NOW' AS TIMESTAMP)) < 4000) DO m = m + 1;\n"
                 "END^\nSET TERM ;^\nCOMMIT;\n");
    writer.closeWriteChannel();
    QVERIFY(writer.waitForBytesWritten(5000));

    // Wait until the writer's block runs (its inserts come first in it),
    // watched through a connection of its own, made again for each look: a
    // monitoring snapshot lasts as long as its transaction, which the
    // driver may keep for its connection.
    TSQLConnection watcher;
    watchTheBooks(watcher);
    TSQLDataSet probe;
    probe.setSQLConnection(&watcher);
    QElapsedTimer wait;
    wait.start();
    bool pending = false;
    while (!pending && wait.elapsed() < 10000) {
        const TResultSet r = probe.execute(
            QStringLiteral("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 AND MON$ATTACHMENT_ID <> "
                           "CURRENT_CONNECTION AND MON$SQL_TEXT CONTAINING 'pending'"),
            {});
        pending = r.rows.front().front().toLongLong() > 0;
        watcher.close();
        if (!pending)
            QTest::qWait(20);
    }
    QVERIFY(pending);

    qint64 ms = 0;
    QCOMPARE(runYear(*d, QStringLiteral("2023"), &ms), QStringList());
    QVERIFY2(ms < 2000, qPrintable(QString::number(ms))); // never waits for the writer
    QVERIFY(writer.state() != QProcess::NotRunning);       // it was still open throughout
    QCOMPARE(amounts(*d), twelve(QStringLiteral("77")));

    QVERIFY(writer.waitForFinished(30000));
    QCOMPARE(writer.exitCode(), 0);
    QCOMPARE(runYear(*d, QStringLiteral("2023")), QStringList());
    QCOMPARE(amounts(*d), twelve(QStringLiteral("1077")));
}

void TestRelFaults::writerCommittingWhileRunsRead()
{
    QString db;
    std::unique_ptr<TFormProfitYear> d;
    QVERIFY(openBooks(QStringLiteral("busy.fdb"), true, db, d));
    QCOMPARE(runYear(*d, QStringLiteral("2031")), QStringList()); // connected before the writer starts
    QCOMPARE(amounts(*d), twelve(QStringLiteral("0")));

    // Each batch posts into every month of 2031 twenty rows in one
    // transaction: ten of income at 1.05 and ten of costs at 0.95. A
    // committed batch adds exactly 1 to a month; a part of one leaves cents.
    constexpr int kBatches = 600;
    QString script = QStringLiteral("SET TERM ^;\n");
    for (int b = 0; b < kBatches; ++b)
        script += QStringLiteral(
            "EXECUTE BLOCK AS DECLARE m INTEGER = 1; DECLARE i INTEGER; BEGIN\n"
            "  WHILE (m <= 12) DO BEGIN i = 0;\n"
            "    WHILE (i < 10) DO BEGIN\n"
            "      INSERT INTO ACC_MAST VALUES ('4101', 'w', 1.05, LPAD(:m, 2, '0'), '2031');\n"
            "      INSERT INTO ACC_MAST VALUES ('5101', 'w', 0.95, LPAD(:m, 2, '0'), '2031');\n"
            "      i = i + 1; END\n"
            "    m = m + 1; END\n"
            "END^\nCOMMIT^\n");
    script += QStringLiteral("SET TERM ;^\n");
    // From a file, so the script never waits on a pipe.
    const QString scriptFile = m_folder.path(QStringLiteral("writer.sql"));
    writeText(scriptFile, script);
    QProcess writer;
    writer.setProcessEnvironment(m_server.env());
    writer.setProcessChannelMode(QProcess::MergedChannels);
    writer.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-user"),
                                             QStringLiteral("SYSDBA"), QStringLiteral("-password"), m_server.password(),
                                             QStringLiteral("-i"), scriptFile, m_server.remote(db)});
    QVERIFY(writer.waitForStarted());

    QElapsedTimer clock;
    clock.start();
    int runs = 0;
    int runsDuringWrites = 0;
    double lastSeen = 0;
    QSet<int> seen;
    const bool oneSnapshot = m_server.version() < 4;
    bool writerDone = false;
    qint64 slowest = 0;
    while (runs < 20000 && clock.elapsed() < 60000) {
        // The runs handle events, so the exit may already have been seen.
        const bool writing =
            !(writerDone = writerDone || writer.state() == QProcess::NotRunning || writer.waitForFinished(0));
        qint64 ms = 0;
        const QStringList boxes = runYear(*d, QStringLiteral("2031"), &ms);
        ++runs;
        slowest = std::max(slowest, ms);
        QCOMPARE(boxes, QStringList());
        QVERIFY2(ms < kRunLimitMs, qPrintable(QString::number(ms)));
        QCOMPARE(d->Series1->count(), 12);
        // Months are read one after another, so each sees at least the
        // batches the one before it saw, and whole batches only.
        double previous = lastSeen;
        for (int r = 0; r < 12; ++r) {
            const double v = d->CDS_TMP->valueAt(r, 1).toDouble();
            QVERIFY2(std::abs(v - std::round(v)) < 1e-9,
                     qPrintable(QStringLiteral("run %1 month %2 saw part of a batch: %3").arg(runs).arg(r + 1).arg(v)));
            QVERIFY2(v >= previous && v <= kBatches,
                     qPrintable(QStringLiteral("run %1 month %2: %3 after %4").arg(runs).arg(r + 1).arg(v).arg(previous)));
            // On Firebird 3 a run reads one snapshot, taken at its start.
            QVERIFY2(!oneSnapshot || r == 0 || v == previous,
                     qPrintable(QStringLiteral("run %1 month %2: %3 in a run of one snapshot that saw %4 before")
                                    .arg(runs).arg(r + 1).arg(v).arg(previous)));
            previous = v;
        }
        lastSeen = d->CDS_TMP->valueAt(0, 1).toDouble();
        seen.insert(int(lastSeen));
        if (!writing)
            break;
        ++runsDuringWrites;
    }
    QVERIFY(writerDone || writer.state() == QProcess::NotRunning || writer.waitForFinished(60000));
    QVERIFY2(writer.exitCode() == 0, writer.readAll().constData());
    qInfo("%d runs, %d while the writer committed, %d different counts of batches seen, slowest run %lld ms", runs,
          runsDuringWrites, int(seen.size()), slowest);
    // The runs met the writer half-way, not only before or after it.
    QVERIFY2(seen.size() >= 3, qPrintable(QStringLiteral("%1 runs saw %2 counts").arg(runs).arg(seen.size())));
    QCOMPARE(runYear(*d, QStringLiteral("2031")), QStringList());
    QCOMPARE(amounts(*d), twelve(QString::number(kBatches)));
}

void TestRelFaults::stalledServerCancelled_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("cancel button") << "button";
    QTest::newRow("escape key") << "escape";
    QTest::newRow("closing the window") << "close";
}

void TestRelFaults::stalledServerCancelled()
{
    QFETCH(QString, how);
    QString db;
    std::unique_ptr<TFormProfitYear> d;
    QVERIFY(openBooks(QStringLiteral("stalled.fdb"), true, db, d));
    QCOMPARE(runYear(*d, QStringLiteral("2023")), QStringList());
    QCOMPARE(amounts(*d), twelve(QStringLiteral("77")));

    // The server stops answering once May's totals arrive: June's request waits.
    const auto stall = afterMonth(*d, 5, [this] { m_server.pause(); });
    // What the window does while it waits, seen from its own event loop.
    bool painted = false;
    QString shown;
    QTimer act;
    QElapsedTimer clock;
    QObject::connect(&act, &QTimer::timeout, [&] {
        if (!d->progressLabel || !d->progressLabel->isVisible() || !shown.isEmpty())
            return;
        shown = d->progressLabel->text();
        painted = !d->grab().isNull();
        clock.start();
        if (how == QLatin1String("button"))
            QTest::mouseClick(d->cancelButton, Qt::LeftButton);
        else if (how == QLatin1String("escape"))
            QTest::keyClick(d->bsSkinEdit1, Qt::Key_Escape);
        else
            d->close();
        // Typing meanwhile changes nothing: the run reads the year box.
        QTest::keyClicks(d->bsSkinEdit1, QStringLiteral("99"));
    });
    act.start(20);
    QElapsedTimer whole;
    whole.start();
    const QStringList boxes = runYear(*d, QStringLiteral("2024"));
    const qint64 afterCancel = clock.isValid() ? clock.elapsed() : -1;
    disconnect(stall);
    qInfo("progress shown: %s; the run ended %lld ms after the cancel", qPrintable(shown), afterCancel);
    QVERIFY(shown.contains(QStringLiteral("06")));
    QVERIFY(painted);
    QVERIFY2(afterCancel >= 0 && afterCancel < 10000, qPrintable(QString::number(afterCancel)));
    QVERIFY2(whole.elapsed() < kRunLimitMs, qPrintable(QString::number(whole.elapsed())));
    // Closed, the window goes with no word of the cancel; otherwise one box says it.
    QCOMPARE(boxes, how == QLatin1String("close") ? QStringList() : QStringList{QStringLiteral("查詢已取消.")});
    QStringEncoder big5("Big5");
    big5.encode(shown + d->cancelButton->text() + d->progressLabel->text() + boxes.join(QString()));
    QVERIFY(!big5.hasError());
    QCOMPARE(amounts(*d), first2024Over2023(5));
    QCOMPARE(d->Series1->count(), 5);
    QCOMPARE(d->bsSkinEdit1->text(), QStringLiteral("2024"));
    // In place of the progress: which months the stopped run filled.
    QVERIFY(!d->cancelButton->isVisible());
    QVERIFY2(d->progressLabel->text().startsWith(QStringLiteral("2024年度的查詢未完成：只更新了 01 至 05 月，")),
             qPrintable(d->progressLabel->text()));
    QCOMPARE(d->isVisible(), how != QLatin1String("close"));
    if (how == QLatin1String("close")) {
        QCOMPARE(d->modalResult(), int(mrCancel));
        d->show();
    }

    // Once the server goes on, the next run is whole.
    m_server.resume();
    QCOMPARE(runYear(*d, QStringLiteral("2024")), QStringList());
    QCOMPARE(amounts(*d), all2024());
    QCOMPARE(d->Series1->count(), 12);
    QVERIFY(!d->progressLabel->isVisible());
}

void TestRelFaults::stalledServerAtConnect()
{
    QString db;
    std::unique_ptr<TFormProfitYear> d;
    QVERIFY(openBooks(QStringLiteral("stalledconnect.fdb"), true, db, d, QStringLiteral("ConnectTimeout=2\r\n")));
    QVERIFY(m_server.pause());
    QElapsedTimer t;
    t.start();
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(100);
    const QStringList boxes = runYear(*d, QStringLiteral("2024"));
    const qint64 ms = t.elapsed();
    qInfo("the connect gave up after %lld ms", ms);
    QVERIFY2(ms >= 1500 && ms < 10000, qPrintable(QString::number(ms)));
    QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks))); // the window went on handling events
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].contains(QStringLiteral("2 秒內沒有回應")), qPrintable(boxes[0]));
    QStringEncoder big5("Big5");
    big5.encode(boxes[0]);
    QVERIFY(!big5.hasError());
    QVERIFY(!m_module->SQLConnection1->connected());
    m_server.resume();
    QCOMPARE(runYear(*d, QStringLiteral("2024")), QStringList());
    QCOMPARE(amounts(*d), all2024());
}

void TestRelFaults::slowLink()
{
    // Over a link of 30 ms a round trip (a relay that holds each direction
    // back 15 ms): a run costs the server one exchange a month in the
    // snapshot it keeps for the run; the window answers throughout; Escape
    // ends a run within a second.
    const QString db = freshDatabase(QStringLiteral("far.fdb"));
    QVERIFY(!db.isEmpty());
    WireRelay relay;
    QVERIFY(relay.start(m_server.port()));
    relay.setDelayMs(15);
    m_folder.writeConnections(
        kestrel(QStringLiteral("127.0.0.1/%1:%2").arg(relay.port()).arg(db), m_server.password()));
    auto d = makeDialog();
    // The relay's counts once a run's last month is in: its end is told to
    // the server after it.
    WireRelay::Counts lastMonth;
    connect(d->ClientDataSet1, &TDataSet::layoutChanged, d.get(), [&] {
        if (d->ClientDataSet1->active())
            lastMonth = relay.counts();
    });
    // Transactions of others than the look's own open on the server (idle
    // or running), after a bounded wait for them to end; seen through a
    // connection made for each look (a monitoring snapshot lasts as long as
    // its transaction).
    auto activeAfterRun = [&] {
        QElapsedTimer wait;
        wait.start();
        for (;;) {
            TSQLConnection watcher;
            watchTheBooks(watcher);
            TSQLDataSet probe;
            probe.setSQLConnection(&watcher);
            const TResultSet r = probe.execute(
                QStringLiteral("SELECT COUNT(*) FROM MON$TRANSACTIONS t JOIN MON$ATTACHMENTS a ON a.MON$ATTACHMENT_ID "
                               "= t.MON$ATTACHMENT_ID WHERE a.MON$SYSTEM_FLAG = 0 AND t.MON$ATTACHMENT_ID <> "
                               "CURRENT_CONNECTION"),
                {});
            const qlonglong active = r.rows.front().front().toLongLong();
            watcher.close();
            if (active == 0 || wait.elapsed() > 3000)
                return active;
            QTest::qWait(20);
        }
    };
    const WireRelay::Counts start = relay.counts();
    m_module->SQLConnection1->open();
    const WireRelay::Counts connected = relay.counts();
    QCOMPARE(runYear(*d, QStringLiteral("2023")), QStringList());
    const WireRelay::Counts first = lastMonth - connected;
    // While the dialog is only looked at, nothing of it holds a snapshot on
    // the server (a kept transaction would hold back its garbage collection).
    QCOMPARE(activeAfterRun(), 0);

    qint64 longest = 0;
    QElapsedTimer sinceTick;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    connect(&tick, &QTimer::timeout, [&] { longest = std::max(longest, sinceTick.restart()); });
    sinceTick.start();
    tick.start(2);
    const WireRelay::Counts before = relay.counts();
    QCOMPARE(runYear(*d, QStringLiteral("2023")), QStringList());
    const WireRelay::Counts repeated = lastMonth - before;
    longest = std::max(longest, sinceTick.elapsed());
    tick.stop();
    QCOMPARE(amounts(*d), twelve(QStringLiteral("77")));
    QCOMPARE(activeAfterRun(), 0);
    qInfo("exchanges: connect %lld, first run %lld, repeated run %lld; at most %lld ms without events",
          (connected - start).serverMessages, first.serverMessages, repeated.serverMessages, longest);
    // A run starts its snapshot (1; its commit comes after the run). A first
    // run prepares two statements (1 each): the first month's, which asks
    // the account order too, and the other months'. The login costs 4 or 5
    // (the client's first way to prove the password may not be the
    // server's), the first run and it at most 20.
    QVERIFY2(repeated.serverMessages <= 13, qPrintable(QString::number(repeated.serverMessages)));
    QVERIFY2(first.serverMessages <= 15, qPrintable(QString::number(first.serverMessages)));
    QVERIFY2((connected - start).serverMessages + first.serverMessages <= 20,
             qPrintable(QString::number((connected - start).serverMessages)));
    // A frame (16 ms), and slack for a busy machine.
    QVERIFY2(longest <= 60, qPrintable(QString::number(longest)));

    // Escape once March's totals are in: April's request ends early.
    int read = 0;
    QElapsedTimer clock;
    const auto press = connect(d->ClientDataSet1, &TDataSet::layoutChanged, d.get(), [&] {
        if (d->ClientDataSet1->active() && ++read == 3)
            QTimer::singleShot(0, d.get(), [&] {
                clock.start();
                QTest::keyClick(d->bsSkinEdit1, Qt::Key_Escape);
            });
    });
    const QStringList boxes = runYear(*d, QStringLiteral("2024"));
    const qint64 afterCancel = clock.isValid() ? clock.elapsed() : -1;
    disconnect(press);
    QCOMPARE(boxes, QStringList{QStringLiteral("查詢已取消.")});
    QVERIFY2(afterCancel >= 0 && afterCancel < 1000, qPrintable(QString::number(afterCancel)));
    QCOMPARE(amounts(*d), all2024().mid(0, 3) + twelve(QStringLiteral("77")).mid(3));
}

QTEST_MAIN(TestRelFaults)
#include "tst_rel_faults.moc"
