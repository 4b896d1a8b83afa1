/*
 * Formats and parses numbers with std::to_chars and std::from_chars, which ignore the locale, and
 * accepts a token only when it is consumed whole.
 */
#include "base/number_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace lumora {

namespace {

// from_chars takes no leading plus; a plus before a minus stays a fault.
std::string_view WithoutPlus(std::string_view t) {
  // "+5" becomes "5", while "+-5", "++5" and a lone "+" stay as they are, so from_chars then fails
  // on the leading plus.
  if (t.size() > 1 && t[0] == '+' && t[1] != '-' && t[1] != '+') t.remove_prefix(1);
  return t;
}

}  // namespace

void AppendFixed(std::string& out, double v, int precision, int width) {
  char buffer[400];  // the largest double in fixed notation has 309 digits
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, precision);
  // A failed conversion gives length 0, so only the padding is appended.
  const size_t length = result.ec == std::errc() ? static_cast<size_t>(result.ptr - buffer) : 0;
  // Right-aligns within the width: 3.14159 with precision 2 and width 6 gives "  3.14"; longer
  // text is never cut.
  if (width > 0 && length < static_cast<size_t>(width))
    out.append(static_cast<size_t>(width) - length, ' ');
  out.append(buffer, length);
}

RealText ParseRealChecked(std::string_view token, double& value) {
  const std::string_view t = WithoutPlus(token);
  double x = 0.0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), x);
  // Leftover characters are checked first, so "1e999x" is not a number rather than out of range.
  if (end != t.data() + t.size()) return RealText::kNotANumber;
  if (ec == std::errc::result_out_of_range) return RealText::kOutOfRange;
  if (ec != std::errc()) return RealText::kNotANumber;
  // from_chars parses "inf" and "nan" without error, so only this check keeps them out.
  if (!std::isfinite(x)) return RealText::kOutOfRange;  // "inf", "nan" and the like
  value = x;
  return RealText::kRead;
}

bool ParseReal(std::string_view token, double& value) {
  return ParseRealChecked(token, value) == RealText::kRead;
}

bool ParseInteger(std::string_view token, long long& value) {
  const std::string_view t = WithoutPlus(token);
  if (t.empty()) return false;
  long long x = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), x);
  // A value beyond long long also fails here, leaving value untouched.
  if (ec != std::errc() || end != t.data() + t.size()) return false;
  value = x;
  return true;
}

}  // namespace lumora
