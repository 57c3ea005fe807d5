#pragma once
// Test helpers: act on the modal dialog of a ShowDlg call once it shows.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs `act` with the dialog as soon as a dialog (not a message box) is the
// active modal widget; gives up after `timeoutMs`.
inline void whenDialogShows(std::function<void(QWidget *)> act, int timeoutMs = 20000)
{
    auto *timer = new QTimer(QCoreApplication::instance()); // deleted below
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act, clock, timeoutMs] {
        QWidget *w = QApplication::activeModalWidget();
        if (w && w->isVisible() && !qobject_cast<QMessageBox *>(w)) {
            timer->stop();
            timer->deleteLater();
            act(w);
        } else if (clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            qWarning("no dialog showed");
        }
    });
    timer->start(10);
}

// Answers every message box that shows while it lives with `answer`,
// remembering their texts; `shown` runs first with each box.
struct BoxCatcher {
    QStringList texts;
    QTimer timer;
    explicit BoxCatcher(QMessageBox::StandardButton answer = QMessageBox::Ok,
                        std::function<void(QMessageBox *)> shown = {})
    {
        QObject::connect(&timer, &QTimer::timeout, [this, answer, shown] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                    texts << box->text();
                    if (shown)
                        shown(box);
                    if (QAbstractButton *button = box->button(answer))
                        button->click();
                    else
                        box->done(answer);
                }
            }
        });
        timer.start(10);
    }
};
