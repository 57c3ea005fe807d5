// A Qt 5 host: a clock that repaints ten times a second over one large
// button that calls ShowDlg. It says what happens on standard output, one
// line each: "paint" as the clock draws, "call" and "returned N" around
// each call, "exit" as it ends. The plug-in's path is its one argument.
// After each call it says whether the Xlib error handlers are Qt 5's as they
// were before the first ("x handlers as before" or "x handlers changed").
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

class Clock : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QLabel::paintEvent(event);
        say("paint");
    }
};

// The two Xlib handlers in place, read from the libX11 Qt 5's platform
// brought (set and put back: Xlib has no other way); nulls without it.
struct XHandlers {
    void *error = nullptr;
    void *io = nullptr;
    bool operator==(const XHandlers &o) const { return error == o.error && io == o.io; }
};

int probeXError(void *, void *) { return 0; }

XHandlers readXHandlers()
{
    using Set = void *(*)(void *);
    XHandlers h;
    void *x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!x11)
        return h;
    Set setError = nullptr, setIo = nullptr;
    void *f = dlsym(x11, "XSetErrorHandler");
    std::memcpy(&setError, &f, sizeof f);
    f = dlsym(x11, "XSetIOErrorHandler");
    std::memcpy(&setIo, &f, sizeof f);
    if (setError && setIo) {
        h.error = setError(reinterpret_cast<void *>(probeXError));
        setError(h.error);
        h.io = setIo(nullptr);
        setIo(h.io);
    }
    dlclose(x11);
    return h;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: qt5host PLUGIN\n");
        return 2;
    }
    void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    void *entry = lib ? dlsym(lib, "ShowDlg") : nullptr;
    if (!entry) {
        std::fprintf(stderr, "qt5host: %s\n", dlerror());
        return 2;
    }
    std::int32_t (*show)() = nullptr;
    std::memcpy(&show, &entry, sizeof show);

    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("host"));
    window.resize(1000, 700);
    auto *layout = new QVBoxLayout(&window); // owned by the window
    auto *clock = new Clock(QStringLiteral("clock 0")); // owned by the layout's widget
    clock->setFixedHeight(40);
    auto *button = new QPushButton(QStringLiteral("ShowDlg")); // owned by the layout's widget
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(clock);
    layout->addWidget(button);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, clock, [&] { clock->setText(QStringLiteral("clock %1").arg(++ticks)); });
    timer.start(100);
    const XHandlers qt5s = readXHandlers();
    QObject::connect(button, &QPushButton::clicked, [show, qt5s] {
        say("call");
        char line[32];
        std::snprintf(line, sizeof line, "returned %d", int(show()));
        say(line);
        say(readXHandlers() == qt5s ? "x handlers as before" : "x handlers changed");
    });
    window.show();
    const int rc = app.exec();
    say("exit");
    return rc;
}
