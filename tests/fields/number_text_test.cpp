/*
 * Holds the number formatting and reading functions to three references: tables worked out by
 * hand, the C library's printf, strtol and strtod, and the route through text, which formats a
 * value and reads it back. Edge values and seeded random input feed the comparisons, and a
 * mismatch is reported with enough digits or text to repeat it. The functions that give a value
 * without making its text are checked last, against the formatting and reading tested before them.
 * A guard object switches the C library to a decimal comma for one test, to show that the results
 * don't follow the locale.
 */
#include "fields/number_text.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "fields/field_codec.h"
#include "fields/number_chars.h"
#include "tests/skip_in_wasm.h"

namespace {

// The buffer holds the longest text asked for, -DBL_MAX under %f, which takes 317 characters and a
// null. The output follows LC_NUMERIC, which the locale test relies on.
std::string Printf(const char* format, double value) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// Compares bits: 0.0 and -0.0 differ here, and a NaN equals one with the same bits, the reverse of
// what == says on both counts.
bool SameDouble(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(NumberText, WritesTheFormatsOfTheTable) {
  const struct {
    double value;
    const char* real;
    const char* fixed;
  } cases[] = {
      {0.5, "0.5", "0.500000"},
      {3, "3", "3.000000"},
      {-0.75, "-0.75", "-0.750000"},
      {0.1234567890123, "0.123456789", "0.123457"},
      {0.0001, "0.0001", "0.000100"},
      {0.00001, "1e-05", "0.000010"},
      {0.0000453978687024, "4.53978687e-05", "0.000045"},
      {0.99999999999, "1", "1.000000"},
      {2.5e10, "2.5e+10", "25000000000.000000"},
      {0.5123456789, "0.5123456789", "0.512346"},
      {0.0000123, "1.23e-05", "0.000012"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatReal(c.value), c.real);
    EXPECT_EQ(FormatFixed(c.value), c.fixed);
  }
}

TEST(NumberText, WritesIntegersAndTotals) {
  EXPECT_EQ(FormatInteger(0), "0");
  EXPECT_EQ(FormatInteger(30), "30");
  EXPECT_EQ(FormatInteger(-7), "-7");
  EXPECT_EQ(FormatInteger(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(FormatInteger(INT64_MAX), "9223372036854775807");
  EXPECT_EQ(FormatGeneral(0), "0");
  EXPECT_EQ(FormatGeneral(500), "500");
  EXPECT_EQ(FormatGeneral(123456789012345.0), "123456789012345");
  // With 15 significant digits, fixed notation holds while the decimal exponent is below 15.
  // 123456789012345 has exponent 14 and stays whole, while 1e15 crosses over.
  EXPECT_EQ(FormatGeneral(1e15), "1e+15");
}

TEST(NumberText, AppendsToWhatIsThere) {
  std::string text = "x=";
  AppendReal(text, 1e-5);
  text += ';';
  AppendFixed(text, -2.5);
  EXPECT_EQ(text, "x=1e-05;-2.500000");
}

std::vector<double> EdgeValues() {
  // Several values sit where rounding carries into a new digit. At ten significant digits
  // 9999999999.5 is an exact tie, goes to the even 10000000000 and thereby switches to 1e+10;
  // 999999999999999.5 does the same at fifteen.
  std::vector<double> values = {0.0,
                                -0.0,
                                DBL_MIN,
                                -DBL_MIN,
                                DBL_TRUE_MIN,
                                -DBL_TRUE_MIN,
                                2.5e-320,
                                DBL_MAX,
                                -DBL_MAX,
                                1e308,
                                -1e308,
                                0.5,
                                1.5,
                                2.5,
                                -2.5,
                                0.125,
                                0.0000005,
                                0.0000015,
                                0.0000025,
                                0.99999999995,
                                0.999999999949,
                                9999999999.5,
                                99999.95,
                                1e-5,
                                9.9999999995e-5,
                                123456789012345.5,
                                999999999999999.5,
                                0.1,
                                0.2,
                                0.3,
                                1.0 / 3.0,
                                2.0 / 3.0,
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN(),
                                -std::numeric_limits<double>::quiet_NaN()};
  for (int e = -320; e <= 308; ++e) values.push_back(std::pow(10.0, e));
  std::mt19937_64 rng(12345);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> exponent(-310, 308);
  for (int i = 0; i < 20000; ++i) {
    const double v = mantissa(rng) * std::pow(10.0, exponent(rng));
    values.push_back(i % 2 == 0 ? v : -v);
  }
  // What the window formats: positions over the playfield size and steps; and values whose
  // seventh decimal is an exact tie (odd multiples of 2^-7 and 2^-20), which round half to even.
  for (int k = 0; k < 609; ++k) values.push_back(k / 609.0);
  // Stepping by two keeps k odd. 1 / 128 is exactly 0.0078125, a tie that becomes 0.007812 with
  // six decimals, whereas 2 / 128 is 0.015625 and needs no rounding.
  for (int k = 1; k < 4000; k += 2) {
    values.push_back(k / 128.0);
    values.push_back(-k / 128.0);
    values.push_back(k / 1048576.0);
  }
  std::uniform_real_distribution<double> moderate(-1e6, 1e6);
  for (int i = 0; i < 20000; ++i) values.push_back(moderate(rng) / (i % 7 == 0 ? 1e9 : 1.0));
  // Raw bit patterns reach every exponent and mantissa, subnormals included.
  std::uniform_int_distribution<std::uint64_t> bits;
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t b = bits(rng);
    double v;
    std::memcpy(&v, &b, sizeof v);
    if (std::isfinite(v)) values.push_back(v);
  }
  return values;
}

TEST(NumberText, FormatsAsPrintfDoes) {
  for (const double v : EdgeValues()) {
    ASSERT_EQ(FormatReal(v), Printf("%.10g", v)) << Printf("%.17g", v);
    ASSERT_EQ(FormatFixed(v), Printf("%f", v)) << Printf("%.17g", v);
    ASSERT_EQ(FormatGeneral(v), Printf("%.15g", v)) << Printf("%.17g", v);
  }
}

TEST(NumberText, ReadsWholeNumbers) {
  // Reading skips white space, takes one optional sign and stops at the first character that isn't
  // a digit. Without a digit the result is 0, and values outside the int32 range are pinned to its
  // nearer end.
  const struct {
    const char* text;
    std::int32_t value;
  } cases[] = {
      {"4", 4},
      {" \t\n\v\f\r42", 42},
      {"+7", 7},
      {"-7", -7},
      {"-0", 0},
      {"007", 7},
      {"4.9", 4},
      {"5 ", 5},
      {"12abc", 12},
      {"", 0},
      {"abc", 0},
      {"-", 0},
      {"- 3", 0},
      {"+-3", 0},
      {"0x10", 0},
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},
      {"99999999999999999999999", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},
      {"-99999999999999999999999", INT32_MIN},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadWholeNumber(c.text), c.value) << c.text;
  }
  const std::string huge(10000, '9');
  EXPECT_EQ(ReadWholeNumber(huge), INT32_MAX);
  EXPECT_EQ(ReadWholeNumber("-" + huge), INT32_MIN);
  // Leading zeros add length but no value, so a limit on the number of digits would wrongly cut
  // off the 12.
  EXPECT_EQ(ReadWholeNumber(std::string(10000, '0') + "12"), 12);
  // Only the view's characters count, not what lies after it in memory.
  EXPECT_EQ(ReadWholeNumber(std::string_view("123456", 2)), 12);
}

// strtol's reading pinned to the int32 range; the rules differ from it in nothing else.
std::int32_t StrtolClamped(const std::string& text) {
  // On overflow strtol itself returns LONG_MAX or LONG_MIN, so the pinning below holds whether
  // long has 32 or 64 bits.
  const long v = std::strtol(text.c_str(), nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

std::string RandomText(std::mt19937& rng, const std::string& alphabet, int maxLength) {
  std::uniform_int_distribution<int> length(0, maxLength);
  // Both bounds are inclusive, hence the minus one. The alphabet must not be empty, or the
  // subtraction would wrap around. A character repeated in it is drawn more often.
  std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1);
  std::string s(static_cast<std::size_t>(length(rng)), ' ');
  for (char& c : s) c = alphabet[letter(rng)];
  return s;
}

TEST(NumberText, ReadsWholeNumbersAsStrtolOnRandomTexts) {
  std::mt19937 rng(99);
  // Digits fill 40 of the 46 places, so many texts of up to 14 characters run past the ten digits
  // of INT32_MAX and test the pinning.
  const std::string alphabet = " \t+-0123456789012345678901234567890123456789a.";
  for (int i = 0; i < 50000; ++i) {
    const std::string text = RandomText(rng, alphabet, 14);
    ASSERT_EQ(ReadWholeNumber(text), StrtolClamped(text)) << text;
  }
}

TEST(NumberText, ReadsDecimalNumbers) {
  // Hexadecimal, infinite and NaN texts are not numbers here: 0x10 stops after its zero and inf
  // gives 0. Too large a number gives HUGE_VAL with its sign, and too small a one gives zero.
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"0.5", 0.5},
      {" \t\n\v\f\r0.25", 0.25},
      {"+1.5", 1.5},
      {"-0.25", -0.25},
      {"1e-05", 1e-05},
      {"1.23e-05", 1.23e-05},
      {"2.5E+10", 2.5e10},
      {".5", 0.5},
      {"5.", 5.0},
      {"1.e2", 100.0},
      {"-.5e1", -5.0},
      {"3.5kg", 3.5},
      {"1,5", 1.0},
      {"1.2.3", 1.2},
      {"1e", 1.0},
      {"1e+", 1.0},
      {"1e-x", 1.0},
      {"1ee5", 1.0},
      {"", 0.0},
      {"   ", 0.0},
      {".", 0.0},
      {"-.", 0.0},
      {".e5", 0.0},
      {"e5", 0.0},
      {"abc", 0.0},
      {"+-5", 0.0},
      {"--5", 0.0},
      {"- 5", 0.0},
      {"0x10", 0.0},
      {"0X1p3", 0.0},
      {"inf", 0.0},
      {"-infinity", 0.0},
      {"nan", 0.0},
      {"NAN(123)", 0.0},
      {"1e400", HUGE_VAL},
      {"-1.5e400", -HUGE_VAL},
      {"1e-400", 0.0},
      {"4.9406564584124654e-324", DBL_TRUE_MIN},
      {"2.2250738585072014e-308", DBL_MIN},
      {"1.7976931348623157e308", DBL_MAX},
      {"0.99999999995", 0.99999999995},
  };
  for (const auto& c : cases) {
    // The bits must agree, so texts without a number, such as -. or -infinity, have to give
    // positive zero despite the minus.
    EXPECT_TRUE(SameDouble(ReadDecimalNumber(c.text), c.value))
        << c.text << " read as " << ReadDecimalNumber(c.text);
  }
  EXPECT_TRUE(SameDouble(ReadDecimalNumber("-0"), -0.0));
  EXPECT_TRUE(SameDouble(ReadDecimalNumber("-1e-400"), -0.0));
  EXPECT_EQ(ReadDecimalNumber(std::string(10000, '9')), HUGE_VAL);
  EXPECT_EQ(ReadDecimalNumber("0." + std::string(10000, '9')), 1.0);
  EXPECT_EQ(ReadDecimalNumber("1." + std::string(800, '0') + "1"), 1.0);
  EXPECT_EQ(ReadDecimalNumber(std::string_view("0.75", 3)), 0.7);
  EXPECT_EQ(ReadDecimalNumber(std::string_view("1e5", 2)), 1.0);
}

