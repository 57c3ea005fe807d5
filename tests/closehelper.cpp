// Preloaded into a host under test: once Qt's application object exists, it
// closes every modal dialog through its close command as soon as it shows.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

void startWatching()
{
    auto *timer = new QTimer(QCoreApplication::instance()); // owned by the application
    QObject::connect(timer, &QTimer::timeout, [] {
        if (QWidget *w = QApplication::activeModalWidget(); w && w->isVisible()) {
            std::printf("closing dialog '%s'\n", qPrintable(w->windowTitle()));
            std::fflush(stdout);
            w->close();
        }
    });
    timer->start(50);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startWatching)
