#include "platform/forms/form.h"

#include "platform/core/exception.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>

QString errorBoxText(const QString &message)
{
    if (!message.isEmpty() && message.back() > QChar(u'.'))
        return message + u'.';
    return message;
}

QString currentErrorText()
{
    try {
        throw;
    } catch (const Exception &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("發生無法辨識的錯誤");
    }
}

void showErrorBox(QWidget *parent, const QString &message)
{
    QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(), errorBoxText(message),
                    QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.exec();
}

TForm::TForm(QWidget *parent) : QDialog(parent) {}

int TForm::showModal()
{
    // Our own loop rather than QDialog::exec(): the form is hidden however
    // the loop ends, also when the application quits under it. Event
    // handlers catch their own errors (handleEvent); none passes through
    // Qt's loop.
    m_modalResult = mrNone;
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    const QPointer<TForm> self(this);
    const auto hide = qScopeGuard([&self] {
        if (self)
            self->hide();
    });
    show();
    if (m_modalResult == mrNone && isVisible())
        loop.exec(QEventLoop::DialogExec);
    return m_modalResult;
}

void TForm::setModalResult(int result)
{
    m_modalResult = result;
    if (result != mrNone)
        done(result);
}

void TForm::reject() { setModalResult(mrCancel); }
void TForm::accept() { setModalResult(mrOk); }

void TForm::handleEvent(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (...) {
        showErrorBox(this, currentErrorText());
    }
}

void TForm::keyPressEvent(QKeyEvent *event)
{
    // A form closes through its frame only; Esc belongs to the controls.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
