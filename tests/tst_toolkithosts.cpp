// The plug-in in hosts of other toolkits (GTK 3, Lazarus LCL on gtk2, Qt 5)
// on a private X server with a window manager that honours transient and
// modal windows (openbox), driven as a user would with xdotool and watched
// through the X server: while the dialog shows, a click on the host's
// button does nothing, the host stays under the dialog and is offered to
// the window manager without its close, its clock still repaints; after it, the host is as it was and
// takes clicks again; after several calls it exits normally.
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <xcb/xcb.h>

#include <sys/prctl.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

struct FreeReply {
    void operator()(void *p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;
template <typename T> Reply<T> take(T *reply, xcb_generic_error_t *&error)
{
    std::free(error);
    return Reply<T>(reply);
}

// What the test asks the X server.
class XServer {
public:
    bool open(const QByteArray &name)
    {
        m_c = xcb_connect(name.constData(), nullptr);
        if (xcb_connection_has_error(m_c))
            return false;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        return true;
    }
    ~XServer()
    {
        if (m_c)
            xcb_disconnect(m_c);
    }
    xcb_window_t root() const { return m_root; }

    xcb_atom_t atom(const char *name)
    {
        xcb_generic_error_t *e = nullptr;
        const auto r = take(xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(qstrlen(name)), name), &e), e);
        return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    // A property's bytes, or a null array where it is not set.
    QByteArray property(xcb_window_t w, const char *name)
    {
        xcb_generic_error_t *e = nullptr;
        const auto r = take(
            xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, w, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), &e),
            e);
        if (!r || r->type == XCB_ATOM_NONE)
            return QByteArray();
        return QByteArray(static_cast<const char *>(xcb_get_property_value(r.get())),
                          xcb_get_property_value_length(r.get()));
    }
    std::vector<uint32_t> cardinals(xcb_window_t w, const char *name)
    {
        const QByteArray bytes = property(w, name);
        std::vector<uint32_t> out(size_t(bytes.size()) / 4);
        if (!out.empty())
            memcpy(out.data(), bytes.constData(), out.size() * 4);
        return out;
    }
    // The window manager's clients, bottom to top.
    std::vector<uint32_t> stacking() { return cardinals(m_root, "_NET_CLIENT_LIST_STACKING"); }
    // The managed windows of a process with this title, bottom to top.
    std::vector<xcb_window_t> findAll(qint64 pid, const QByteArray &title)
    {
        std::vector<xcb_window_t> found;
        for (const uint32_t w : stacking()) {
            const std::vector<uint32_t> p = cardinals(w, "_NET_WM_PID");
            if (!p.empty() && p[0] == uint32_t(pid) && property(w, "_NET_WM_NAME") == title && viewable(w))
                found.push_back(w);
        }
        return found;
    }
    xcb_window_t find(qint64 pid, const QByteArray &title)
    {
        const std::vector<xcb_window_t> all = findAll(pid, title);
        return all.empty() ? 0 : all.back();
    }
    std::vector<xcb_window_t> children(xcb_window_t w)
    {
        xcb_generic_error_t *e = nullptr;
        const auto r = take(xcb_query_tree_reply(m_c, xcb_query_tree(m_c, w), &e), e);
        if (!r)
            return {};
        const xcb_window_t *first = xcb_query_tree_children(r.get());
        return std::vector<xcb_window_t>(first, first + xcb_query_tree_children_length(r.get()));
    }
    xcb_window_t parent(xcb_window_t w)
    {
        xcb_generic_error_t *e = nullptr;
        const auto r = take(xcb_query_tree_reply(m_c, xcb_query_tree(m_c, w), &e), e);
        return r ? r->parent : xcb_window_t(XCB_WINDOW_NONE);
    }
    bool viewable(xcb_window_t w)
    {
        xcb_generic_error_t *e = nullptr;
        const auto r = take(xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), &e), e);
        return r && r->map_state == XCB_MAP_STATE_VIEWABLE;
    }
    // The window's area on the screen.
    QRect rect(xcb_window_t w)
    {
        xcb_generic_error_t *e = nullptr;
        const auto g = take(xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, w), &e), e);
        const auto t =
            take(xcb_translate_coordinates_reply(m_c, xcb_translate_coordinates(m_c, w, m_root, 0, 0), &e), e);
        return g && t ? QRect(t->dst_x, t->dst_y, g->width, g->height) : QRect();
    }
    // Whether the keyboard focus is in the window or below it.
    bool hasFocus(xcb_window_t w)
    {
        xcb_generic_error_t *e = nullptr;
        const auto f = take(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), &e), e);
        for (xcb_window_t at = f ? f->focus : 0; at > XCB_INPUT_FOCUS_POINTER_ROOT && at != m_root; at = parent(at))
            if (at == w)
                return true;
        return false;
    }
    // What a taskbar or the frame's close button asks the window manager.
    void askToClose(xcb_window_t w)
    {
        xcb_client_message_event_t m{};
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = w;
        m.type = atom("_NET_CLOSE_WINDOW");
        m.data.data32[0] = XCB_CURRENT_TIME;
        m.data.data32[1] = 2; // from a pager: the user's own request
        xcb_send_event(m_c, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&m));
        xcb_flush(m_c);
    }
    QImage screenshot()
    {
        const QRect r = rect(m_root);
        xcb_generic_error_t *e = nullptr;
        const auto img = take(xcb_get_image_reply(m_c,
                                                  xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, 0, 0,
                                                                uint16_t(r.width()), uint16_t(r.height()), ~0u),
                                                  &e),
                              e);
        if (!img || img->depth != 24)
            return QImage();
        return QImage(xcb_get_image_data(img.get()), r.width(), r.height(), r.width() * 4, QImage::Format_RGB32).copy();
    }

