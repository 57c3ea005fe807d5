#include "platform/sql/charsets.h"

#include "platform/sql/sqlsupport.h"

#include <QHash>
#include <QStringDecoder>
#include <QStringEncoder>

using sqlsupport::raise;

namespace charsets {

namespace {

// Firebird character set names to the names Qt's converters know.
QByteArray codecName(const QString &charSet)
{
    static const QHash<QString, QByteArray> names = {
        {QStringLiteral("BIG_5"), "Big5"},          {QStringLiteral("GB_2312"), "GB2312"},
        {QStringLiteral("GBK"), "GBK"},             {QStringLiteral("GB18030"), "GB18030"},
        {QStringLiteral("SJIS_0208"), "Shift_JIS"}, {QStringLiteral("EUCJ_0208"), "EUC-JP"},
        {QStringLiteral("KSC_5601"), "EUC-KR"},     {QStringLiteral("KOI8R"), "KOI8-R"},
        {QStringLiteral("KOI8U"), "KOI8-U"},        {QStringLiteral("DOS437"), "IBM437"},
    };
    if (auto it = names.find(charSet); it != names.end())
        return *it;
    if (charSet.startsWith(QLatin1String("WIN")))
        return "windows-" + charSet.mid(3).toLatin1();
    if (charSet.startsWith(QLatin1String("ISO8859_")))
        return "ISO-8859-" + charSet.mid(8).toLatin1();
    return QByteArray();
}

bool unicodeOrUntyped(const QString &charSet)
{
    return charSet == QLatin1String("UTF8") || charSet == QLatin1String("UNICODE_FSS")
        || charSet == QLatin1String("NONE") || charSet == QLatin1String("ASCII")
        || charSet == QLatin1String("OCTETS") || charSet.isEmpty();
}

} // namespace

QString decodeText(const QByteArray &bytes, const QString &charSet)
{
    if (charSet == QLatin1String("ISO8859_1"))
        return QString::fromLatin1(bytes);
    if (!unicodeOrUntyped(charSet)) {
        QStringDecoder decoder(codecName(charSet).constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    // Untyped bytes: UTF-8 when they are, otherwise one byte a character.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

QByteArray encodeText(const QString &text, const QString &charSet)
{
    if (unicodeOrUntyped(charSet))
        return text.toUtf8();
    QStringEncoder encoder(codecName(charSet).constData());
    if (!encoder.isValid())
        raise(QStringLiteral("不支援連線字元集 %1").arg(charSet));
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        raise(QStringLiteral("參數「%1」含有字元集 %2 沒有的字元").arg(text, charSet));
    return bytes;
}

} // namespace charsets
