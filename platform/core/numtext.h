#pragma once
// One locale-independent convention for numbers travelling as text: '.' as the
// decimal separator, optional sign and exponent, no grouping. Neither the
// process locale nor the caller's floating-point rounding mode changes a
// result.
#include <QString>
#include <cstdint>
#include <optional>

namespace numtext {

// Whole text must be a number; leading/trailing blanks are not allowed.
std::optional<double> parse(const QString &text);
// 0 when empty or not a number.
double parseOrZero(const QString &text);
// Shortest text that reads back to the same double.
QString roundTrip(double value);
// General format with up to 15 significant digits, as the grid shows amounts.
QString general15(double value);
// Nearest integer, halves to the even neighbour, in whatever rounding mode
// the caller set. Values outside int64 clamp.
std::int64_t roundHalfEven(double value);
// The same rounding kept as a double, so that no magnitude clamps; NaN gives 0.
double roundHalfEvenValue(double value);
// Fixed decimals with ',' grouping the thousands and '.' before the
// decimals, whatever the process locale; not finite gives 0, never "-0".
QString grouped(double value, int decimals);
// The figure itself for people to read: up to 15 significant digits, no
// exponent, trailing zeros dropped, thousands grouped as above.
QString groupedExact(double value);

// A signed 128-bit integer in two's complement, with only what the exact sum
// needs; the compilers' own 128-bit types do not exist on every target.
struct Int128 {
    std::uint64_t hi = 0;
    std::uint64_t lo = 0;
};

// Adds and subtracts amounts given as text. Plain decimal texts (the driver's
// exact NUMERIC text) are summed exactly, so cents never drift, and the total
// is rounded to a double once; anything else (exponents, very long texts)
// falls back to summing doubles. Text that is empty or not a number counts 0.
class DecimalSum {
public:
    void add(const QString &text);
    void subtract(const QString &text);
    double value() const;

private:
    void accumulate(const QString &text, bool negate);

    Int128 m_units;      // the exact sum, in units of 10^-m_scale
    int m_scale = 0;
    bool m_exact = true;
    double m_approx = 0;
};

} // namespace numtext