// The random alphabets hold no 'x', 'i' or 'n', so strtod never reads a hexadecimal, infinite
// or NaN text there, the only places where the rules differ from it.
double Strtod(const std::string& text) {
  errno = 0;
  // strtod takes the decimal point from LC_NUMERIC, so this reference holds while the locale in
  // force uses a point.
  return std::strtod(text.c_str(), nullptr);
}

TEST(NumberText, ReadsDecimalNumbersAsStrtodOnRandomTexts) {
  std::mt19937 rng(2024);
  const std::string shortAlphabet = " \t+-.0123456789eE5a";
  for (int i = 0; i < 50000; ++i) {
    const std::string text = RandomText(rng, shortAlphabet, 12);
    ASSERT_TRUE(SameDouble(ReadDecimalNumber(text), Strtod(text))) << text;
  }
  // Long mantissas near every exponent test the rounding to the last bit, subnormals included.
  std::uniform_int_distribution<int> digits(1, 40);
  std::uniform_int_distribution<int> digit(0, 9);
  std::uniform_int_distribution<int> exponent(-360, 330);
  for (int i = 0; i < 20000; ++i) {
    std::string text = i % 3 == 0 ? "-" : "";
    const int count = digits(rng);
    for (int d = 0; d < count; ++d) {
      text += static_cast<char>('0' + digit(rng));
      if (d == 0) text += '.';
    }
    text += 'e';
    text += std::to_string(exponent(rng));
    ASSERT_TRUE(SameDouble(ReadDecimalNumber(text), Strtod(text))) << text;
  }
}

