#pragma once
// The Firebird server a test process runs against. By default a private
// Firebird 3 server of the machine's own, which this process starts: its own
// root folder with configuration, security database, account and lock
// folder, listening on a free port of the loopback interface only. With
// PY_SERVER_UNDER_TEST=firebird4, the Firebird 4 server that
// scripts/fb4-server runs in its chroot for the length of a command, which
// this process starts and stops through that script; its databases live in
// a folder the server sees at the same path (the tests' TMPDIR).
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
    // The server under test is the chroot's Firebird 4.
    static bool firebird4() { return qEnvironmentVariable("PY_SERVER_UNDER_TEST") == QLatin1String("firebird4"); }
    // 3 or 4: the server's type rules differ (128-bit sums, decimal floats).
    int version() const { return m_control.isEmpty() ? 3 : 4; }

    // Prepares the server root under `folder`; the server does not run yet.
    // The Firebird 4 server has its own password, made for its run, and runs
    // already.
    bool setUp(const QString &folder, const QString &password)
    {
        if (firebird4())
            return setUpFirebird4();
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
        const QString security = root + QStringLiteral("/security.fdb");
        // A database that keeps the types of Firebird 3 by configuration,
        // as on the Firebird 4 server (where it matters).
        writeText(root + QStringLiteral("/databases.conf"),
                  QStringLiteral("legacy_types = %1/legacy-types.fdb\n").arg(QDir(folder).absolutePath()));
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
        return sqlfixture::makeDatabase(security, QString(), m_env)
            && runIsql(QStringLiteral("CONNECT %1 USER 'SYSDBA';\nCREATE USER SYSDBA PASSWORD %2 USING PLUGIN Srp;\n"
                                      "COMMIT;\n")
                           .arg(quoted(security), quoted(password)),
                       nullptr, m_env);
    }

    ~FbServer() { stop(); }

    bool start()
    {
        if (!m_control.isEmpty()) {
            m_running = m_running || control(QStringLiteral("start"));
            return m_running;
        }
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
    // is the server going away under them. The Firebird 4 server serves the
    // test programs after this one: a graceful stop leaves it running (and
    // starts it again after an abrupt one); its command stops it at the end.
    void stop(bool abrupt = false)
    {
        if (!m_control.isEmpty()) {
            resume();
            if (abrupt && m_running)
                control(QStringLiteral("kill"));
            m_running = !abrupt && (m_running || control(QStringLiteral("start")));
            return;
        }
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

    bool running() const { return m_control.isEmpty() ? m_server.state() != QProcess::NotRunning : m_running; }
    // A stalled server: alive, its port open, answering nothing.
    bool pause()
    {
        if (!m_control.isEmpty())
            m_paused = m_running && control(QStringLiteral("pause"));
        else
            m_paused = running() && ::kill(pid_t(m_server.processId()), SIGSTOP) == 0;
        return m_paused;
    }
    void resume()
    {
        if (m_paused) {
            if (!m_control.isEmpty())
                control(QStringLiteral("resume"));
            else
                ::kill(pid_t(m_server.processId()), SIGCONT);
        }
        m_paused = false;
    }
    int port() const { return m_port; }
    // The Firebird 3 server's process, for a benchmark that pins it.
    qint64 pid() const { return m_server.processId(); }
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

    // A database file with the accounting table filled by a fixture, made
    // by this server's engine (the Firebird 3 one embedded, so that it works
    // whether or not the server runs; the Firebird 4 one over the network).
    bool makeDatabase(const QString &path, const QString &fixture = QString()) const
    {
        if (!m_control.isEmpty())
            return sqlfixture::makeDatabase(remote(path), fixture, m_env, m_password);
        return sqlfixture::makeDatabase(path, fixture, m_env);
    }
    // isql on a database of this server (over the network for Firebird 4).
    bool isql(const QString &path, const QString &script, QString *output = nullptr) const
    {
        const QString target = m_control.isEmpty() ? quoted(path) : quoted(remote(path));
        const QString login = m_control.isEmpty() ? QString() : QStringLiteral(" PASSWORD ") + quoted(m_password);
        return runIsql(QStringLiteral("CONNECT %1 USER 'SYSDBA'%2;\n").arg(target, login) + script, output, m_env);
    }

    // Runs a program inside the Firebird 4 server's chroot, where the
    // client library is Firebird 4's; its standard output, or a null text.
    QString runInChroot(const QString &program, const QStringList &args) const
    {
        const QStringList exec = qEnvironmentVariable("PY_FB4_EXEC").split(u' ', Qt::SkipEmptyParts);
        if (exec.isEmpty())
            return QString();
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(exec.first(), exec.mid(1) + QStringList{program} + args);
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            qWarning("%s in the chroot failed", qPrintable(program));
            return QString();
        }
        return QString::fromUtf8(p.readAllStandardOutput());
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
    bool setUpFirebird4()
    {
        m_port = qEnvironmentVariableIntValue("PY_FB4_PORT");
        m_password = qEnvironmentVariable("PY_FB4_PASSWORD");
        m_control = qEnvironmentVariable("PY_FB4_CONTROL").split(u' ', Qt::SkipEmptyParts);
        m_env = QProcessEnvironment::systemEnvironment();
        if (m_port <= 0 || m_password.isEmpty() || m_control.isEmpty()) {
            qWarning("no Firebird 4 server: run this test through scripts/fb4-server run");
            m_control.clear();
            return false;
        }
        m_running = accepting(m_port);
        return m_running;
    }

    bool control(const QString &what) const
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(m_control.first(), m_control.mid(1) + QStringList{what});
        return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    QProcessEnvironment m_env;
    QProcess m_server;
    QString m_password;
    QStringList m_control; // the Firebird 4 server's control command
    int m_port = 0;
    bool m_paused = false;
    bool m_running = false;
};

} // namespace sqlfixture