private:
    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_root = 0;
};

// A host program and the lines it has said.
class Host {
public:
    ~Host()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    QProcess process;
    QStringList lines;
    qint64 pid = 0;
    xcb_window_t main = 0; // its window
    int count(const QString &line)
    {
        read();
        return int(lines.count(line));
    }
    void read()
    {
        while (process.canReadLine())
            lines << QString::fromUtf8(process.readLine()).trimmed();
    }
    bool waitFor(const QString &line, int n = 1, int ms = 15000)
    {
        QElapsedTimer t;
        t.start();
        while (count(line) < n && t.elapsed() < ms)
            process.waitForReadyRead(100);
        return count(line) >= n;
    }
};

// The display and the window manager end with the test, however it ends
// (a crash or a sanitizer's stop would leave them holding ctest's output).
void endWithTest(QProcess &p)
{
    p.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

} // namespace

class tst_ToolkitHosts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void modalOverHost_data();
    void modalOverHost();
    void callFromTimerInsideCall();

private:
    bool xdotool(const QStringList &args);
    bool click(const QPoint &at);
    void start(Host &host, const QString &program, const QStringList &args);
    QString m_missing; // why the display could not be made
    QTemporaryDir m_home;
    QProcess m_server;
    QProcess m_wm;
    QByteArray m_display;
    XServer m_x;
};

void tst_ToolkitHosts::initTestCase()
{
    for (const char *tool : {"Xvfb", "openbox", "xdotool"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            m_missing += QStringLiteral("%1 is not installed; ").arg(QString::fromLatin1(tool));
    if (!m_missing.isEmpty())
        return;
    // A display of its own, its number chosen by the server.
    endWithTest(m_server);
    endWithTest(m_wm);
    m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                            QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                                            QStringLiteral("tcp")});
    QVERIFY(m_server.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(m_server.canReadLine(), 15000);
    m_display = ':' + m_server.readLine().trimmed();
    QVERIFY2(m_x.open(m_display), m_display.constData());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_display));
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
    m_wm.setProcessEnvironment(env);
    m_wm.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_wm.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    QVERIFY(m_wm.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(!m_x.cardinals(m_x.root(), "_NET_SUPPORTING_WM_CHECK").empty(), 15000);
}