TEST(FixedTextValue, WorkedValues) {
  EXPECT_EQ(FixedTextValue(1.0 / 3.0), 0.333333);
  EXPECT_EQ(FixedTextValue(0.0078125), 0.007812);  // a tie, rounded to even as printf does
  // This is 3 / 128, a tie between 0.023437 and 0.023438. The even last digit wins, here upwards,
  // while the tie above goes down.
  EXPECT_EQ(FixedTextValue(0.0234375), 0.023438);
  EXPECT_EQ(FixedTextValue(-2.5e-7), -0.0);
  EXPECT_TRUE(std::signbit(FixedTextValue(-2.5e-7)));
  EXPECT_EQ(FixedTextValue(std::nan("")), 0.0);
  EXPECT_EQ(FixedTextValue(-HUGE_VAL), 0.0);
  EXPECT_EQ(FixedTextValue(1e20), 1e20);
}

// The text route is the reference: every value must come back with the same bits, over
// positions and steps as the window makes them, binary ties of the sixth decimal, wide random
// magnitudes both ways, the edges of the exact range and the values without a number text.
TEST(FixedTextValue, MatchesTheTextRoute) {
  // The values near 9.007e9 lie around 2^53 / 10^6, which is 9007199254.740992. Beyond it a count
  // of millionths need not fit exactly into the 53 bits of a double.
  std::vector<double> values = {0.0,
                                -0.0,
                                5e-7,
                                -5e-7,
                                4.9999999999e-7,
                                1e-300,
                                -4e-324,
                                9.007e9,
                                9.0072e9,
                                9.007199254740993e9,
                                1e12,
                                -1e12,
                                999999999999.9999,
                                1e300,
                                DBL_MAX,
                                -DBL_MAX,
                                DBL_MIN,
                                HUGE_VAL,
                                -HUGE_VAL,
                                std::nan(""),
                                -std::nan("")};
  for (int a = 0; a <= 609; ++a) {
    for (int b = 0; b <= 609; b += 7) values.push_back((b - a) / 609.0);
  }
  std::mt19937_64 rng(20261216);
  for (int p = 1; p <= 40; ++p) {
    // The numerator 2n + 1 is odd, with n below 2^p for p up to 30 and below 2^30 after that, so
    // the quotient stays below 2. For p = 7 these are odd multiples of 1 / 128, exact ties of the
    // sixth decimal.
    std::uniform_int_distribution<std::int64_t> odd(0, (std::int64_t{1} << std::min(p, 30)) - 1);
    for (int i = 0; i < 500; ++i) {
      const double tie = std::ldexp(static_cast<double>(2 * odd(rng) + 1), -p);
      values.push_back(tie);
      values.push_back(-tie);
    }
  }
  std::uniform_real_distribution<double> exponent(-30.0, 20.0);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 200000; ++i) {
    values.push_back(unit(rng));
    const double wide = std::pow(10.0, exponent(rng)) * unit(rng);
    values.push_back(i % 2 ? wide : -wide);
    values.push_back(BitCast<double>(rng()));
  }
  for (const double x : values) {
    // Tests above hold both halves of this route to printf and strtod, so when one of those fails,
    // it should be looked at before a mismatch here.
    const double expected = ReadDecimalNumber(FormatFixed(x));
    const double got = FixedTextValue(x);
    if (!SameDouble(got, expected)) {
      ADD_FAILURE() << Printf("%.17g", x) << " gives " << Printf("%.17g", got) << ", the text "
                    << FormatFixed(x) << " reads " << Printf("%.17g", expected);
      break;
    }
  }
}

