#pragma once
// The Xlib error handlers are the process's, not a display's: Qt's xcb
// platform sets its own two as it opens its display and never puts the
// previous ones back. A host that uses Xlib itself (GTK, LCL, plain Xlib)
// keeps its own handlers outside our calls: Qt's are in place only while a
// call runs, as Qt's windows are up.

namespace xlib {

// For the length of one ShowDlg. Made as the call starts, before the
// application object is: on the first call it reads the host's handlers
// while they are still the host's.
class HostErrorHandlers {
public:
    HostErrorHandlers();
    // The host's handlers again, but one the host set itself during the
    // call stays.
    ~HostErrorHandlers();
    HostErrorHandlers(const HostErrorHandlers &) = delete;
    HostErrorHandlers &operator=(const HostErrorHandlers &) = delete;

    // Once the application object exists and the call runs on its thread:
    // on the first call Qt's handlers, just set, are recorded; on a later
    // one they are put in place for the call. Nothing where Qt is not on
    // X11, or where the application object was the host's own.
    void qtRuns();

private:
    using Function = void (*)();
    bool m_first = false;  // no application object yet as the call started
    bool m_active = false; // the host's to be put back
    Function m_hostError = nullptr; // null: Xlib's default
    Function m_hostIoError = nullptr;
};

} // namespace xlib
