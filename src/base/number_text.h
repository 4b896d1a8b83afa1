#pragma once

#include <string>
#include <string_view>

// Numbers in text files, written and read the same way whatever locale the user's
// session sets: a decimal point, never a comma, and no grouping. Every text
// reader and writer of the program goes through these.

namespace lumora {

// Appends v as printf("%*.*f", width, precision, v) does in the "C" locale
// (right-aligned in `width` characters; "inf", "nan" as printf writes them).
void AppendFixed(std::string& out, double v, int precision, int width = 0);

// A whole token as a real number: an optional sign, decimal digits with an
// optional point and exponent. False for anything else, for a value beyond the
// range of double (or one that underflows to zero from a non-zero text), for
// infinities and NaN, and for a partial number ("1.5abc", "1,5").
[[nodiscard]] bool ParseReal(std::string_view token, double& value);

// The same, telling a text that is no number at all from one that is not finite
// or beyond the range of double ("inf", "nan", "1e400").
enum class RealText { kRead, kNotANumber, kOutOfRange };
RealText ParseRealChecked(std::string_view token, double& value);

// A whole token as a decimal integer with an optional sign ("+12", "-3").
[[nodiscard]] bool ParseInteger(std::string_view token, long long& value);

}  // namespace lumora
