#pragma once
// Text between Qt and the bytes of a Firebird character set.
#include <QByteArray>
#include <QString>

namespace charsets {

// Bytes the server sent in charSet; untyped bytes as UTF-8 when they are.
QString decodeText(const QByteArray &bytes, const QString &charSet);
// The text in charSet; raises when the set is unknown or lacks a character.
QByteArray encodeText(const QString &text, const QString &charSet);

} // namespace charsets
