#pragma once
// The form framework: a dialog with modal results, the one ladder that turns
// any exception into its message, and the error box its handlers end in.
#include <QDialog>

#include <functional>

enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2 };

// The error box's text: the message with a full stop appended when its last
// character sorts after the full stop.
QString errorBoxText(const QString &message);
// A critical message box titled with the application's display name.
void showErrorBox(QWidget *parent, const QString &message);
// The message of the exception being handled, whatever its type: call it
// only inside a catch block.
QString currentErrorText();

class TForm : public QDialog {
    Q_OBJECT
public:
    explicit TForm(QWidget *parent = nullptr);

    // Shows the form application-modal and returns its modal result.
    int showModal();
    int modalResult() const { return m_modalResult; }
    void setModalResult(int result);

    // Runs an event handler; an exception that escapes it is shown in the
    // error box and the form goes on.
    void handleEvent(const std::function<void()> &handler);

    // Closing through the window frame gives mrCancel.
    void reject() override;
    void accept() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    int m_modalResult = mrNone;
};
