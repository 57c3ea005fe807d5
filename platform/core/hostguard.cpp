#include "platform/core/hostguard.h"

#include <algorithm>
#include <cstring>

#ifdef _WIN32
#include <cstdio>
#include <io.h>
#else
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace hostguard {

#ifndef _WIN32

namespace {

// The standard signals whose disposition a library may set.
bool containable(int signal) { return signal != SIGKILL && signal != SIGSTOP; }
constexpr int kLastStandardSignal = 31;

void *handlerOf(const struct sigaction &action)
{
    return (action.sa_flags & SA_SIGINFO) ? reinterpret_cast<void *>(action.sa_sigaction)
                                          : reinterpret_cast<void *>(action.sa_handler);
}

locale_t classicLocale()
{
    // The C rules with UTF-8 text, the encoding of the names and texts the
    // connection layer hands over; plain C where the C library lacks it.
    // Made once and kept for the process: threads may use it at any time.
    static const locale_t c = [] {
        const locale_t utf8 = newlocale(LC_ALL_MASK, "C.UTF-8", locale_t(nullptr));
        return utf8 ? utf8 : newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    }();
    return c;
}

} // namespace

std::vector<ProcessState::Descriptor> ProcessState::descriptors()
{
    std::vector<Descriptor> list;
    DIR *dir = opendir("/proc/self/fd");
    if (!dir)
        return list;
    const int own = dirfd(dir);
    while (const dirent *entry = readdir(dir)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        struct stat st{};
        if (end == entry->d_name || *end || fd == own || fstat(int(fd), &st) != 0)
            continue;
        list.push_back({int(fd), static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)});
    }
    closedir(dir);
    std::sort(list.begin(), list.end(), [](const Descriptor &a, const Descriptor &b) { return a.fd < b.fd; });
    return list;
}

std::vector<ProcessState::Disposition> ProcessState::dispositions()
{
    std::vector<Disposition> list;
    for (int s = 1; s <= kLastStandardSignal; ++s) {
        Disposition d{s, {}};
        if (containable(s) && sigaction(s, nullptr, &d.action) == 0)
            list.push_back(d);
    }
    return list;
}

ProcessState::ProcessState(What what)
    : m_descriptors(descriptors()), m_dispositions(what == SignalsAndDescriptors ? dispositions() : std::vector<Disposition>())
{
}

void ProcessState::contain() const
{
    for (const Disposition &before : m_dispositions) {
        struct sigaction now{};
        if (sigaction(before.signal, nullptr, &now) != 0)
            continue;
        if (handlerOf(now) != handlerOf(before.action) || now.sa_flags != before.action.sa_flags)
            sigaction(before.signal, &before.action, nullptr);
    }
    for (const Descriptor &d : descriptors()) {
        if (std::find(m_descriptors.begin(), m_descriptors.end(), d) != m_descriptors.end())
            continue;
        const int flags = fcntl(d.fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            fcntl(d.fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

ClassicLocale::ClassicLocale() : m_previous(classicLocale() ? uselocale(classicLocale()) : nullptr) {}

ClassicLocale::~ClassicLocale()
{
    if (m_previous)
        uselocale(static_cast<locale_t>(m_previous));
}

void writeStandardError(std::string_view text)
{
    // SIGPIPE is held back on this thread while it writes; one the write
    // raised is taken off again, one that was pending before is left.
    sigset_t pipe, old, pending;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    sigpending(&pending);
    if (!wasPending && sigismember(&pending, SIGPIPE) == 1) {
        const timespec now{};
        sigtimedwait(&pipe, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

#else

ProcessState::ProcessState(What) {}
void ProcessState::contain() const {}
std::vector<ProcessState::Descriptor> ProcessState::descriptors() { return {}; }
ClassicLocale::ClassicLocale() : m_previous(nullptr) {}
ClassicLocale::~ClassicLocale() = default;

void writeStandardError(std::string_view text)
{
    // No SIGPIPE on Windows; a failed write is dropped all the same.
    const int fd = _fileno(stderr);
    if (fd >= 0)
        (void)_write(fd, text.data(), unsigned(text.size()));
}

#endif

} // namespace hostguard
