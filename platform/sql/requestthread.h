#pragma once
// The thread a connection's requests run on, which owns the connection's
// session, and one request: what it was given on the owner's thread, what it
// hands back, and the wait for it.
#include "platform/sql/session.h"
#include "platform/sql/sqlconnection.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

// Shared by the owner's thread and the request thread. The owner fills the
// inputs before posting it and reads the outputs once it is done.
class TSQLConnection::Request {
public:
    using Clock = std::chrono::steady_clock;
    // Quiet: a run has ended; the driver lets go of what it keeps on the
    // server between statements. Nobody waits for it.
    enum Kind { Open, Execute, Close, Quiet };

    explicit Request(Kind kind) : kind(kind) {}

    // Inputs.
    const Kind kind;
    std::optional<session::Settings> connect; // to connect first, with these; handed back loaded
    QString commandText;
    QVariantList values;
    bool beginsRun = false; // the driver is told a run starts, once connected

    // Outputs: the result, or the failure, and whether the session is open after it.
    TResultSet result;
    std::exception_ptr failure;
    bool connected = false;

    // The owner's cancel; false when it was cancelled already.
    bool cancel();
    bool cancelled() const { return m_cancelled.load(); }
    Clock::time_point cancelledAt() const { return m_cancelledAt; }
    // The owner's close while it runs: the session goes when it ends.
    void closeWhenDone() { m_closeWhenDone = true; }
    bool closingWhenDone() const { return m_closeWhenDone.load(); }

    // On the request thread, last.
    void finish();
    // Blocks until the request is done or `until` passes; true when done.
    bool waitUntil(Clock::time_point until);
    void wait();

private:
    std::mutex m_mutex;
    std::condition_variable m_doneChanged;
    bool m_done = false;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_closeWhenDone{false};
    Clock::time_point m_cancelledAt; // the owner's thread only
};

// Kept for the connection's next request: a thread started per request
// costs more than a small query. The session is made, used and released on
// it alone, so every call of the database client, the detach included, runs
// where the host's asynchronous signals are blocked.
class TSQLConnection::RequestThread {
public:
    RequestThread();
    RequestThread(const RequestThread &) = delete;
    RequestThread &operator=(const RequestThread &) = delete;
    // Runs what was posted, closes the session, then ends.
    ~RequestThread();
    // Queues the request; returns at once.
    void post(std::shared_ptr<Request> request);
    // Any thread: interrupts the request if it is the one running (see
    // DbxCancelKind); a request already done is left alone.
    void interrupt(const Request &request, int kind);

private:
    void serve();
    void run(Request &request);
    // Drops the session, outside the lock: a detach may take a while.
    void drop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<Request>> m_queue;
    bool m_stop = false;
    const Request *m_running = nullptr;     // under m_mutex
    std::unique_ptr<DbxSession> m_session;  // this thread's; interrupt() reads it under m_mutex
    std::thread m_thread;                   // last: starts once the rest exists
};