void tst_ToolkitHosts::cleanupTestCase()
{
    for (QProcess *p : {&m_wm, &m_server})
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(5000))
                p->kill();
            p->waitForFinished();
        }
}

bool tst_ToolkitHosts::xdotool(const QStringList &args)
{
    QProcess xdotool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_display));
    xdotool.setProcessEnvironment(env);
    xdotool.start(QStringLiteral("xdotool"), args);
    return xdotool.waitForFinished(10000) && xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

bool tst_ToolkitHosts::click(const QPoint &at)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                    QStringLiteral("1")});
}

void tst_ToolkitHosts::start(Host &host, const QString &program, const QStringList &args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")); // nothing of the developer's desktop
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_display));
    env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
    env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path()); // private, as Qt wants it
    host.process.setProcessEnvironment(env);
    host.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    endWithTest(host.process);
    host.process.start(program, args);
    QVERIFY(host.process.waitForStarted());
    host.pid = host.process.processId();
    QTRY_VERIFY_WITH_TIMEOUT((host.main = m_x.find(host.pid, "host")) != 0, 20000);
    QVERIFY(host.waitFor(QStringLiteral("paint")));
}

void tst_ToolkitHosts::modalOverHost_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("notBuilt");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QStringList>("says"); // after each call returns
    // Each host's path, or why it was not built (the build says, PY_*HOST).
    // The GTK and Qt 5 hosts' Xlib error handlers are their toolkit's
    // again, and GDK's error traps catch what they should.
    QTest::newRow("gtk3") << qEnvironmentVariable("PY_GTKHOST") << qEnvironmentVariable("PY_GTKHOST_MISSING")
                          << QStringLiteral("toolkit-gtk3.png")
                          << QStringList{QStringLiteral("x handlers as before"), QStringLiteral("gdk trap caught BadWindow")};
    QTest::newRow("lcl-gtk2") << qEnvironmentVariable("PY_LCLHOST") << qEnvironmentVariable("PY_LCLHOST_MISSING")
                              << QStringLiteral("toolkit-lcl.png") << QStringList();
    QTest::newRow("qt5") << qEnvironmentVariable("PY_QT5HOST") << qEnvironmentVariable("PY_QT5HOST_MISSING")
                         << QStringLiteral("toolkit-qt5.png") << QStringList{QStringLiteral("x handlers as before")};
}