// Switches LC_NUMERIC to a locale whose decimal point is a comma for one test.
class CommaLocale {
 public:
  CommaLocale() {
    // A null name asks without changing anything. The returned text belongs to the C library and a
    // later setlocale may overwrite it, hence the copy in saved_.
    const char* saved = setlocale(LC_NUMERIC, nullptr);
    saved_ = saved != nullptr ? saved : "C";
    for (const char* name :
         {"cs_CZ.UTF-8", "cs_CZ.utf8", "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
      if (setlocale(LC_NUMERIC, name) != nullptr &&
          std::strcmp(localeconv()->decimal_point, ",") == 0) {
        active_ = true;
        return;
      }
    }
    // A name may have been accepted and then rejected for its decimal point, so the old locale is
    // put back before giving up.
    setlocale(LC_NUMERIC, saved_.c_str());
  }
  // setlocale acts on the whole process, so the destructor restores it even when a failed ASSERT
  // leaves the test early. Otherwise later printf and strtod comparisons would see a comma.
  ~CommaLocale() { setlocale(LC_NUMERIC, saved_.c_str()); }
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;
  bool active() const { return active_; }

 private:
  std::string saved_;
  bool active_ = false;
};

TEST(NumberText, IgnoresTheUsersLocale) {
  TAVO_SKIP_IN_WASM("emscripten's C library has no locale with a decimal comma");
  CommaLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma is installed";
  // Shows that the comma is really in force for printf; without this the checks below could pass
  // for the wrong reason.
  ASSERT_EQ(Printf("%.1f", 0.5), "0,5");
  EXPECT_EQ(FormatReal(0.5), "0.5");
  EXPECT_EQ(FormatReal(1.23e-05), "1.23e-05");
  EXPECT_EQ(FormatFixed(-0.75), "-0.750000");
  EXPECT_EQ(FormatGeneral(2.5), "2.5");
  std::string text;
  AppendReal(text, 0.25);
  AppendFixed(text, 0.25);
  EXPECT_EQ(text, "0.250.250000");
  EXPECT_EQ(ReadDecimalNumber("0.5"), 0.5);
  EXPECT_EQ(ReadDecimalNumber("1,5"), 1.0);
  // Texts beyond the double range take a slower road that must not see the locale either.
  EXPECT_EQ(ReadDecimalNumber("1.5e400"), HUGE_VAL);
  EXPECT_TRUE(SameDouble(ReadDecimalNumber("2.5e-400"), 0.0));
}

}  // namespace

