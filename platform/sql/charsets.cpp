/*
 * Converts text to and from the bytes of a named Firebird character set. Both directions treat
 * Unicode and untyped sets as UTF-8, then on Windows try a system code page, then Qt's converter.
 * They differ on failure: decodeText falls back to UTF-8 or Latin-1 for a set it cannot resolve,
 * while encodeText raises rather than send altered text. Set names are matched exactly, in upper
 * case.
 */
#include "platform/sql/charsets.h"

#include "platform/sql/sqlsupport.h"

#include <QHash>
#include <QStringDecoder>
#include <QStringEncoder>

#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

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
    // The number is carried over as it stands: WIN1252 gives "windows-1252", and below ISO8859_2
    // gives "ISO-8859-2".
    if (charSet.startsWith(QLatin1String("WIN")))
        return "windows-" + charSet.mid(3).toLatin1();
    if (charSet.startsWith(QLatin1String("ISO8859_")))
        return "ISO-8859-" + charSet.mid(8).toLatin1();
    return QByteArray();
}

#ifdef Q_OS_WIN
// Qt's converters on Windows know only the Unicode forms and Latin-1; the
// system's code pages stand in for the other Firebird character sets.
UINT codePage(const QString &charSet)
{
    static const QHash<QString, UINT> pages = {
        {QStringLiteral("BIG_5"), 950},      {QStringLiteral("GB_2312"), 936},  {QStringLiteral("GBK"), 936},
        {QStringLiteral("GB18030"), 54936},  {QStringLiteral("SJIS_0208"), 932}, {QStringLiteral("EUCJ_0208"), 20932},
        {QStringLiteral("KSC_5601"), 949},   {QStringLiteral("KOI8R"), 20866},  {QStringLiteral("KOI8U"), 21866},
        {QStringLiteral("DOS437"), 437},     {QStringLiteral("ISO8859_13"), 28603},
        {QStringLiteral("ISO8859_15"), 28605},
    };
    if (auto it = pages.find(charSet); it != pages.end())
        return *it;
    bool ok = false;
    // The digits are the page number itself, so WIN1251 gives 1251 and DOS850 gives 850; a suffix
    // that is not a number gives 0.
    if (charSet.startsWith(QLatin1String("WIN")) || charSet.startsWith(QLatin1String("DOS"))) {
        const UINT page = charSet.mid(3).toUInt(&ok);
        return ok ? page : 0;
    }
    if (charSet.startsWith(QLatin1String("ISO8859_"))) {
        const UINT part = charSet.mid(8).toUInt(&ok);
        // Parts 2 to 9 lie in a row, so ISO8859_2 gives 28592 and ISO8859_9 gives 28599. Parts 13
        // and 15 come from the table; part 1 gets no page and is left to Qt.
        return ok && part >= 2 && part <= 9 ? 28590 + part : 0;
    }
    return 0;
}

// Zero has to be refused here: Windows reads page 0 as the system's default ANSI page and would
// convert with the wrong set.
bool pageAvailable(UINT page) { return page && IsValidCodePage(page); }

QString decodePage(const QByteArray &bytes, UINT page)
{
    if (bytes.isEmpty())
        return QString();
    // The first call only measures, the second fills the string in place, which works because
    // QChar and Windows' wide character are both 16 bits.
    const int n = MultiByteToWideChar(page, 0, bytes.constData(), int(bytes.size()), nullptr, 0);
    QString text(n, Qt::Uninitialized);
    MultiByteToWideChar(page, 0, bytes.constData(), int(bytes.size()), reinterpret_cast<LPWSTR>(text.data()), n);
    return text;
}

// Null when the text has a character the page lacks.
std::optional<QByteArray> encodePage(const QString &text, UINT page)
{
    // A zero length makes the Windows call fail, which would look like a character the page lacks.
    if (text.isEmpty())
        return QByteArray();
    // GB18030 covers all of Unicode, and takes no flags.
    const bool whole = page == 54936;
    // Without this flag Windows may swap a missing character for a similar one and not report it.
    const DWORD flags = whole ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    const auto *wide = reinterpret_cast<LPCWCH>(text.utf16());
    const int n = WideCharToMultiByte(page, flags, wide, int(text.size()), nullptr, 0, nullptr, whole ? nullptr : &usedDefault);
    if (n <= 0 || usedDefault)
        return std::nullopt;
    QByteArray bytes(n, Qt::Uninitialized);
    // Uses the same page and flags as the measuring call, so the length still fits; substitutions
    // were already ruled out there.
    WideCharToMultiByte(page, flags, wide, int(text.size()), bytes.data(), n, nullptr, nullptr);
    return bytes;
}
#endif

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
#ifdef Q_OS_WIN
        if (const UINT page = codePage(charSet); pageAvailable(page))
            return decodePage(bytes, page);
#endif
        QStringDecoder decoder(codecName(charSet).constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    // Untyped bytes: UTF-8 when they are, otherwise one byte a character.
    QStringDecoder utf8(QStringDecoder::Utf8);
    // Storing the result in a QString is what runs the conversion, so hasError() must come after
    // it. The bytes E9 41 are not UTF-8 and are read again as Latin-1, "éA".
    QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

QByteArray encodeText(const QString &text, const QString &charSet)
{
    if (unicodeOrUntyped(charSet))
        return text.toUtf8();
#ifdef Q_OS_WIN
    if (const UINT page = codePage(charSet); pageAvailable(page)) {
        if (std::optional<QByteArray> bytes = encodePage(text, page))
            return *bytes;
        // The two-argument arg() fills both places in one pass, so a "%2" within the text stays as
        // it is. Qt's converter is not tried once a page was available.
        raise(QStringLiteral("參數「%1」含有字元集 %2 沒有的字元").arg(text, charSet));
    }
#endif
    QStringEncoder encoder(codecName(charSet).constData());
    if (!encoder.isValid())
        raise(QStringLiteral("不支援連線字元集 %1").arg(charSet));
    // As in decoding, the typed assignment runs the conversion; with auto, hasError() would be
    // asked too early.
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        raise(QStringLiteral("參數「%1」含有字元集 %2 沒有的字元").arg(text, charSet));
    return bytes;
}

} // namespace charsets