void tst_ToolkitHosts::modalOverHost()
{
    QFETCH(QString, program);
    QFETCH(QString, notBuilt);
    QFETCH(QString, picture);
    QFETCH(QStringList, says);
    if (!m_missing.isEmpty())
        QSKIP(qPrintable(QStringLiteral("cannot drive a host: %1scripts/common.sh lists them").arg(m_missing)));
    if (program.isEmpty())
        QSKIP(qPrintable(QStringLiteral("the host was not built: %1").arg(notBuilt)));

    Host host;
    start(host, program, {qEnvironmentVariable("PY_PLUGIN")});
    if (QTest::currentTestFailed())
        return;
    const qint64 pid = host.pid;
    const xcb_window_t main = host.main;
    const QByteArray hintsBefore = m_x.property(main, "_MOTIF_WM_HINTS");
    const std::vector<xcb_window_t> childrenBefore = m_x.children(main);
    // The host's button fills its window below the clock; the point is
    // where the dialog never is (it opens in the screen's middle).
    const QRect area = m_x.rect(main);
    const QPoint button = area.bottomLeft() + QPoint(40, -40);

    const QByteArray title = QStringLiteral("損益統計分析圖").toUtf8();
    for (int call = 1; call <= 2; ++call) {
        QTest::qWait(300); // a user's pace: not a double click
        QVERIFY(click(button));
        QVERIFY2(host.waitFor(QStringLiteral("call"), call), qPrintable(host.lines.join(u'|')));
        xcb_window_t dialog = 0;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = m_x.find(pid, title)) && m_x.viewable(dialog), 20000);
        QVERIFY(!m_x.rect(dialog).contains(button));

        // The window manager's view: the dialog is the host's modal one.
        const std::vector<uint32_t> transientFor = m_x.cardinals(dialog, "WM_TRANSIENT_FOR");
        QCOMPARE(transientFor, std::vector<uint32_t>{main});
        const std::vector<uint32_t> state = m_x.cardinals(dialog, "_NET_WM_STATE");
        QVERIFY(std::find(state.begin(), state.end(), m_x.atom("_NET_WM_STATE_MODAL")) != state.end());

        // A click on the host's button: no second call, the dialog stays
        // on top and keeps the focus; the clock goes on meanwhile.
        const int paints = host.count(QStringLiteral("paint"));
        QVERIFY(click(button));
        QTest::qWait(1000);
        QCOMPARE(host.count(QStringLiteral("call")), call);
        const std::vector<uint32_t> order = m_x.stacking();
        const auto dialogAt = std::find(order.begin(), order.end(), dialog);
        const auto hostAt = std::find(order.begin(), order.end(), main);
        QVERIFY(dialogAt != order.end() && hostAt != order.end());
        QVERIFY2(dialogAt > hostAt, "the host was raised over the dialog");
        QTRY_VERIFY(m_x.hasFocus(dialog));
        QVERIFY2(host.count(QStringLiteral("paint")) >= paints + 3, "the host's clock stopped");
        // The focus given to the host's window (as a program may) comes back.
        QVERIFY(xdotool({QStringLiteral("windowfocus"), QString::number(main)}));
        QTRY_VERIFY(m_x.hasFocus(dialog));

        // The window manager is told the host cannot be closed now: its
        // Motif functions leave out close (openbox 3.6 reads them only as
        // it maps a window, so a close is not tried here).
        const std::vector<uint32_t> hints = m_x.cardinals(main, "_MOTIF_WM_HINTS");
        QVERIFY(hints.size() >= 2);
        QVERIFY(hints[0] & 1u);                // functions given
        QCOMPARE(hints[1] & 0x21u, 0u);        // neither "all but" nor close
        QVERIFY(hints[1] & 0x04u);             // moving is still offered
        if (call == 1) {
            const QImage shot = m_x.screenshot();
            QVERIFY(!shot.isNull());
            const QString out = qEnvironmentVariable("PY_OUT_DIR");
            QVERIFY(QDir().mkpath(out));
            QVERIFY(shot.save(QDir(out).filePath(picture)));
        }

        // The dialog closes through its frame's command; the host is as
        // it was.
        m_x.askToClose(dialog);
        QVERIFY2(host.waitFor(QStringLiteral("returned 0"), call), qPrintable(host.lines.join(u'|')));
        for (const QString &line : says)
            QVERIFY2(host.waitFor(line, call), qPrintable(host.lines.join(u'|')));
        QCOMPARE(m_x.property(main, "_MOTIF_WM_HINTS"), hintsBefore);
        QCOMPARE(m_x.children(main), childrenBefore);
    }

    // A close of the host's window that the window manager passes on
    // regardless, while the dialog shows: the host may put it off, hide
    // the window or destroy it (the dialog then closes with it); either
    // way it returns from the call and exits normally.
    QVERIFY(click(button));
    QVERIFY(host.waitFor(QStringLiteral("call"), 3));
    xcb_window_t dialog = 0;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = m_x.find(pid, title)) && m_x.viewable(dialog), 20000);
    m_x.askToClose(main);
    QTest::qWait(1000);
    if (m_x.viewable(dialog))
        m_x.askToClose(dialog);
    QVERIFY2(host.waitFor(QStringLiteral("returned 0"), 3), qPrintable(host.lines.join(u'|')));
    if (host.process.state() != QProcess::NotRunning && m_x.viewable(main))
        m_x.askToClose(main);
    QVERIFY(host.process.state() == QProcess::NotRunning || host.process.waitForFinished(15000));
    QCOMPARE(host.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.process.exitCode(), 0);
    host.read();
    QCOMPARE(host.lines.mid(host.lines.lastIndexOf(QStringLiteral("returned 0"))).filter(QStringLiteral("exit")).size(), 1);
    QCOMPARE(host.lines.filter(QStringLiteral("call")).size(), 3);
}