TEST(RealTextValue, WorkedValues) {
  EXPECT_EQ(RealTextValue(1.0 / 3.0), 0.3333333333);
  EXPECT_EQ(RealTextValue(0.5), 0.5);
  EXPECT_EQ(RealTextValue(1.0), 1.0);
  EXPECT_EQ(RealTextValue(0.0), 0.0);
  // Significant digits are counted from the first nonzero one, so this value near 1e-5 keeps 15
  // decimals.
  EXPECT_EQ(RealTextValue(2.0 / 3.0 * 1e-5), 6.666666667e-06);
  EXPECT_EQ(RealTextValue(0.99999999996), 1.0);  // rounds up into the next decade
  EXPECT_EQ(RealTextValue(std::nan("")), 0.0);
}

// Network outputs lie in [0, 1]: every decade the fast path takes, its edges, ties of the tenth
// digit and values that leave it, against the text route.
TEST(RealTextValue, MatchesTheTextRoute) {
  // nextafter gives the doubles directly beside some powers of ten, where the number of decimals
  // that make up ten significant digits changes.
  std::vector<double> values = {1e-5,
                                std::nextafter(1e-5, 0.0),
                                1e-4,
                                0.001,
                                0.01,
                                0.1,
                                std::nextafter(0.1, 0.0),
                                std::nextafter(0.1, 1.0),
                                1.0,
                                std::nextafter(1.0, 0.0),
                                1e-300,
                                4e-324,
                                -0.25,
                                7.5,
                                HUGE_VAL};
  std::mt19937_64 rng(20261216);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_real_distribution<double> decade(-6.0, 0.0);
  for (int i = 0; i < 200000; ++i) {
    values.push_back(unit(rng));
    // Uniform values fall below 0.001 about once in a thousand; uniform exponents give the six
    // decades from 1e-6 to 1 equal shares.
    values.push_back(std::pow(10.0, decade(rng)));
  }
  // Halfway cases of the tenth significant digit: the doubles nearest to them, and the exact
  // binary ties m / 2^(k+1) (m odd), whose tenth digit printf rounds to even.
  for (int k = 9; k <= 14; ++k) {
    for (std::int64_t j = 1000000000; j < 1000000000 + 2000; ++j) {
      // j has ten digits and k counts the decimals: 1000000000.5 / 10^10 is about 0.10000000005,
      // halfway in the tenth digit but for the rounding of the double.
      values.push_back((static_cast<double>(j) + 0.5) / std::pow(10.0, k));
    }
    for (std::int64_t m = 1; m < (std::int64_t{1} << (k + 1)); m += 2) {
      const double tie = std::ldexp(static_cast<double>(m), -(k + 1));
      // k decimals make ten significant digits just within this decade. For k = 10, m = 205 gives
      // 205 / 2048 = 0.10009765625, where a lone 5 follows the tenth digit, so it rounds to the
      // even 0.1000976562. For k = 9 none qualifies, as the ties stay below 1.
      if (tie >= std::pow(10.0, 9 - k) && tie < std::pow(10.0, 10 - k)) values.push_back(tie);
    }
  }
  for (const double x : values) {
    const double expected = ReadDecimalNumber(FormatReal(x));
    const double got = RealTextValue(x);
    if (!SameDouble(got, expected)) {
      ADD_FAILURE() << Printf("%.17g", x) << " gives " << Printf("%.17g", got) << ", the text "
                    << FormatReal(x) << " reads " << Printf("%.17g", expected);
      break;
    }
  }
}
