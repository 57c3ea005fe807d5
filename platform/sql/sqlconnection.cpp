// A connection on its owner's thread: its settings, the session it keeps
// open, and the requests it runs, here or on its request thread.
#include "platform/sql/sqlconnection.h"

#include "platform/sql/connectionfiles.h"
#include "platform/sql/requestthread.h"
#include "platform/sql/sqlsupport.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QThread>

using sqlsupport::keyOf;
using sqlsupport::raise;
using sqlsupport::wipePasswords;

namespace {
const QString kBusy = QStringLiteral("資料庫連線正在執行另一個查詢");
} // namespace

TSQLConnection::TSQLConnection(QObject *owner)
    : QObject(owner), m_connectionsFile(connectionfiles::connectionsFile())
{
}

TSQLConnection::~TSQLConnection()
{
    // Released from an event handler while a request waits: the request
    // ends at once (the connection is going anyway), and its waiting frame
    // learns that its connection is gone.
    if (m_request) {
        m_request->cancel();
        m_request->interrupt(DBX_CANCEL_ABORT);
    }
    m_requestThread.reset();
    m_session.reset();
    wipePasswords(params);
}

QString TSQLConnection::driversFile() { return connectionfiles::driversFile(); }

QString TSQLConnection::paramValue(const QString &key) const
{
    for (const QString &line : params)
        if (keyOf(line).compare(key, Qt::CaseInsensitive) == 0)
            return line.section(u'=', 1);
    return QString();
}

session::Settings TSQLConnection::settings() const
{
    return {connectionName, m_connectionsFile, driverName, libraryName, vendorLib, getDriverFunc,
            loadParamsOnConnect, params};
}

void TSQLConnection::adopt(const session::Settings &loaded)
{
    // What a connect loaded stays in force until the next connect.
    if (!loaded.loadParamsOnConnect)
        return;
    params = loaded.params;
    driverName = loaded.driverName;
    libraryName = loaded.libraryName;
    vendorLib = loaded.vendorLib;
    getDriverFunc = loaded.getDriverFunc;
}

void TSQLConnection::open()
{
    if (m_request)
        raise(kBusy);
    if (m_session)
        return;
    session::Settings s = settings();
    const auto handBack = qScopeGuard([&] { adopt(s); });
    m_session = session::connect(s);
}

void TSQLConnection::close()
{
    if (m_request) {
        m_closeWhenDone = true;
        m_request->cancel();
        return;
    }
    m_session.reset();
}

TResultSet TSQLConnection::execute(const QString &commandText, const QVariantList &values)
{
    // One request at a time: an event handled while one waits gets no second.
    if (m_request)
        raise(kBusy);
    const QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        return executeOnRequestThread(commandText, values);
    open();
    bool lost = false;
    const auto dropLost = qScopeGuard([&] {
        if (lost)
            m_session.reset();
    });
    return session::run(*m_session, commandText, values, lost);
}
