#pragma once
// What the plug-in and the database client it loads could change in the
// host's process, kept as the host has it: the signal dispositions, the
// descriptors' close-on-exec, the C library's locale, and a standard error
// whose reader has gone. Plain C++ (no Qt); on Windows these are no-ops.
#include <string_view>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#endif

namespace hostguard {

// The process's signal dispositions and open descriptors as they are now.
class ProcessState {
public:
    enum What { SignalsAndDescriptors, DescriptorsOnly };
    explicit ProcessState(What what = SignalsAndDescriptors);
    // Puts back every signal disposition that changed since, and makes
    // every descriptor opened since close-on-exec: what a call of the
    // client did to the process is undone after it.
    void contain() const;

private:
    struct Descriptor {
        int fd;
        unsigned long long device;
        unsigned long long inode;
        bool operator==(const Descriptor &) const = default;
    };
    static std::vector<Descriptor> descriptors();
    std::vector<Descriptor> m_descriptors;
#ifndef _WIN32
    struct Disposition {
        int signal;
        struct sigaction action;
    };
    static std::vector<Disposition> dispositions();
    std::vector<Disposition> m_dispositions;
#endif
};

// The process state taken when this is made, contained when it goes.
class ProcessGuard {
public:
    explicit ProcessGuard(ProcessState::What what = ProcessState::SignalsAndDescriptors) : m_before(what) {}
    ~ProcessGuard() { m_before.contain(); }
    ProcessGuard(const ProcessGuard &) = delete;
    ProcessGuard &operator=(const ProcessGuard &) = delete;

private:
    ProcessState m_before;
};

// The C locale (with UTF-8 text) for this thread's C library calls while it
// lives: a locale of the thread alone, so that the process's own (the
// host's) stays. The database client parses its configuration with the C
// library's case and class functions, which a Turkish locale, for one,
// would change, and reads a database's file name in the locale's encoding,
// which the connection layer's UTF-8 must match.
class ClassicLocale {
public:
    ClassicLocale();
    ~ClassicLocale();
    ClassicLocale(const ClassicLocale &) = delete;
    ClassicLocale &operator=(const ClassicLocale &) = delete;

private:
    void *m_previous;
};

// A call into the database client that may set up the client's process-wide
// state (loading it, connecting, disconnecting): the thread works in the C
// locale meanwhile, and what the call did to the process is contained after.
class ClientCall {
private:
    ProcessGuard m_process; // contained after the locale is the thread's again
    ClassicLocale m_locale;
};

// Writes the text to standard error. A reader that has gone raises no
// SIGPIPE in the host, and a write that fails (no reader, a full disk, a
// full non-blocking pipe) is dropped rather than retried.
void writeStandardError(std::string_view text);

} // namespace hostguard
