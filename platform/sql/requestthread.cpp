// A request from the application's thread: run on the connection's request
// thread while the caller's events go on, and cancelled on request.
#include "platform/sql/requestthread.h"

#include "platform/sql/driverlibrary.h"
#include "platform/sql/sqlsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <exception>

using sqlsupport::raise;

void TSQLConnection::RequestThread::serve()
{
    for (;;) {
        std::function<void()> job;
        // The next month's request follows within microseconds; waking
        // a sleeping thread can take longer than a small query.
        spinWhile([this] { return !m_posted.load(); }, std::chrono::microseconds(500));
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || m_job; });
            if (!m_job)
                return;
            job = std::move(m_job);
            m_job = nullptr;
            m_posted = false;
        }
        job();
    }
}

QString TSQLConnection::cancelledMessage() { return QStringLiteral("查詢已取消"); }

void TSQLConnection::cancelRequest(int kind)
{
    std::lock_guard lock(m_sessionMutex);
    if (m_session && m_session->connection.handle && m_session->api->cancel)
        m_session->api->cancel(m_session->connection.handle, kind);
}

void TSQLConnection::cancel()
{
    if (!m_running.load() || m_cancelled.exchange(true))
        return;
    cancelRequest(DBX_CANCEL_REQUEST);
}

TResultSet TSQLConnection::execute(const QString &commandText, const QVariantList &values)
{
    QCoreApplication *app = QCoreApplication::instance();
    // One request at a time: an event handled while one waits gets no second.
    if (m_running.load())
        raise(QStringLiteral("資料庫連線正在執行另一個查詢"));
    if (!app || QThread::currentThread() != app->thread())
        return executeHere(commandText, values);

    m_cancelled = false;
    m_running = true;
    struct Running {
        std::atomic<bool> &flag;
        ~Running() { flag = false; }
    } running{m_running};

    // Shared with the job: the thread lets go of it after this call returns.
    struct Request {
        std::mutex mutex;
        std::condition_variable doneChanged;
        bool done = false;
        std::atomic<bool> finished{false}; // done, readable without the lock
        QEventLoop *loop = nullptr;
        TResultSet result;
        std::exception_ptr failure;
    };
    auto request = std::make_shared<Request>();
    QEventLoop loop;
    request->loop = &loop;
    if (!m_requestThread)
        m_requestThread = std::make_unique<RequestThread>();
    m_requestThread->post([this, request, commandText, values] {
        TResultSet result;
        std::exception_ptr failure;
        try {
            result = executeHere(commandText, values);
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(request->mutex);
        request->result = std::move(result);
        request->failure = failure;
        request->done = true;
        request->finished = true;
        request->doneChanged.notify_one();
        // Under the lock: the caller's loop exists until it has seen done.
        if (request->loop)
            QMetaObject::invokeMethod(request->loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // A quick request is simply waited for, no longer than a person notices:
    // handling events between the months of a run would only repaint the
    // grid and the chart twelve times. A longer one waits in an event loop.
    spinWhile([&] { return !request->finished.load(); }, std::chrono::microseconds(1000));
    bool quick;
    {
        std::unique_lock lock(request->mutex);
        quick = request->doneChanged.wait_for(lock, std::chrono::milliseconds(100), [&] { return request->done; });
    }
    if (!quick) {
        // A cancelled request that is still running after a second is cut
        // off: a server that is stopped does not even take the interruption.
        QElapsedTimer sinceCancel;
        QTimer watch;
        watch.setInterval(100);
        QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
            if (!m_cancelled.load())
                return;
            if (!sinceCancel.isValid())
                sinceCancel.start();
            else if (sinceCancel.elapsed() >= 1000) {
                cancelRequest(DBX_CANCEL_ABORT);
                sinceCancel.invalidate();
                watch.stop();
            }
        });
        watch.start();
        for (;;) {
            {
                std::lock_guard lock(request->mutex);
                if (request->done)
                    break;
            }
            loop.exec();
        }
    }
    std::lock_guard lock(request->mutex);
    request->loop = nullptr;
    if (m_cancelled.load())
        raise(cancelledMessage());
    if (request->failure)
        std::rethrow_exception(request->failure);
    return std::move(request->result);
}
