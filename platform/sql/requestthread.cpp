#include "platform/sql/requestthread.h"

#include "platform/core/hostguard.h"
#include "platform/core/threadsignals.h"
#include "platform/sql/sqlsupport.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

using sqlsupport::raise;

namespace {

// How long the waiting thread may go without handling its events: about one
// frame, so the window paints and takes input however the run's time is
// split among its requests.
constexpr auto kFrame = std::chrono::milliseconds(16);
// A cancelled request still running after this has its connection cut: a
// server that is stopped does not even take the interruption.
constexpr auto kAbortAfter = std::chrono::seconds(1);

} // namespace

bool TSQLConnection::Request::cancel()
{
    if (m_cancelled.exchange(true))
        return false;
    m_cancelledAt = Clock::now();
    return true;
}

void TSQLConnection::Request::finish()
{
    std::lock_guard lock(m_mutex);
    m_done = true;
    m_doneChanged.notify_all();
}

bool TSQLConnection::Request::waitUntil(Clock::time_point until)
{
    std::unique_lock lock(m_mutex);
    return m_doneChanged.wait_until(lock, until, [this] { return m_done; });
}

void TSQLConnection::Request::wait()
{
    std::unique_lock lock(m_mutex);
    m_doneChanged.wait(lock, [this] { return m_done; });
}

TSQLConnection::RequestThread::RequestThread()
    : m_thread([this] {
          // Before any client call: the engine's own threads, started from
          // here, inherit the mask.
          threadsignals::blockAsynchronous();
          serve();
      })
{
}

TSQLConnection::RequestThread::~RequestThread()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void TSQLConnection::RequestThread::post(std::shared_ptr<Request> request)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(request));
    }
    m_wake.notify_one();
}

void TSQLConnection::RequestThread::interrupt(const Request &request, int kind)
{
    const hostguard::ClassicLocale classic;
    std::lock_guard lock(m_mutex);
    // A run's end that is still being told to a server which stopped
    // answering holds up the request waiting behind it: it goes too.
    const bool ahead = m_running && m_running->kind == Request::Quiet
        && std::any_of(m_queue.begin(), m_queue.end(), [&](const auto &queued) { return queued.get() == &request; });
    if ((m_running == &request || ahead) && m_session && m_session->connection && m_session->api->cancel)
        m_session->api->cancel(m_session->connection, kind);
}

void TSQLConnection::RequestThread::serve()
{
    for (;;) {
        std::shared_ptr<Request> request;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_queue.empty())
                break;
            request = std::move(m_queue.front());
            m_queue.pop_front();
            m_running = request.get();
        }
        run(*request);
    }
    drop();
}

void TSQLConnection::RequestThread::run(Request &request)
{
    bool lost = false;
    if (request.kind == Request::Quiet) {
        // A server gone meanwhile (or cut by a cancel of the request behind):
        // the session goes, and the next request connects again.
        int rc = DBX_OK;
        if (m_session && m_session->connection && m_session->api->quiet) {
            const hostguard::ClientCall call;
            rc = m_session->api->quiet(m_session->connection);
        }
        if (rc == DBX_CONNECTION_LOST)
            drop();
        request.connected = m_session != nullptr;
        {
            std::lock_guard lock(m_mutex);
            m_running = nullptr;
        }
        request.finish();
        return;
    }
    try {
        if (request.kind != Request::Close) {
            if (request.cancelled())
                raise(cancelledMessage());
            // A run not told its end is ended first (a server gone
            // meanwhile is connected to again); a fresh session is told
            // once connected.
            bool begun = false;
            const auto begin = [&] {
                const hostguard::ClientCall call;
                begun = true;
                return m_session->api->begin ? m_session->api->begin(m_session->connection) : DBX_OK;
            };
            if (request.beginsRun && m_session && begin() == DBX_CONNECTION_LOST)
                drop();
            if (!m_session && request.connect) {
                std::unique_ptr<DbxSession> fresh = session::connect(*request.connect);
                std::lock_guard lock(m_mutex);
                m_session = std::move(fresh);
                begun = false;
            }
            if (request.cancelled())
                raise(cancelledMessage());
            if (!m_session)
                raise(QStringLiteral("無法連線到資料庫"));
            if (request.beginsRun && !begun)
                begin();
            if (request.kind == Request::Execute)
                request.result = session::run(*m_session, request.commandText, request.values, lost);
        }
    } catch (...) {
        request.failure = std::current_exception();
    }
    // The one place a session goes: closed, or its server went away.
    if (lost || request.kind == Request::Close || request.closingWhenDone())
        drop();
    request.connected = m_session != nullptr;
    {
        std::lock_guard lock(m_mutex);
        m_running = nullptr;
    }
    request.finish();
}

void TSQLConnection::RequestThread::drop()
{
    std::unique_ptr<DbxSession> dropped;
    {
        std::lock_guard lock(m_mutex);
        dropped = std::move(m_session);
    }
}

QString TSQLConnection::cancelledMessage() { return QStringLiteral("查詢已取消"); }

void TSQLConnection::cancel()
{
    if (m_request && m_request->cancel())
        m_requestThread->interrupt(*m_request, DBX_CANCEL_REQUEST);
}

TSQLConnection::RequestThread &TSQLConnection::requestThread()
{
    if (!m_requestThread)
        m_requestThread = std::make_unique<RequestThread>();
    return *m_requestThread;
}

void TSQLConnection::post(const std::shared_ptr<Request> &request)
{
    // After a run's end was posted the session may have gone without the
    // owner hearing of it.
    if ((!m_connected || m_afterQuiet) && request->kind != Request::Close)
        request->connect = settings();
    m_afterQuiet = request->kind == Request::Quiet;
    if (m_runBegins && request->kind == Request::Execute) {
        request->beginsRun = true;
        request->connect = settings();
        m_runBegins = false;
    }
    requestThread().post(request);
}

TResultSet TSQLConnection::perform(const std::shared_ptr<Request> &request)
{
    post(request);
    m_request = request;

    // The caller's events were last handled when this burst of requests
    // began, or at the last wait that handled them: a run's requests follow
    // each other within microseconds.
    using Clock = Request::Clock;
    const Clock::time_point entered = Clock::now();
    Clock::time_point quietSince = entered - m_lastReturn > kFrame ? entered : m_quietSince;
    bool aborted = false;
    const QPointer<TSQLConnection> self(this);
    RequestThread *thread = m_requestThread.get();
    while (!request->waitUntil(quietSince + kFrame)) {
        QCoreApplication::processEvents();
        quietSince = Clock::now();
        // Released meanwhile: its request thread went with it, the request
        // done first.
        if (!self)
            break;
        if (request->cancelled() && !aborted && quietSince - request->cancelledAt() >= kAbortAfter) {
            thread->interrupt(*request, DBX_CANCEL_ABORT);
            aborted = true;
        }
    }
    if (!self)
        raise(cancelledMessage());
    m_quietSince = quietSince;
    m_lastReturn = Clock::now();
    m_request.reset();
    if (request->connect)
        adopt(*request->connect);
    m_connected = request->connected;
    if (request->cancelled())
        raise(cancelledMessage());
    if (request->failure)
        std::rethrow_exception(request->failure);
    return std::move(request->result);
}
