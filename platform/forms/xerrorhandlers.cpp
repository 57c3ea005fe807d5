// Xlib offers no way to read a handler but to set another: each read here
// sets one and puts the one it read back at once.
#include "platform/forms/xerrorhandlers.h"

#include <QtGlobal>

#ifndef Q_OS_WIN
#include "platform/core/syslib.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <X11/Xlib.h>
#endif

namespace xlib {

#ifndef Q_OS_WIN

namespace {

// libX11 as the process has it already (the host's, or the one Qt's xcb
// platform brought); never loaded for this: without it the host has
// Xlib's defaults.
struct Xlib {
    syslib::Library library;
    XErrorHandler (*setError)(XErrorHandler) = nullptr;
    XIOErrorHandler (*setIoError)(XIOErrorHandler) = nullptr;

    bool find()
    {
        library.reset(syslib::openLoaded("libX11.so.6"));
        setError = reinterpret_cast<decltype(setError)>(syslib::symbol(library.get(), "XSetErrorHandler"));
        setIoError = reinterpret_cast<decltype(setIoError)>(syslib::symbol(library.get(), "XSetIOErrorHandler"));
        return setError && setIoError;
    }
};

// Qt's two handlers, as it set them when it opened its display. Used only
// on the application object's thread.
struct QtsHandlers {
    bool known = false;
    Xlib xlib; // holds libX11 for as long as the handlers are kept
    XErrorHandler error = nullptr;
    XIOErrorHandler ioError = nullptr;
};

QtsHandlers &qts()
{
    static QtsHandlers q;
    return q;
}

// Takes an X error that comes in the instant a handler is read; an I/O
// error then meets Xlib's default, which ends the process as nearly every
// handler does.
int swallowError(Display *, XErrorEvent *) { return 0; }

XErrorHandler readError(const Xlib &x)
{
    const XErrorHandler h = x.setError(swallowError);
    x.setError(h);
    return h;
}

XIOErrorHandler readIoError(const Xlib &x)
{
    const XIOErrorHandler h = x.setIoError(nullptr);
    x.setIoError(h);
    return h;
}

template <typename T> T as(void (*f)()) { return reinterpret_cast<T>(f); }
template <typename T> void (*function(T f))() { return reinterpret_cast<void (*)()>(f); }

bool qtOnX11()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        && QGuiApplication::platformName() == QLatin1String("xcb");
}

} // namespace

HostErrorHandlers::HostErrorHandlers()
{
    if (QCoreApplication::instance())
        return;
    m_first = true;
    Xlib x;
    if (x.find()) {
        m_hostError = function(readError(x));
        m_hostIoError = function(readIoError(x));
    }
}

void HostErrorHandlers::qtRuns()
{
    if (!qtOnX11())
        return;
    QtsHandlers &q = qts();
    if (m_first && !q.known) {
        // Only Qt's constructor ran since the host's were read.
        if (!q.xlib.find())
            return;
        q.error = readError(q.xlib);
        q.ioError = readIoError(q.xlib);
        q.known = true;
    } else if (q.known) {
        m_hostError = function(q.xlib.setError(q.error));
        m_hostIoError = function(q.xlib.setIoError(q.ioError));
    } else {
        return; // the host's own application object (its handlers are Qt's), or a Qt without Xlib
    }
    m_active = true;
}

HostErrorHandlers::~HostErrorHandlers()
{
    if (!m_active)
        return;
    const QtsHandlers &q = qts();
    // The host's back (a null one is Xlib's default), unless what is in
    // place now is not Qt's: the host set it during the call, and it stays.
    if (const XErrorHandler now = q.xlib.setError(as<XErrorHandler>(m_hostError)); now != q.error)
        q.xlib.setError(now);
    if (const XIOErrorHandler now = q.xlib.setIoError(as<XIOErrorHandler>(m_hostIoError)); now != q.ioError)
        q.xlib.setIoError(now);
}

#else

// No Xlib on Windows.
HostErrorHandlers::HostErrorHandlers() = default;
HostErrorHandlers::~HostErrorHandlers() = default;
void HostErrorHandlers::qtRuns() {}

#endif

} // namespace xlib
