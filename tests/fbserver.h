#pragma once
// A private Firebird server for one test process: its own root folder with
// configuration, security database, account and lock folder, listening on a
// free port of the loopback interface only. The engine's libraries stay
// where Debian put them.
#include "tests/sqlfixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QThread>

namespace sqlfixture {

class FbServer {
public:
    // Prepares the server root under `folder`; the server does not run yet.
    bool setUp(const QString &folder, const QString &password)
    {
        m_password = password;
        m_port = freeLoopbackPort();
        if (m_port <= 0)
            return false;
        const QString root = QDir(folder).filePath(QStringLiteral("fb"));
        if (!QDir().mkpath(root + QStringLiteral("/lock")))
            return false;
        const QString messages = fbConfig(QStringLiteral("--msgdir"));
        const QString intl = fbConfig(QStringLiteral("--intldir"));
        if (messages.isEmpty() || intl.isEmpty()
            || !QFile::copy(messages + QStringLiteral("/firebird.msg"), root + QStringLiteral("/firebird.msg"))
            || !QFile::link(intl, root + QStringLiteral("/intl")))
            return false;
        writeText(root + QStringLiteral("/plugins.conf"), QString());
        writeText(root + QStringLiteral("/databases.conf"), QString());
        const QString security = root + QStringLiteral("/security.fdb");
        // Bound to the loopback address by configuration: "-p" would listen
        // on every interface.
        writeText(root + QStringLiteral("/firebird.conf"),
                  QStringLiteral("RemoteBindAddress = 127.0.0.1\nRemoteServicePort = %1\nSecurityDatabase = %2\n"
                                 "AuthServer = Srp\nUserManager = Srp\n")
                      .arg(m_port)
                      .arg(security));
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("FIREBIRD"), root);
        m_env.insert(QStringLiteral("FIREBIRD_LOCK"), root + QStringLiteral("/lock"));
        return makeDatabase(security)
            && runIsql(QStringLiteral("CONNECT %1 USER 'SYSDBA';\nCREATE USER SYSDBA PASSWORD %2 USING PLUGIN Srp;\n"
                                      "COMMIT;\n")
                           .arg(quoted(security), quoted(password)),
                       nullptr, m_env);
    }

    ~FbServer() { stop(); }

    bool start()
    {
        m_server.setProcessEnvironment(m_env);
        m_server.setProcessChannelMode(QProcess::ForwardedChannels);
        const QString sbin = fbConfig(QStringLiteral("--sbindir"));
        if (sbin.isEmpty())
            return false;
        m_server.start(sbin + QStringLiteral("/firebird"), {});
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

    // A graceful stop waits for the server's open attachments; an abrupt one
    // is the server going away under them.
    void stop(bool abrupt = false)
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        resume();
        if (!abrupt) {
            m_server.terminate();
            if (m_server.waitForFinished(5000))
                return;
        }
        m_server.kill();
        m_server.waitForFinished();
    }

    bool running() const { return m_server.state() != QProcess::NotRunning; }
    // A stalled server: alive, its port open, answering nothing.
    bool pause()
    {
        m_paused = running() && ::kill(pid_t(m_server.processId()), SIGSTOP) == 0;
        return m_paused;
    }
    void resume()
    {
        if (m_paused)
            ::kill(pid_t(m_server.processId()), SIGCONT);
        m_paused = false;
    }
    int port() const { return m_port; }
    const QString &password() const { return m_password; }
    // For isql and the embedded engine working on this server's files.
    const QProcessEnvironment &env() const { return m_env; }
    // The Database value that reaches `path` through this server.
    QString remote(const QString &path) const { return QStringLiteral("127.0.0.1/%1:%2").arg(m_port).arg(path); }
    // A connection entry "Kestrel" for `path` over this server.
    QString entry(const QString &path, const QString &password = QString()) const
    {
        return kestrel(remote(path), password.isNull() ? m_password : password);
    }

    // A database file made in this server's environment (embedded, so it
    // works whether or not the server runs).
    bool makeDatabase(const QString &path, const QString &fixture = QString()) const
    {
        return sqlfixture::makeDatabase(path, fixture, m_env);
    }

    // One of Firebird's folders as its installation reports it (fb_config
    // of the development package), so the fixture holds on any architecture.
    static QString fbConfig(const QString &option)
    {
        QProcess config;
        config.start(QStringLiteral("fb_config"), {option});
        if (!config.waitForFinished(10000) || config.exitStatus() != QProcess::NormalExit || config.exitCode() != 0) {
            qWarning("fb_config %s failed", qPrintable(option));
            return QString();
        }
        return QString::fromLocal8Bit(config.readAllStandardOutput()).trimmed();
    }

    static int freeLoopbackPort()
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

    static bool accepting(int port)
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

private:
    QProcessEnvironment m_env;
    QProcess m_server;
    QString m_password;
    int m_port = 0;
    bool m_paused = false;
};

} // namespace sqlfixture
