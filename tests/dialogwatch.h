#pragma once
// Test helpers: act on the modal dialog of a ShowDlg call once it shows.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <functional>

// Runs `act` with the dialog as soon as a dialog (not a message box) is the
// active modal widget. After `timeoutMs` without one the test fails, and
// every window that shows instead is closed, so that the call waiting for
// the dialog returns.
inline void whenDialogShows(std::function<void(QWidget *)> act, int timeoutMs = 10000)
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
            QTest::qFail("no dialog showed", __FILE__, __LINE__);
            for (QWidget *window : QApplication::topLevelWidgets())
                if (window->isVisible())
                    window->close();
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
