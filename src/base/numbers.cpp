#include "base/numbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace parlune::base {

double round_half_even(double x) {
    // nearbyint follows the current rounding mode, which is round-to-nearest-even by default.
    const double r = std::nearbyint(x);
    return r == 0.0 ? 0.0 : r;
}

QString fixed_text(double x, int places) {
    if (std::isnan(x))
        return QStringLiteral("nan");
    if (std::isinf(x))
        return x > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, places);
    std::string s(buf, res.ptr);
    // A negative value that rounds to zero prints as zero.
    if (!s.empty() && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos)
        s.erase(0, 1);
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

double round_half_even(double x, int places) {
    if (!std::isfinite(x))
        return x;
    const double r = fixed_text(x, places).toDouble();
    return r == 0.0 ? 0.0 : r;
}

std::optional<qint64> round_to_int64(double x) {
    if (!std::isfinite(x))
        return std::nullopt;
    const double r = round_half_even(x);
    // 2^63 is exactly representable; anything at or above it does not fit.
    if (r >= 9223372036854775808.0 || r < -9223372036854775808.0)
        return std::nullopt;
    return static_cast<qint64>(r);
}

QString repr_real(double x) {
    if (std::isnan(x))
        return QStringLiteral("nan");
    if (std::isinf(x))
        return x > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    if (x == 0.0)
        return std::signbit(x) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

    // Shortest digits in scientific form: [-]d[.ddd]e[+-]XX
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    bool neg = false;
    if (sci[0] == '-') {
        neg = true;
        sci.erase(0, 1);
    }
    const auto epos = sci.find('e');
    std::string mant = sci.substr(0, epos);
    const int exp = std::stoi(sci.substr(epos + 1));
    std::string digits;
    for (char c : mant)
        if (c != '.')
            digits += c;
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string out;
    if (exp >= -4 && exp < 16) {
        // Fixed notation; decpt is the position of the decimal point after the first digit.
        const int decpt = exp + 1;
        if (decpt <= 0) {
            out = "0." + std::string(size_t(-decpt), '0') + digits;
        } else if (size_t(decpt) >= digits.size()) {
            out = digits + std::string(size_t(decpt) - digits.size(), '0') + ".0";
        } else {
            out = digits.substr(0, size_t(decpt)) + "." + digits.substr(size_t(decpt));
        }
    } else {
        out = digits.substr(0, 1);
        // Appended in place: `"." + digits.substr(1)` trips GCC 12's false -Wrestrict at -O3.
        if (digits.size() > 1)
            out.append(1, '.').append(digits, 1);
        char e[16];
        std::snprintf(e, sizeof e, "e%c%02d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
        out += e;
    }
    if (neg)
        out.insert(out.begin(), '-');
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

}  // namespace parlune::base
