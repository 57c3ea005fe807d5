#pragma once
// One locale-independent convention for numbers travelling as text: '.' as the
// decimal separator, optional sign and exponent, no grouping.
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
// Nearest integer, halves to the even neighbour. Values outside int64 clamp.
std::int64_t roundHalfEven(double value);

} // namespace numtext
