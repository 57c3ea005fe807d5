// A connection on its owner's thread: its settings, and the requests it
// hands to its request thread, which keeps the session.
#include "platform/sql/sqlconnection.h"

#include "platform/core/syslib.h"
#include "platform/sql/connectionfiles.h"
#include "platform/sql/requestthread.h"
#include "platform/sql/sqlsupport.h"

using sqlsupport::raise;
using sqlsupport::wipePasswords;

namespace {

const QString kBusy = QStringLiteral("資料庫連線正在執行另一個查詢");

// The client's reading of a Database value: "host:path", "host/port:path",
// "\\host\path" and "protocol://..." reach a server; any other (a plain
// path, "C:\..." on Windows) may be opened by an engine in this process.
bool namesNoServer(const QString &database)
{
    if (database.contains(QLatin1String("://")) || database.startsWith(QLatin1String("\\\\")))
        return false;
    const qsizetype colon = database.indexOf(u':');
    return colon < 0 || (colon == 1 && syslib::isAbsolute(database.toStdString()));
}

} // namespace

TSQLConnection::TSQLConnection(QObject *owner)
    : QObject(owner), m_connectionsFile(connectionfiles::connectionsFile())
{
}

TSQLConnection::~TSQLConnection()
{
    // Released from an event handler while a request waits: the request
    // ends at once (the connection is going anyway), and its waiting frame
    // learns that its connection is gone. The request thread closes the
    // session before it ends.
    if (m_request) {
        m_request->cancel();
        m_requestThread->interrupt(*m_request, DBX_CANCEL_ABORT);
    }
    m_requestThread.reset();
    wipePasswords(params);
}

QString TSQLConnection::driversFile() { return connectionfiles::driversFile(); }

QString TSQLConnection::paramValue(const QString &key) const { return sqlsupport::paramValue(params, key); }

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
    if (!m_connected)
        perform(std::make_shared<Request>(Request::Open));
}

void TSQLConnection::close()
{
    if (m_request) {
        m_request->closeWhenDone();
        cancel();
        return;
    }
    if (m_connected)
        post(std::make_shared<Request>(Request::Close));
    m_connected = false;
}

void TSQLConnection::releaseFile() noexcept
{
    // A run that ended before its first request began nothing.
    m_runBegins = false;
    try {
        if (m_request || !m_connected)
            return;
        if (!opensInProcess()) {
            // A server's: it stays open, and the driver lets go of what it
            // kept there for the run, after the run, on the request thread.
            post(std::make_shared<Request>(Request::Quiet));
            return;
        }
        auto request = std::make_shared<Request>(Request::Close);
        post(request);
        m_connected = false;
        // A detach of a file of this process's engine is short, and the file
        // must be free when this returns.
        request->wait();
    } catch (...) {
        // Out of memory: the file stays open until the connection closes.
    }
}

bool TSQLConnection::opensInProcess() const
{
    return namesNoServer(paramValue(QStringLiteral("Database")).trimmed());
}

void TSQLConnection::beginRun() { m_runBegins = true; }

TResultSet TSQLConnection::execute(const QString &commandText, const QVariantList &values)
{
    // One request at a time: an event handled while one waits gets no second.
    if (m_request)
        raise(kBusy);
    auto request = std::make_shared<Request>(Request::Execute);
    request->commandText = commandText;
    request->values = values;
    return perform(request);
}
