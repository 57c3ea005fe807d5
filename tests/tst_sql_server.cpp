// Over a Firebird server that this test starts on a free loopback port, with
// its own security database and account: a refused login, and the server
// stopped and started again between two queries.
#include "sqlfixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QThread>

using namespace sqlfixture;

namespace {

const QString kPassword = QStringLiteral("Srv-pw#42");

int freeLoopbackPort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0
        && ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

bool accepting(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(quint16(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

} // namespace

class TestSqlServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void refusedLogin();
    void serverStoppedAndStartedAgain();

private:
    bool startServer();
    // A graceful stop waits for the server's open attachments; an abrupt one
    // is the server going away under them.
    void stopServer(bool abrupt = false);
    QString entry(const QString &password) const
    {
        return kestrel(QStringLiteral("127.0.0.1/%1:%2").arg(m_port).arg(m_database), password);
    }

    QTemporaryDir m_dir;
    QProcessEnvironment m_serverEnv;
    QProcess m_server;
    int m_port = 0;
    QString m_database;
};

void TestSqlServer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    isolateUserSettings(m_dir);
    m_port = freeLoopbackPort();
    QVERIFY(m_port > 0);

    // A private server root: its own configuration, security database and
    // lock folder; the engine's libraries stay where Debian put them.
    const QString root = m_dir.filePath(QStringLiteral("fb"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/lock")));
    const QString system = QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0");
    QVERIFY(QFile::copy(system + QStringLiteral("/firebird.msg"), root + QStringLiteral("/firebird.msg")));
    QVERIFY(QFile::link(system + QStringLiteral("/intl"), root + QStringLiteral("/intl")));
    writeText(root + QStringLiteral("/plugins.conf"), QString());
    writeText(root + QStringLiteral("/databases.conf"), QString());
    const QString security = root + QStringLiteral("/security.fdb");
    writeText(root + QStringLiteral("/firebird.conf"),
              QStringLiteral("RemoteBindAddress = 127.0.0.1\nRemoteServicePort = %1\nSecurityDatabase = %2\n"
                             "AuthServer = Srp\nUserManager = Srp\n")
                  .arg(m_port)
                  .arg(security));
    m_serverEnv = QProcessEnvironment::systemEnvironment();
    m_serverEnv.insert(QStringLiteral("FIREBIRD"), root);
    m_serverEnv.insert(QStringLiteral("FIREBIRD_LOCK"), root + QStringLiteral("/lock"));

    QVERIFY(makeDatabase(security, QString(), m_serverEnv));
    QVERIFY(runIsql(QStringLiteral("CONNECT %1 USER 'SYSDBA';\nCREATE USER SYSDBA PASSWORD %2 USING PLUGIN Srp;\n"
                                   "COMMIT;\n")
                        .arg(quoted(security), quoted(kPassword)),
                    nullptr, m_serverEnv));
    m_database = m_dir.filePath(QStringLiteral("acc.fdb"));
    QVERIFY(makeDatabase(m_database, QStringLiteral("acc_mast.sql"), m_serverEnv));

    setRegistryFiles(m_dir.filePath(QStringLiteral("dbxconnections.ini")), m_dir.filePath(QStringLiteral("dbxdrivers.ini")));
    writeText(m_dir.filePath(QStringLiteral("dbxdrivers.ini")), interbaseDriver());
    QVERIFY(startServer());
}

bool TestSqlServer::startServer()
{
    m_server.setProcessEnvironment(m_serverEnv);
    m_server.setProcessChannelMode(QProcess::ForwardedChannels);
    m_server.start(QStringLiteral("/usr/sbin/firebird"), {});
    if (!m_server.waitForStarted())
        return false;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 15000) {
        if (accepting(m_port))
            return true;
        if (m_server.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(50);
    }
    return false;
}

void TestSqlServer::stopServer(bool abrupt)
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    if (!abrupt) {
        m_server.terminate();
        if (m_server.waitForFinished(5000))
            return;
    }
    m_server.kill();
    m_server.waitForFinished();
}

void TestSqlServer::cleanupTestCase() { stopServer(); }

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
    const std::map<QString, QString> expected{{"4", "1.00"}, {"6", ""}};
    QCOMPARE(chain.totals(QStringLiteral("03"), QStringLiteral("2024")), expected);

    stopServer(true);
    // The open connection learns of it from the server's own words, and is
    // dropped so that the next query connects afresh.
    const QString lost = chain.failure(QStringLiteral("03"), QStringLiteral("2024"));
    QVERIFY2(lost.contains(QStringLiteral("connection"), Qt::CaseInsensitive), qPrintable(lost));
    QVERIFY(!lost.contains(kPassword));
    QVERIFY(!module.SQLConnection1->connected());
    QVERIFY(!chain.ClientDataSet1->active());
    const QString down = chain.failure(QStringLiteral("03"), QStringLiteral("2024"));
    QVERIFY2(down.startsWith(QStringLiteral("Unable to complete network request to host \"127.0.0.1\"")), qPrintable(down));

    QVERIFY(startServer());
    QCOMPARE(chain.totals(QStringLiteral("03"), QStringLiteral("2024")), expected);
    QVERIFY(module.SQLConnection1->connected());
}

QTEST_GUILESS_MAIN(TestSqlServer)
#include "tst_sql_server.moc"
