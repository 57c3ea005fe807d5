#include "numtext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>


namespace numtext {

std::optional<double> parse(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    if (bytes.isEmpty() || text.size() != bytes.size())
        return std::nullopt;
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    // from_chars takes no '+'; accept one sign of either kind.
    bool negative = false;
    if (*begin == '+' || *begin == '-') {
        negative = *begin == '-';
        ++begin;
        if (begin == end || *begin == '+' || *begin == '-')
            return std::nullopt;
    }
    double value = 0;
    auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    if (!std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

double parseOrZero(const QString &text)
{
    return parse(text).value_or(0.0);
}

QString roundTrip(double value)
{
    char buf[64];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
    if (ec != std::errc())
        return QString();
    return QString::fromLatin1(buf, int(ptr - buf));
}

QString general15(double value)
{
    if (value == 0)
        return QStringLiteral("0");
    // to_chars, not printf: the process locale must not turn '.' into ','.
    char buf[64];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    if (ec != std::errc())
        return QString();
    // Exponents read as the accounting tools write them: 1E20, 1E-5.
    QString text = QString::fromLatin1(buf, int(ptr - buf)).toUpper();
    const qsizetype e = text.indexOf(u'E');
    if (e >= 0) {
        QString mantissa = text.left(e);
        QString exponent = text.mid(e + 1);
        const bool negative = exponent.startsWith(u'-');
        exponent.remove(0, 1);
        while (exponent.size() > 1 && exponent.startsWith(u'0'))
            exponent.remove(0, 1);
        text = mantissa + u'E' + (negative ? QStringLiteral("-") : QString()) + exponent;
    }
    return text;
}

std::int64_t roundHalfEven(double value)
{
    if (std::isnan(value))
        return 0;
    const double r = std::nearbyint(value); // default rounding mode: to nearest, ties to even
    if (r >= 9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::max();
    if (r < -9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

double roundHalfEvenValue(double value)
{
    return std::isnan(value) ? 0.0 : std::nearbyint(value);
}

QString grouped(double value, int decimals)
{
    if (!std::isfinite(value))
        value = 0;
    decimals = std::clamp(decimals, 0, 15);
    char buf[400]; // the largest double has 309 digits before the point
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (ec != std::errc())
        return QString();
    QString plain = QString::fromLatin1(buf, int(ptr - buf));
    const bool negative = plain.startsWith(u'-');
    if (negative)
        plain.remove(0, 1);
    const qsizetype point = plain.indexOf(u'.');
    const qsizetype intEnd = point < 0 ? plain.size() : point;
    QString text;
    for (qsizetype i = 0; i < intEnd; ++i) {
        if (i > 0 && (intEnd - i) % 3 == 0)
            text += u',';
        text += plain[i];
    }
    text += plain.mid(intEnd);
    const bool nonZero = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'1' && c <= u'9'; });
    return negative && nonZero ? u'-' + text : text;
}

QString groupedExact(double value)
{
    if (!std::isfinite(value) || value == 0)
        return QStringLiteral("0");
    const int intDigits = int(std::floor(std::log10(std::fabs(value)))) + 1;
    QString s = grouped(value, std::clamp(15 - intDigits, 0, 15));
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    return s;
}

namespace {

constexpr int kMaxScale = 18;
constexpr int kMaxDigits = 36;
// Sums stay below 10^37, well inside the 128-bit range.
const __int128 kLimit = [] {
    __int128 v = 1;
    for (int i = 0; i < 37; ++i)
        v *= 10;
    return v;
}();

__int128 pow10(int n)
{
    __int128 v = 1;
    while (n-- > 0)
        v *= 10;
    return v;
}

// [sign] digits [. digits], nothing else.
bool plainDecimal(const QString &text, __int128 &units, int &scale)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    units = 0;
    scale = -1;
    int digits = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'.' && scale < 0) {
            scale = 0;
            continue;
        }
        if (c < u'0' || c > u'9')
            return false;
        if (++digits > kMaxDigits)
            return false;
        units = units * 10 + (c.unicode() - u'0');
        if (scale >= 0 && ++scale > kMaxScale)
            return false;
    }
    if (digits == 0)
        return false;
    if (scale < 0)
        scale = 0;
    if (negative)
        units = -units;
    return true;
}

QString unitsToText(__int128 units, int scale)
{
    const bool negative = units < 0;
    unsigned __int128 u = negative ? static_cast<unsigned __int128>(-units) : static_cast<unsigned __int128>(units);
    std::string digits;
    do {
        digits.insert(digits.begin(), char('0' + int(u % 10)));
        u /= 10;
    } while (u != 0);
    while (int(digits.size()) <= scale)
        digits.insert(digits.begin(), '0');
    if (scale > 0)
        digits.insert(digits.end() - scale, '.');
    if (negative)
        digits.insert(digits.begin(), '-');
    return QString::fromStdString(digits);
}

} // namespace

void DecimalSum::add(const QString &text) { accumulate(text, false); }
void DecimalSum::subtract(const QString &text) { accumulate(text, true); }

void DecimalSum::accumulate(const QString &text, bool negate)
{
    const auto number = parse(text);
    if (!number)
        return;
    m_approx += negate ? -*number : *number;
    if (!m_exact)
        return;
    __int128 units = 0;
    int scale = 0;
    if (!plainDecimal(text, units, scale)) {
        m_exact = false;
        return;
    }
    // Bring both to the finer scale, unless that would leave the safe range.
    const int diff = scale > m_scale ? scale - m_scale : m_scale - scale;
    __int128 &coarse = scale > m_scale ? m_units : units;
    const __int128 bound = kLimit / pow10(diff);
    if (coarse >= bound || coarse <= -bound || units >= kLimit || units <= -kLimit) {
        m_exact = false;
        return;
    }
    coarse *= pow10(diff);
    m_scale = std::max(m_scale, scale);
    m_units += negate ? -units : units;
    if (m_units >= kLimit || m_units <= -kLimit)
        m_exact = false;
}

double DecimalSum::value() const
{
    if (!m_exact)
        return m_approx;
    return parse(unitsToText(m_units, m_scale)).value_or(m_approx);
}

} // namespace numtext