// A call from the host's timer while the first dialog shows: the second
// dialog is the first one's, the host stays held until the first goes,
// and then it is as it was.
void tst_ToolkitHosts::callFromTimerInsideCall()
{
    if (!m_missing.isEmpty())
        QSKIP(qPrintable(QStringLiteral("cannot drive a host: %1scripts/common.sh lists them").arg(m_missing)));
    const QString program = qEnvironmentVariable("PY_GTKHOST");
    if (program.isEmpty())
        QSKIP(qPrintable(QStringLiteral("the host was not built: %1").arg(qEnvironmentVariable("PY_GTKHOST_MISSING"))));
    Host host;
    start(host, program, {qEnvironmentVariable("PY_PLUGIN"), QStringLiteral("nested")});
    if (QTest::currentTestFailed())
        return;
    const QByteArray hintsBefore = m_x.property(host.main, "_MOTIF_WM_HINTS");
    const std::vector<xcb_window_t> childrenBefore = m_x.children(host.main);
    const QPoint button = m_x.rect(host.main).bottomLeft() + QPoint(40, -40);
    const QByteArray title = QStringLiteral("損益統計分析圖").toUtf8();

    QVERIFY(click(button));
    QVERIFY(host.waitFor(QStringLiteral("call"), 2)); // the click's, then the timer's
    std::vector<xcb_window_t> dialogs;
    QTRY_VERIFY_WITH_TIMEOUT((dialogs = m_x.findAll(host.pid, title)).size() == 2, 20000);
    const xcb_window_t outer = m_x.cardinals(dialogs[0], "WM_TRANSIENT_FOR") == std::vector<uint32_t>{host.main}
        ? dialogs[0] : dialogs[1];
    const xcb_window_t inner = outer == dialogs[0] ? dialogs[1] : dialogs[0];
    QCOMPARE(m_x.cardinals(outer, "WM_TRANSIENT_FOR"), std::vector<uint32_t>{host.main});
    QCOMPARE(m_x.cardinals(inner, "WM_TRANSIENT_FOR"), std::vector<uint32_t>{outer});
    QVERIFY(m_x.findAll(host.pid, title).back() == inner); // on top

    m_x.askToClose(inner);
    QVERIFY(host.waitFor(QStringLiteral("returned 0"), 1));
    // Still the first call's: a click does nothing, no close is offered.
    QVERIFY(click(button));
    QTest::qWait(700);
    QCOMPARE(host.count(QStringLiteral("call")), 2);
    const std::vector<uint32_t> hints = m_x.cardinals(host.main, "_MOTIF_WM_HINTS");
    QVERIFY(hints.size() >= 2 && (hints[0] & 1u) && !(hints[1] & 0x21u));

    m_x.askToClose(outer);
    QVERIFY(host.waitFor(QStringLiteral("returned 0"), 2));
    // GDK's handlers once the outer call has returned.
    QVERIFY2(host.waitFor(QStringLiteral("x handlers as before")), qPrintable(host.lines.join(u'|')));
    QVERIFY2(host.waitFor(QStringLiteral("gdk trap caught BadWindow")), qPrintable(host.lines.join(u'|')));
    QCOMPARE(m_x.property(host.main, "_MOTIF_WM_HINTS"), hintsBefore);
    QCOMPARE(m_x.children(host.main), childrenBefore);
    m_x.askToClose(host.main);
    QVERIFY(host.process.state() == QProcess::NotRunning || host.process.waitForFinished(15000));
    QCOMPARE(host.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.process.exitCode(), 0);
}

QTEST_GUILESS_MAIN(tst_ToolkitHosts)
#include "tst_toolkithosts.moc"
