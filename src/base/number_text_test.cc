/*
 * Checks the locale-independent number helpers in three ways. The fixed form is compared with
 * snprintf in the "C" locale over a grid of values, precisions and widths. Real and integer
 * parsing are held to whole-token rules. A decimal-comma locale must change neither writing nor
 * reading. The tests switch the process-wide locale with setlocale, so the last one restores "C"
 * for whatever runs after it.
 */
#include "base/number_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace lumora {

namespace {

// Collects AppendFixed's output into a fresh string so it compares directly with Printf's.
std::string Fixed(double v, int precision, int width = 0) {
  std::string out;
  AppendFixed(out, v, precision, width);
  return out;
}

// printf in the "C" locale is the reference for the fixed form.
std::string Printf(double v, int precision, int width) {
  // 512 bytes hold the widest value in the grid: -1.7e308 with six decimals prints 309 integer
  // digits plus sign, point and decimals.
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, "%*.*f", width, precision, v);
  return buffer;
}

TEST(NumberTextTest, FixedFormMatchesPrintfInTheCLocale) {
  // Pins the reference to the "C" locale; with a comma locale still in force, snprintf itself
  // would write "1,5".
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  const double values[] = {0.0,       -0.0,  1.5,      -2.25,   123456.7890125, 1e-7,
                           0.0000005, 1e300, -1.7e308, 2.5e-10, 1.0 / 3,        999999.9999995};
  for (double v : values)
    for (int precision : {0, 2, 6})
      for (int width : {0, 10})
        EXPECT_EQ(Fixed(v, precision, width), Printf(v, precision, width))
            << v << " " << precision << " " << width;
  EXPECT_EQ(Fixed(3.5, 6, 10), "  3.500000");
  EXPECT_EQ(Fixed(-12.0625, 6, 10), "-12.062500");
  EXPECT_EQ(Fixed(std::numeric_limits<double>::infinity(), 6, 10), "       inf");
}

TEST(NumberTextTest, WholeTokensOnly) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  const Case cases[] = {
      {"1.5", true, 1.5},   {"+2", true, 2.0},   {"-0.25", true, -0.25}, {"1.5e3", true, 1500},
      {"1E-2", true, 0.01}, {".5", true, 0.5},   {"1,5", false, 0},      {"1.5abc", false, 0},
      {"", false, 0},       {"+-1", false, 0},   {"abc", false, 0},      {"nan", false, 0},
      {"inf", false, 0},    {"1e400", false, 0}, {"1e-400", false, 0},   {" 1", false, 0},
      {"0x10", false, 0},   {"++1", false, 0},
  };
  for (const Case& c : cases) {
    // The value is compared only for accepted texts; what ParseReal leaves in v after a rejection
    // is not checked.
    double v = -99;
    EXPECT_EQ(ParseReal(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  double v = 0;
  // nan is a number text that is not finite, so it counts as out of range rather than as no
  // number.
  EXPECT_EQ(ParseRealChecked("nan", v), RealText::kOutOfRange);
  EXPECT_EQ(ParseRealChecked("-1e999", v), RealText::kOutOfRange);
  EXPECT_EQ(ParseRealChecked("1,5", v), RealText::kNotANumber);
  long long n = 0;
  EXPECT_TRUE(ParseInteger("+12", n));
  EXPECT_EQ(n, 12);
  // The most negative long long is accepted, while the same digits without the minus sign overflow
  // and are rejected below.
  EXPECT_TRUE(ParseInteger("-9223372036854775808", n));
  EXPECT_EQ(n, std::numeric_limits<long long>::min());
  for (const char* bad : {"9223372036854775808", "1.0", "12a", "", "+", "+-3", " 4"})
    EXPECT_FALSE(ParseInteger(bad, n)) << bad;
}

// Under a locale whose decimal separator is a comma (as a German desktop sets it)
// the helpers still write and read a point.
TEST(NumberTextTest, DecimalCommaLocaleChangesNothing) {
  // Without this locale installed the test fails rather than passing with the comma case untested.
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
      << "the de_DE.UTF-8 locale is missing (Debian package locales-all)";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", 1.5);
  EXPECT_STREQ(buffer, "1,5");  // the locale is in force
  EXPECT_EQ(Fixed(1.5, 6, 10), "  1.500000");
  double v = 0;
  EXPECT_TRUE(ParseReal("1.5", v));
  EXPECT_EQ(v, 1.5);
  EXPECT_FALSE(ParseReal("1,5", v));
  // Restores the "C" locale so later tests in the process see a decimal point again.
  std::setlocale(LC_ALL, "C");
}

}  // namespace

}  // namespace lumora
