#pragma once
// The connection layer: a named connection configured from the connection
// and driver definition files, a driver library loaded at connect time, and
// the query datasets that run text commands over it.
#include "platform/dataset/clientdataset.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

namespace session {
struct Settings;
}

class TSQLConnection : public QObject {
    Q_OBJECT
public:
    explicit TSQLConnection(QObject *owner = nullptr);
    // A request still running is cancelled and waited out.
    ~TSQLConnection() override;

    // Settings, read and written on the connection's own thread only: a
    // connect on the request thread works on a copy and hands it back.
    QString connectionName;
    QString driverName;
    QString getDriverFunc;
    QString libraryName;
    QString vendorLib;
    bool loadParamsOnConnect = false;
    bool loginPrompt = true;
    // key=value lines; replaced from the connection entry at every connect
    // when loadParamsOnConnect is set. The connection stays open between
    // queries until it is closed (see releaseFile for a run's end).
    QStringList params;

    QString paramValue(const QString &key) const;

    // The connection definitions file, chosen when the connection was made.
    const QString &connectionsFile() const { return m_connectionsFile; }
    // The driver definitions file as it would be chosen now.
    static QString driversFile();

    // Connects unless connected, on the request thread as a request does;
    // refused while a request runs.
    void open();
    // While a request runs, it is cancelled and the connection closes once
    // it has ended; otherwise the close is queued on the request thread.
    void close();
    bool connected() const { return m_connected; }
    // Whether Database, as the last connect loaded it, names a file that an
    // engine in this process may open (no server named).
    bool opensInProcess() const;
    // At the end of a run: a connection whose Database is a file that an
    // engine in this process may hold (no server named) is closed, and this
    // returns once it is, so that other programs (a backup, the host's
    // other tools) can open the file between runs; the next request
    // connects again. A connection to a server stays open, and is told,
    // without waiting, to end the transaction it kept for the run.
    void releaseFile() noexcept;
    // At the start of a run: its requests, from the next one to the run's
    // end (releaseFile), read the database as it stood at the first, in one
    // transaction that the end lets go of. Nothing is sent until then.
    void beginRun();

    // Runs one command with text parameters, connecting first if needed.
    // The connect and the request run on the connection's request thread
    // while the caller's events go on being handled (at least once a
    // frame), so a server that stops answering never freezes the window.
    // One request at a time.
    TResultSet execute(const QString &commandText, const QVariantList &params);

    // From an event handler while execute() waits: the request is
    // interrupted and execute() raises cancelledMessage(). A server that
    // does not take the interruption within a second has the connection cut
    // instead (dropped; the next query connects afresh). A connect cannot be
    // interrupted: it ends by ConnectTimeout, then execute() raises the same.
    void cancel();
    bool requestRunning() const { return m_request != nullptr; }
    static QString cancelledMessage();

private:
    class RequestThread;
    class Request;
    session::Settings settings() const;
    void adopt(const session::Settings &loaded);
    RequestThread &requestThread();
    void post(const std::shared_ptr<Request> &request);
    TResultSet perform(const std::shared_ptr<Request> &request);

    QString m_connectionsFile;
    bool m_connected = false;                       // the request thread's session, as its last request left it
    bool m_afterQuiet = false;                      // the last request posted was a run's end
    bool m_runBegins = false;                       // the next request posted starts a run
    std::shared_ptr<Request> m_request;             // the one being waited for, if any
    std::unique_ptr<RequestThread> m_requestThread; // made at the first request; owns the session
    std::chrono::steady_clock::time_point m_quietSince; // events last handled during a burst of requests
    std::chrono::steady_clock::time_point m_lastReturn; // the last request handed back
};

class TSQLDataSet : public QObject, public TCommandSource {
    Q_OBJECT
public:
    explicit TSQLDataSet(QObject *owner = nullptr);

    // A connection directly, or by reference as "Module.Connection": the
    // reference stays pending until bindReference() is given a module of
    // that name with that connection, made after the dataset's owner.
    void setSQLConnection(TSQLConnection *connection);
    void setConnectionReference(const QString &reference);
    const QString &connectionReference() const { return m_reference; }
    // False, and nothing bound, when the module's name or components are
    // not the reference's.
    bool bindReference(QObject *module);
    // The connection in use; null while a reference is pending, and again
    // once the bound module has gone.
    TSQLConnection *sqlConnection() const { return m_connection.data(); }

    void setMaxBlobSize(int size) { m_maxBlobSize = size; }
    int maxBlobSize() const { return m_maxBlobSize; }

    TResultSet execute(const QString &commandText, const QVariantList &params) override;

private:
    QPointer<TSQLConnection> m_connection;
    QString m_reference;
    int m_maxBlobSize = 0;
};

class TSQLQuery : public TSQLDataSet {
    Q_OBJECT
public:
    explicit TSQLQuery(QObject *owner = nullptr);
    QString sql;
};
