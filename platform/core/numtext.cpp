#include "platform/core/numtext.h"

#include <algorithm>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace numtext {

namespace {

// Text to a double rounds to the nearest double, whatever rounding mode the
// host set: the conversion follows the mode, so it runs in the default one
// and the caller's is put back.
class NearestRounding {
public:
    NearestRounding() : m_mode(std::fegetround())
    {
        if (m_mode != FE_TONEAREST)
            std::fesetround(FE_TONEAREST);
    }
    ~NearestRounding()
    {
        if (m_mode != FE_TONEAREST)
            std::fesetround(m_mode);
    }
    NearestRounding(const NearestRounding &) = delete;
    NearestRounding &operator=(const NearestRounding &) = delete;

private:
    int m_mode;
};

} // namespace

std::optional<double> parse(const QString &text)
{
    // A character beyond Latin-1 becomes '?', which no number has.
    const QByteArray bytes = text.toLatin1();
    if (bytes.isEmpty())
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
    const NearestRounding nearest;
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
    const double r = roundHalfEvenValue(value);
    if (r >= 9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::max();
    if (r < -9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

double roundHalfEvenValue(double value)
{
    // Exact steps only (floor, a fraction below one, a comparison with one
    // half), so that no rounding mode of the caller's can move the result,
    // and no floating-point exception is raised.
    if (std::isnan(value))
        return 0.0;
    const double magnitude = std::fabs(value);
    if (!std::isfinite(value) || magnitude >= 4503599627370496.0) // 2^52: whole already
        return value;
    const double down = std::floor(magnitude);
    const double fraction = magnitude - down; // exact: both lie in one binade, or down is 0
    const bool up = fraction > 0.5 || (fraction == 0.5 && std::fmod(down, 2.0) != 0.0);
    return std::copysign(up ? down + 1.0 : down, value);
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

Int128 fromInt(std::int64_t v)
{
    return Int128{v < 0 ? ~std::uint64_t(0) : 0, std::uint64_t(v)};
}

bool isNegative(const Int128 &v) { return (v.hi >> 63) != 0; }

Int128 plus(const Int128 &a, const Int128 &b)
{
    Int128 r;
    r.lo = a.lo + b.lo;
    r.hi = a.hi + b.hi + (r.lo < a.lo ? 1 : 0);
    return r;
}

Int128 negated(const Int128 &v) { return plus(Int128{~v.hi, ~v.lo}, fromInt(1)); }

Int128 magnitude(const Int128 &v) { return isNegative(v) ? negated(v) : v; }

bool lessUnsigned(const Int128 &a, const Int128 &b) { return a.hi != b.hi ? a.hi < b.hi : a.lo < b.lo; }

Int128 shiftedLeft(const Int128 &v, int n) // 0 < n < 64
{
    return Int128{(v.hi << n) | (v.lo >> (64 - n)), v.lo << n};
}

Int128 times10(const Int128 &v) { return plus(shiftedLeft(v, 3), shiftedLeft(v, 1)); }

// Divides a non-negative value by 10 in place and returns the remainder.
unsigned divide10(Int128 &v)
{
    // Four 32-bit digits, most significant first.
    std::uint32_t parts[4] = {std::uint32_t(v.hi >> 32), std::uint32_t(v.hi), std::uint32_t(v.lo >> 32),
                              std::uint32_t(v.lo)};
    std::uint64_t rest = 0;
    for (std::uint32_t &p : parts) {
        const std::uint64_t cur = (rest << 32) | p;
        p = std::uint32_t(cur / 10);
        rest = cur % 10;
    }
    v.hi = (std::uint64_t(parts[0]) << 32) | parts[1];
    v.lo = (std::uint64_t(parts[2]) << 32) | parts[3];
    return unsigned(rest);
}

// Sums stay below 10^37, well inside the 128-bit range.
const Int128 kLimit = [] {
    Int128 v = fromInt(1);
    for (int i = 0; i < 37; ++i)
        v = times10(v);
    return v;
}();

bool withinLimit(const Int128 &v) { return lessUnsigned(magnitude(v), kLimit); }

// [sign] digits [. digits], nothing else.
bool plainDecimal(const QString &text, Int128 &units, int &scale)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    units = Int128{};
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
        units = plus(times10(units), fromInt(c.unicode() - u'0'));
        if (scale >= 0 && ++scale > kMaxScale)
            return false;
    }
    if (digits == 0)
        return false;
    if (scale < 0)
        scale = 0;
    if (negative)
        units = negated(units);
    return true;
}

QString unitsToText(const Int128 &units, int scale)
{
    const bool negative = isNegative(units);
    Int128 u = magnitude(units);
    std::string digits;
    do {
        digits.insert(digits.begin(), char('0' + divide10(u)));
    } while (u.hi != 0 || u.lo != 0);
    while (int(digits.size()) <= scale)
        digits.insert(digits.begin(), '0');
    if (scale > 0)
        digits.insert(digits.end() - scale, '.');
    if (negative)
        digits.insert(digits.begin(), '-');
    return QString::fromStdString(digits);
}

// Multiplies by 10^n unless the result would leave the safe range.
bool scaleUp(Int128 &v, int n)
{
    Int128 r = v;
    for (int i = 0; i < n; ++i) {
        r = times10(r);
        if (!withinLimit(r))
            return false;
    }
    v = r;
    return true;
}

} // namespace

void DecimalSum::add(const QString &text) { accumulate(text, false); }
void DecimalSum::subtract(const QString &text) { accumulate(text, true); }

void DecimalSum::accumulate(const QString &text, bool negate)
{
    const auto number = parse(text);
    if (!number)
        return;
    {
        // Volatile: the sum happens between the mode's switches, not before.
        const NearestRounding nearest;
        volatile double sum = m_approx;
        sum = sum + (negate ? -*number : *number);
        m_approx = sum;
    }
    if (!m_exact)
        return;
    Int128 units;
    int scale = 0;
    if (!plainDecimal(text, units, scale) || !withinLimit(units)) {
        m_exact = false;
        return;
    }
    // Bring both to the finer scale, unless that would leave the safe range.
    Int128 &coarse = scale > m_scale ? m_units : units;
    if (!scaleUp(coarse, scale > m_scale ? scale - m_scale : m_scale - scale)) {
        m_exact = false;
        return;
    }
    m_scale = std::max(m_scale, scale);
    m_units = plus(m_units, negate ? negated(units) : units);
    if (!withinLimit(m_units))
        m_exact = false;
}

double DecimalSum::value() const
{
    if (!m_exact)
        return m_approx;
    return parse(unitsToText(m_units, m_scale)).value_or(m_approx);
}

} // namespace numtext
