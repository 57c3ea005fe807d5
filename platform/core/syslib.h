#pragma once
// The platform seam for loading libraries, finding the host program and
// telling paths apart. Plain C++ (no Qt), so that the driver library uses the
// same rules as the connection layer. Paths are UTF-8; on Windows they reach
// the system as UTF-16.
#include <string>

namespace syslib {

// Opens a library. A path (absolute) is used as given; on Windows the
// libraries it needs are then found beside it first. A bare name goes to the
// system's search, which on Windows is the program's folder, the system
// folders and those added by the process, never the current folder.
// keepLoaded: the library is never unmapped again (one that starts threads).
// Null on failure, with the system's reason in *reason when given (the
// loader's own words: dlerror(), or the code of GetLastError() and its text).
void *open(const std::string &path, bool keepLoaded = false, std::string *reason = nullptr);
// A library of that name the process has loaded already, opened once more
// (it stays while the handle lives); null when it is not loaded, which
// loads nothing.
void *openLoaded(const std::string &name);
void *symbol(void *library, const char *name);
void close(void *library);

// The library (or program) holding this address, as a full path; empty when
// unknown.
std::string moduleOf(const void *address);
// The file an opened library was loaded from, as a full path; empty when
// unknown.
std::string pathOf(void *library);
// The host program's own file, as a full path; empty when unknown.
std::string hostExecutable();

// '/' everywhere; '\\' too on Windows.
bool isSeparator(char c);
// "/x" on POSIX; "C:\x", "C:/x" and "\\server\share" on Windows.
bool isAbsolute(const std::string &path);
bool hasSeparator(const std::string &path);
// Everything before the last separator; empty when there is none.
std::string folderOf(const std::string &path);
// folder + the platform's separator + name.
std::string join(const std::string &folder, const std::string &name);
// A plain file (not a folder, FIFO or device).
bool isRegularFile(const std::string &path);

// Owns an opened library.
class Library {
public:
    Library() = default;
    explicit Library(void *handle) : m_handle(handle) {}
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;
    ~Library() { close(m_handle); }
    void *get() const { return m_handle; }
    void reset(void *handle = nullptr)
    {
        close(m_handle);
        m_handle = handle;
    }
    void *release()
    {
        void *h = m_handle;
        m_handle = nullptr;
        return h;
    }

private:
    void *m_handle = nullptr;
};

} // namespace syslib
