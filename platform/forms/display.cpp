/*
 * Picks a Qt window platform that can be expected to start, before Qt is asked to use it.
 * Candidates come from the environment or from the system's defaults and are tried in order: each
 * needs an installed plugin and, outside Windows, an X or Wayland display that accepts a
 * connection. The first that passes is returned with its arguments and plugin folder. If none
 * does, the result carries a message with the reasons collected on the way, so the caller can
 * report the failure.
 */
#include "platform/forms/display.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>

#include "platform/core/qsyslib.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <cstring>

namespace display {
namespace {

// The order matters, because pluginFolder stops at the first folder that has a match: the
// environment's folders come first, the host program's own folder last.
QStringList pluginFolders()
{
    QStringList folders;
    if (const QString explicitPath = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH"); !explicitPath.isEmpty())
        folders << explicitPath;
    // These entries are plugin roots, so each gets the platforms subfolder, while the variable
    // above names the folder itself. On Linux "/a:/b" adds /a/platforms and /b/platforms.
    for (const QString &path : qEnvironmentVariable("QT_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts))
        folders << path + QStringLiteral("/platforms");
#ifdef Q_OS_WIN
    // A deployment keeps Qt's plugins beside the plug-in; the host's folder
    // and Qt's build prefix mean nothing there.
    const std::string self = syslib::moduleOf(reinterpret_cast<const void *>(&choosePlatform));
    if (!self.empty())
        folders << QFileInfo(syslib::toQString(self)).absolutePath() + QStringLiteral("/platforms");
#endif
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
    const std::string exe = syslib::hostExecutable();
    if (!exe.empty())
        folders << QFileInfo(syslib::toQString(exe)).absolutePath() + QStringLiteral("/platforms");
    return folders;
}

// Reads the plugins' keys from their metadata; nothing is loaded. The
// folder it was found in, or empty.
QString pluginFolder(const QString &name)
{
#ifdef Q_OS_WIN
    const QStringList pattern{QStringLiteral("*.dll")};
#else
    const QStringList pattern{QStringLiteral("*.so")};
#endif
    for (const QString &folder : pluginFolders()) {
        const QDir dir(folder);
        for (const QString &file : dir.entryList(pattern, QDir::Files)) {
            const QJsonObject meta = QPluginLoader(dir.filePath(file)).metaData();
            // A library that is no Qt plugin has no such metadata; the lookups then give an empty
            // array and the file is passed over.
            for (const QJsonValue &key : meta.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("Keys")).toArray())
                if (key.toString().compare(name, Qt::CaseInsensitive) == 0)
                    return dir.absolutePath();
        }
    }
    return QString();
}

#ifdef Q_OS_WIN

// The process' DPI awareness as Qt's option spells it (0 unaware, 1 system,
// 2 per monitor, 3 per monitor v2). Qt would otherwise make the host per
// monitor aware for the rest of its life; given the host's own value, it
// keeps it (a value already set cannot be changed, and Qt does not insist).
int processDpiAwareness()
{
    using GetAwareness = HRESULT(WINAPI *)(HANDLE, int *);
    using ContextForProcess = DPI_AWARENESS_CONTEXT(WINAPI *)(HANDLE);
    using ContextsEqual = BOOL(WINAPI *)(DPI_AWARENESS_CONTEXT, DPI_AWARENESS_CONTEXT);
    // Unaware is the answer whenever the library, the function or the call fails.
    int awareness = 0;
    // Looked for in the system folder only, so a file of the same name beside the host is not
    // picked up.
    const HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!shcore)
        return awareness;
    if (auto get = reinterpret_cast<GetAwareness>(reinterpret_cast<void (*)()>(GetProcAddress(shcore, "GetProcessDpiAwareness"))))
        if (FAILED(get(nullptr, &awareness)))
            awareness = 0;
    FreeLibrary(shcore);
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    auto forProcess = reinterpret_cast<ContextForProcess>(
        reinterpret_cast<void (*)()>(GetProcAddress(user32, "GetDpiAwarenessContextForProcess")));
    auto equal = reinterpret_cast<ContextsEqual>(
        reinterpret_cast<void (*)()>(GetProcAddress(user32, "AreDpiAwarenessContextsEqual")));
    // GetProcessDpiAwareness knows no value above 2, so version 2 of per monitor awareness shows
    // only by comparing contexts. Where Windows lacks these functions the answer stays 2.
    if (awareness == 2 && forProcess && equal && equal(forProcess(nullptr), DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2))
        awareness = 3;
    return awareness;
}

// The platform's arguments with the host's DPI awareness, unless they set one.
QString withHostDpiAwareness(const QString &candidate)
{
    // With awareness 2, "windows" becomes "windows:dpiawareness=2", and
    // "windows:fontengine=freetype" becomes "windows:fontengine=freetype,dpiawareness=2". Other
    // platforms and an explicit dpiawareness pass through unchanged.
    if (candidate.section(u':', 0, 0).trimmed().compare(QLatin1String("windows"), Qt::CaseInsensitive) != 0
        || candidate.contains(QLatin1String("dpiawareness="), Qt::CaseInsensitive))
        return candidate;
    const QString option = QStringLiteral("dpiawareness=%1").arg(processDpiAwareness());
    return candidate.contains(u':') ? candidate + u',' + option : candidate + u':' + option;
}

#else

// Connects and authenticates as the platform would, through the X library
// that the platform itself uses.
bool x11Reachable()
{
    const QByteArray name = qgetenv("DISPLAY");
    if (name.isEmpty())
        return false;
    // Opened at run time, so a system without the library counts as having no X display and does
    // not keep this code from loading.
    syslib::Library lib(syslib::open("libxcb.so.1"));
    if (!lib.get())
        return false;
    using Connect = void *(*)(const char *, int *);
    using HasError = int (*)(void *);
    using Disconnect = void (*)(void *);
    auto connect = reinterpret_cast<Connect>(syslib::symbol(lib.get(), "xcb_connect"));
    auto hasError = reinterpret_cast<HasError>(syslib::symbol(lib.get(), "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<Disconnect>(syslib::symbol(lib.get(), "xcb_disconnect"));
    bool ok = false;
    if (connect && hasError && disconnect) {
        void *c = connect(name.constData(), nullptr);
        // A failed xcb_connect still returns a connection object, so the error has to be asked
        // for, and the object is released in either case.
        ok = c && hasError(c) == 0;
        if (c)
            disconnect(c);
    }
    return ok;
}

// Tests only whether something accepts connections on the compositor's socket; no Wayland message
// is exchanged.
bool waylandReachable()
{
    QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty())
        name = "wayland-0";
    QByteArray path = name;
    // An absolute name is the socket's path itself. Any other is looked up in the runtime folder:
    // "wayland-0" with /run/user/1000 gives /run/user/1000/wayland-0.
    if (!name.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return false;
        path = runtime + '/' + name;
    }
    sockaddr_un addr{};
    // A path that exactly fills sun_path is refused too, since the closing zero needs a place; the
    // zeroed addr supplies it after the copy.
    if (size_t(path.size()) >= sizeof addr.sun_path)
        return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}
#endif

} // namespace

// On success the platform and folder are filled and the failure is empty; otherwise only the
// failure is filled.
Choice choosePlatform()
{
    const QString configured = qEnvironmentVariable("QT_QPA_PLATFORM");
#ifdef Q_OS_WIN
    const QStringList defaults{QStringLiteral("windows")};
#else
    const QStringList defaults{QStringLiteral("xcb"), QStringLiteral("wayland")};
#endif
    // A configured list replaces the defaults entirely. If it holds only separators, no candidate
    // is tried and the failure comes without reasons.
    const QStringList candidates = configured.isEmpty() ? defaults : configured.split(u';', Qt::SkipEmptyParts);
    QStringList failures;
    for (const QString &candidate : candidates) {
        // The part before the colon names the plugin; the arguments after it take no part in the
        // checks but stay in the returned candidate.
        const QString name = candidate.section(u':', 0, 0).trimmed();
        if (name.isEmpty())
            continue;
        const QString folder = pluginFolder(name);
        if (folder.isEmpty()) {
            failures << QStringLiteral("沒有安裝視窗平台「%1」").arg(name);
            continue;
        }
#ifndef Q_OS_WIN
        // Only X and Wayland are tested for a display; another platform, such as offscreen, needs
        // just its plugin.
        if (name.compare(QLatin1String("xcb"), Qt::CaseInsensitive) == 0 && !x11Reachable()) {
            failures << QStringLiteral("無法連線到 X 顯示畫面「%1」").arg(qEnvironmentVariable("DISPLAY"));
            continue;
        }
        // The prefix also covers variants such as wayland-egl.
        if (name.startsWith(QLatin1String("wayland"), Qt::CaseInsensitive) && !waylandReachable()) {
            failures << QStringLiteral("無法連線到 Wayland 顯示畫面「%1」").arg(qEnvironmentVariable("WAYLAND_DISPLAY"));
            continue;
        }
#endif
#ifdef Q_OS_WIN
        return Choice{withHostDpiAwareness(candidate.trimmed()), QString(), QDir::toNativeSeparators(folder)};
#else
        return Choice{candidate.trimmed(), QString(), QDir::toNativeSeparators(folder)};
#endif
    }
    QString failure = QStringLiteral("找不到可用的顯示畫面，無法顯示對話框");
    if (!failures.isEmpty())
        failure += QStringLiteral("（") + failures.join(QStringLiteral("；")) + QStringLiteral("）");
    return Choice{QString(), failure, QString()};
}

} // namespace display
