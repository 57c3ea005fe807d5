#pragma once
// The one error type of the system: a message for the person at the keyboard.
#include <QString>
#include <QByteArray>
#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Raised by the dataset layer (bad field name, cursor misuse, conversion).
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};
