#pragma once
// Number helpers with the rounding and text forms the counter's rules expect:
// halves go to the even neighbour, reals print in shortest round-trip form.
#include <QString>
#include <QtGlobal>
#include <optional>

namespace parlune::base {

// Nearest integer, halves to even (12.5 -> 12, 13.5 -> 14). Never returns -0.0.
double round_half_even(double x);

// Rounded to `places` decimals, halves to even on the exact binary value (0.25 -> 0.2, 0.15 -> 0.1).
double round_half_even(double x, int places);

// Half-to-even integer as qint64; none for NaN, infinities and values outside the range.
std::optional<qint64> round_to_int64(double x);

// Fixed text with `places` decimals, halves to even; "-0.0" is written "0.0".
QString fixed_text(double x, int places);

// Shortest round-trip text that always shows a fraction or an exponent:
// 10.0 -> "10.0", 1e15 -> "1000000000000000.0", 1e16 -> "1e+16", 1e-05 -> "1e-05".
QString repr_real(double x);

// Integer division that truncates toward zero, as a real input would be truncated.
inline qint64 trunc_to_int64(double x) {
    return static_cast<qint64>(x);
}

}  // namespace parlune::base
