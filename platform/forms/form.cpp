#include "form.h"

#include "exception.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>

QString errorBoxText(const QString &message)
{
    if (!message.isEmpty() && message.back() > QChar(u'.'))
        return message + u'.';
    return message;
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
    m_modalResult = mrNone;
    setWindowModality(Qt::ApplicationModal);
    exec();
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
    } catch (const Exception &e) {
        showErrorBox(this, e.message());
    } catch (const std::exception &e) {
        showErrorBox(this, QString::fromUtf8(e.what()));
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
