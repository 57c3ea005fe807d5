// Preloaded into a host under test: once Qt's application object exists, it
// closes every modal dialog through its close command as soon as it shows.
#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

void startWatching()
{
    auto *timer = new QTimer(QCoreApplication::instance()); // owned by the application
    QObject::connect(timer, &QTimer::timeout, [] {
        if (QWidget *w = QApplication::activeModalWidget(); w && w->isVisible()) {
            // Where it showed, and the screen area it had: x,y wxh each.
            const QRect g = w->frameGeometry();
            const QRect a = w->screen() ? w->screen()->availableGeometry() : QRect();
            std::printf("closing dialog '%s' at %d,%d %dx%d within %d,%d %dx%d\n", qPrintable(w->windowTitle()),
                        g.x(), g.y(), g.width(), g.height(), a.x(), a.y(), a.width(), a.height());
            std::fflush(stdout);
            w->close();
        }
    });
    timer->start(50);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startWatching)
