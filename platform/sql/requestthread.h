#pragma once
// The thread a connection's requests run on, and the brief spin that spares
// a quick request the cost of waking a sleeping thread.
#include "platform/sql/sqlconnection.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Spins while `busy` holds, for at most `limit`.
template <class Busy>
void spinWhile(Busy busy, std::chrono::microseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (busy() && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
}

// The thread a connection's requests run on, kept for the next: a thread
// started per request costs more than a small query.
class TSQLConnection::RequestThread {
public:
    RequestThread() : m_thread([this] { serve(); }) {}
    RequestThread(const RequestThread &) = delete;
    RequestThread &operator=(const RequestThread &) = delete;
    ~RequestThread()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    // Runs the job on the thread; returns at once.
    void post(std::function<void()> job)
    {
        {
            std::lock_guard lock(m_mutex);
            m_job = std::move(job);
            m_posted = true;
        }
        m_wake.notify_one();
    }

private:
    void serve();
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::function<void()> m_job;
    std::atomic<bool> m_posted{false};
    bool m_stop = false;
    std::thread m_thread; // last: starts once the rest exists
};
