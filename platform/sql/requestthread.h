#pragma once
// The thread a connection's requests run on, and one request: what it was
// given on the owner's thread, what it hands back, and the wait for it.
#include "platform/sql/session.h"
#include "platform/sql/sqlconnection.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// Kept for the connection's next request: a thread started per request
// costs more than a small query.
class TSQLConnection::RequestThread {
public:
    RequestThread() : m_thread([this] { serve(); }) {}
    RequestThread(const RequestThread &) = delete;
    RequestThread &operator=(const RequestThread &) = delete;
    // Waits for the job that runs, if any.
    ~RequestThread();
    // Runs the job on the thread; returns at once.
    void post(std::function<void()> job);

private:
    void serve();
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::function<void()> m_job;
    std::atomic<bool> m_posted{false}; // a job waits, readable without the lock
    bool m_stop = false;
    std::thread m_thread; // last: starts once the rest exists
};

// Shared by the owner's thread and the request thread. The owner fills the
// inputs before posting it and reads the outputs once it is done; the
// session is the request's while it runs (a cancel reaches it under the lock).
class TSQLConnection::Request {
public:
    using Clock = std::chrono::steady_clock;

    // Inputs.
    std::optional<session::Settings> connect; // to connect first, with these
    std::unique_ptr<DbxSession> session;      // lent while the request runs
    QString commandText;
    QVariantList values;

    // Outputs: the result, or the failure.
    TResultSet result;
    std::exception_ptr failure;

    // On the request thread.
    void run();
    // Any thread: interrupts the running request (see DbxCancelKind).
    void interrupt(int kind);
    // The owner's cancel; later interruptions are the owner's to send.
    bool cancel();
    bool cancelled() const { return m_cancelled.load(); }
    Clock::time_point cancelledAt() const { return m_cancelledAt; }
    // Blocks until the request is done or `until` passes; true when done.
    bool waitUntil(Clock::time_point until);
    // Spins for at most `limit` while the request runs; true when done.
    bool spinFor(std::chrono::microseconds limit) const;

private:
    std::mutex m_mutex;
    std::condition_variable m_doneChanged;
    bool m_done = false;
    std::atomic<bool> m_finished{false}; // m_done, readable without the lock
    std::atomic<bool> m_cancelled{false};
    Clock::time_point m_cancelledAt; // the owner's thread only
};
