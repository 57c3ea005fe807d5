#include "platform/sql/requestthread.h"

#include "platform/core/hostguard.h"
#include "platform/sql/sqlsupport.h"

#include <QCoreApplication>
#include <QPointer>

using sqlsupport::raise;

namespace {

// How long the waiting thread may go without handling its events: about one
// frame, so the window paints and takes input however the run's time is
// split among its requests.
constexpr auto kFrame = std::chrono::milliseconds(16);
// A cancelled request still running after this has its connection cut: a
// server that is stopped does not even take the interruption.
constexpr auto kAbortAfter = std::chrono::seconds(1);

// A run's requests follow each other within microseconds, and waking a
// sleeping thread can take longer than a small query: each side spins this
// long before it sleeps.
constexpr auto kWorkerSpin = std::chrono::microseconds(500);
constexpr auto kWaiterSpin = std::chrono::microseconds(1000);

template <class Busy>
bool spinWhile(Busy busy, std::chrono::microseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (busy()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace

TSQLConnection::RequestThread::~RequestThread()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void TSQLConnection::RequestThread::post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_job = std::move(job);
        m_posted = true;
    }
    m_wake.notify_one();
}

void TSQLConnection::RequestThread::serve()
{
    for (;;) {
        std::function<void()> job;
        spinWhile([this] { return !m_posted.load(); }, kWorkerSpin);
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || m_job; });
            if (!m_job)
                return;
            job = std::exchange(m_job, nullptr);
            m_posted = false;
        }
        job();
    }
}

void TSQLConnection::Request::run()
{
    bool lost = false;
    try {
        if (!session) {
            std::unique_ptr<DbxSession> fresh = session::connect(*connect);
            std::lock_guard lock(m_mutex);
            session = std::move(fresh);
        }
        if (m_cancelled.load())
            raise(cancelledMessage());
        result = session::run(*session, commandText, values, lost);
    } catch (...) {
        failure = std::current_exception();
    }
    // A session whose server went away is dropped here, after the lock.
    std::unique_ptr<DbxSession> dropped;
    std::lock_guard lock(m_mutex);
    if (lost)
        dropped = std::move(session);
    m_done = true;
    m_finished = true;
    m_doneChanged.notify_all();
}

void TSQLConnection::Request::interrupt(int kind)
{
    const hostguard::ClassicLocale classic;
    std::lock_guard lock(m_mutex);
    if (session && session->connection && session->api->cancel)
        session->api->cancel(session->connection, kind);
}

bool TSQLConnection::Request::cancel()
{
    if (m_cancelled.exchange(true))
        return false;
    m_cancelledAt = Clock::now();
    interrupt(DBX_CANCEL_REQUEST);
    return true;
}

bool TSQLConnection::Request::spinFor(std::chrono::microseconds limit) const
{
    return spinWhile([this] { return !m_finished.load(); }, limit);
}

bool TSQLConnection::Request::waitUntil(Clock::time_point until)
{
    std::unique_lock lock(m_mutex);
    return m_doneChanged.wait_until(lock, until, [this] { return m_done; });
}

QString TSQLConnection::cancelledMessage() { return QStringLiteral("查詢已取消"); }

void TSQLConnection::cancel()
{
    if (m_request)
        m_request->cancel();
}

TResultSet TSQLConnection::executeOnRequestThread(const QString &commandText, const QVariantList &values)
{
    auto request = std::make_shared<Request>();
    if (m_session)
        request->session = std::move(m_session);
    else
        request->connect = settings();
    request->commandText = commandText;
    request->values = values;
    if (!m_requestThread)
        m_requestThread = std::make_unique<RequestThread>();
    m_request = request;
    m_requestThread->post([request] { request->run(); });

    // The caller's events were last handled when this burst of requests
    // began, or at the last wait that handled them: a run's requests follow
    // each other within microseconds.
    using Clock = Request::Clock;
    const Clock::time_point entered = Clock::now();
    Clock::time_point quietSince = entered - m_lastReturn > kFrame ? entered : m_quietSince;
    bool aborted = false;
    const QPointer<TSQLConnection> self(this);
    request->spinFor(kWaiterSpin);
    while (!request->waitUntil(quietSince + kFrame)) {
        QCoreApplication::processEvents();
        quietSince = Clock::now();
        if (request->cancelled() && !aborted && quietSince - request->cancelledAt() >= kAbortAfter) {
            request->interrupt(DBX_CANCEL_ABORT);
            aborted = true;
        }
    }
    // Released while it waited (its destructor waited out the request).
    if (!self)
        raise(cancelledMessage());
    m_quietSince = quietSince;
    m_lastReturn = Clock::now();
    m_request.reset();
    if (request->connect)
        adopt(*request->connect);
    if (!m_closeWhenDone)
        m_session = std::move(request->session);
    m_closeWhenDone = false;
    if (request->cancelled())
        raise(cancelledMessage());
    if (request->failure)
        std::rethrow_exception(request->failure);
    return std::move(request->result);
}
