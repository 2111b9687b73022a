// Our own floating-point conversions: the texts and values worked out by hand for the cases the
// standard names (the choice of notation, ties, negative zero, subnormals, the limits, the out of
// range results), then a long comparison with the standard library's, where it has them.
#include "fields/number_chars.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <system_error>

namespace {

// Reads are compared by their bits because NaN is unequal even to itself, so this constant also
// fixes which NaN pattern a read has to give.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMinSubnormal = std::numeric_limits<double>::denorm_min();
// None of the successful reads in the table gives 12.5, so an unwanted write by a failing read
// shows up as a difference.
constexpr double kUnset = 12.5;  // what a failed read must leave in the value

// Both assertions need BitCast to work in constant expressions. For 1.0 the biased exponent is
// 1023, or 0x3FF, and the 52 mantissa bits are zero.
static_assert(BitCast<std::uint64_t>(1.0) == 0x3FF0000000000000u);
static_assert(BitCast<double>(std::uint64_t{0x8000000000000000u}) == 0.0);

// Shortest selects the overload that takes neither format nor precision, so the precision beside
// it in a case has no effect. Failure messages print the enumerator as a number, from 0 for
// Shortest to 3 for General.
enum class Form { Shortest, Fixed, Scientific, General };

std::string Own(double value, Form form, int precision) {
  char buffer[2000];
  const std::to_chars_result r =
      form == Form::Shortest ? OwnToChars(buffer, buffer + sizeof buffer, value)
      : form == Form::Fixed
          ? OwnToChars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision)
      : form == Form::Scientific ? OwnToChars(buffer, buffer + sizeof buffer, value,
                                              std::chars_format::scientific, precision)
                                 : OwnToChars(buffer, buffer + sizeof buffer, value,
                                              std::chars_format::general, precision);
  // The conversion writes no terminating null, so the string is cut at r.ptr. No text in the table
  // reads "error", so a failed conversion shows there as an ordinary mismatch.
  return r.ec == std::errc() ? std::string(buffer, r.ptr) : "error";
}

std::string Library(double value, Form form, int precision) {
  char buffer[2000];
  const std::to_chars_result r =
      form == Form::Shortest ? ToChars(buffer, buffer + sizeof buffer, value)
      : form == Form::Fixed
          ? ToChars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision)
      : form == Form::Scientific
          ? ToChars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, precision)
          : ToChars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
  return r.ec == std::errc() ? std::string(buffer, r.ptr) : "error";
}

// DBL_MAX is (2^53 - 1) * 2^971, a whole number of 309 digits. Fixed notation with precision 0 has
// to write them all, not 17 digits padded with zeros.
constexpr const char* kDoubleMax =
    "17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955863"
    "27668781715404589535143824642343213268894641827684675467035375169860499105765512820762454900"
    "903893289440758685084551339423045832369032229481658085593321233482747978262041447231687381771"
    "80919299881250404026184124858368";

TEST(NumberChars, WritesTheTextsOfTheTable) {
  // Shortest weighs lengths: 100000 takes six characters against five for 1e+05, while 10000 and
  // 1e+04 both take five and the tie goes to fixed. In General a negative precision counts as 6
  // and zero as 1, so 1.0 / 3 with -1 gives 0.333333.
  const struct {
    double value;
    Form form;
    int precision;
    const char* text;
  } cases[] = {
      // The shortest text: fixed or scientific, whichever is shorter, fixed on a tie.
      {0.0, Form::Shortest, 0, "0"},
      {-0.0, Form::Shortest, 0, "-0"},
      {0.1, Form::Shortest, 0, "0.1"},
      {1.0 / 3, Form::Shortest, 0, "0.3333333333333333"},
      {10000, Form::Shortest, 0, "10000"},
      {100000, Form::Shortest, 0, "1e+05"},
      {123456, Form::Shortest, 0, "123456"},
      {0.001, Form::Shortest, 0, "0.001"},
      {0.0001, Form::Shortest, 0, "1e-04"},
      {0.00012, Form::Shortest, 0, "0.00012"},
      {-1.5e-7, Form::Shortest, 0, "-1.5e-07"},
      {1e23, Form::Shortest, 0, "1e+23"},
      // A whole number written in fixed notation shows its exact digits.
      {1.2345678901234568e20, Form::Shortest, 0, "123456789012345683968"},
      {36028797018963968.0, Form::Shortest, 0, "36028797018963968"},
      {kMinSubnormal, Form::Shortest, 0, "5e-324"},
      {DBL_MIN, Form::Shortest, 0, "2.2250738585072014e-308"},
      {DBL_MAX, Form::Shortest, 0, "1.7976931348623157e+308"},
      {-DBL_MAX, Form::Shortest, 0, "-1.7976931348623157e+308"},
      {kNaN, Form::Shortest, 0, "nan"},
      {-kNaN, Form::Shortest, 0, "-nan"},
      {kInf, Form::Shortest, 0, "inf"},
      {-kInf, Form::Shortest, 0, "-inf"},
      // "%.10g" and "%.15g": fixed while the exponent is from -4 to below the precision, zeros
      // at the end dropped.
      {0.1, Form::General, 10, "0.1"},
      {1.0 / 3, Form::General, 10, "0.3333333333"},
      {0.0001, Form::General, 10, "0.0001"},
      {0.00001, Form::General, 10, "1e-05"},
      {1234567890, Form::General, 10, "1234567890"},
      {12345678901.0, Form::General, 10, "1.23456789e+10"},
      {9999999999.5, Form::General, 10, "1e+10"},
      {0.99999999999, Form::General, 10, "1"},
      {-0.0, Form::General, 10, "-0"},
      {kMinSubnormal, Form::General, 10, "4.940656458e-324"},
      {DBL_MAX, Form::General, 10, "1.797693135e+308"},
      {500, Form::General, 15, "500"},
      {1e15, Form::General, 15, "1e+15"},
      {123456789012345.6, Form::General, 15, "123456789012346"},
      {0.5, Form::General, 0, "0.5"},
      {1.0 / 3, Form::General, -1, "0.333333"},
      // "%.*f": exact digits, ties to even.
      {0.5, Form::Fixed, 6, "0.500000"},
      {-0.0, Form::Fixed, 6, "-0.000000"},
      {-1e-7, Form::Fixed, 6, "-0.000000"},
      {0.125, Form::Fixed, 2, "0.12"},
      {0.375, Form::Fixed, 2, "0.38"},
      {0.5, Form::Fixed, 0, "0"},
      {2.5, Form::Fixed, 0, "2"},
      {3.5, Form::Fixed, 0, "4"},
      {0.9999996, Form::Fixed, 6, "1.000000"},
      {1e23, Form::Fixed, 0, "99999999999999991611392"},
      {1e22, Form::Fixed, 6, "10000000000000000000000.000000"},
      {0.1, Form::Fixed, 30, "0.100000000000000005551115123126"},
      {kMinSubnormal, Form::Fixed, 6, "0.000000"},
      {DBL_MAX, Form::Fixed, 0, kDoubleMax},
      // "%.*e".
      {1, Form::Scientific, 3, "1.000e+00"},
      {9.5, Form::Scientific, 0, "1e+01"},
      {8.5, Form::Scientific, 0, "8e+00"},
      {kMinSubnormal, Form::Scientific, 16, "4.9406564584124654e-324"},
      {-kInf, Form::Scientific, 3, "-inf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " (form " << static_cast<int>(c.form)
                                    << ", precision " << c.precision << ")");
    EXPECT_EQ(Own(c.value, c.form, c.precision), c.text);
    EXPECT_EQ(Library(c.value, c.form, c.precision), c.text);
  }
}

TEST(NumberChars, SaysWhenATextDoesNotFit) {
  char buffer[8];
  // The limit is the second pointer, not the array. 1e+05 fills the five characters exactly, so a
  // text that ends at the limit still fits.
  const auto shortest = OwnToChars(buffer, buffer + 5, 100000.0);
  EXPECT_EQ(shortest.ec, std::errc());
  const auto tooSmall = OwnToChars(buffer, buffer + 5, 123456.0);
  EXPECT_EQ(tooSmall.ec, std::errc::value_too_large);
  // On failure the returned pointer is the end of the range, not the place where writing stopped,
  // so it must not be used as the end of a text.
  EXPECT_EQ(tooSmall.ptr, buffer + 5);
  // 0.500000 takes all eight characters of the array. That succeeds because no terminating null is
  // written; with one character less the call below has to fail.
  const auto fixed = OwnToChars(buffer, buffer + 8, 0.5, std::chars_format::fixed, 6);
  EXPECT_EQ(fixed.ec, std::errc());
  EXPECT_EQ(std::string(buffer, fixed.ptr), "0.500000");
  EXPECT_EQ(OwnToChars(buffer, buffer + 7, 0.5, std::chars_format::fixed, 6).ec,
            std::errc::value_too_large);
}

// What a read gives: the characters it took, its error, and the value's bits afterwards.
struct Read {
  long used;
  std::errc ec;
  // Bits tell -0.0 from 0.0 and let a NaN equal itself, neither of which comparing doubles would
  // do.
  std::uint64_t bits;
};

Read ReadWith(bool own, const std::string& text, std::chars_format format) {
  double value = kUnset;
  const char* first = text.data();
  const std::from_chars_result r = own ? OwnFromChars(first, first + text.size(), value, format)
                                       : FromChars(first, first + text.size(), value, format);
  return {static_cast<long>(r.ptr - first), r.ec, BitCast<std::uint64_t>(value)};
}

TEST(NumberChars, ReadsTheTextsOfTheTable) {
  constexpr auto general = std::chars_format::general;
  constexpr auto ok = std::errc();
  constexpr auto invalid = std::errc::invalid_argument;
  constexpr auto outOfRange = std::errc::result_out_of_range;
  // This is 1e-401 written without an exponent. It lies far below half the least subnormal, so the
  // read reports out of range yet takes all 403 characters.
  const std::string longOne = "0." + std::string(400, '0') + "1";
  // Half the least subnormal is 2.47032822920623272088284396434110686182529901307162382212792
  // 84125033775363510...e-324; the texts a hair below and above it take a long comparison.
  const std::string half =
      "2.4703282292062327208828439643411068618252990130716238221279284125033775";
  // The exact half goes on with 3635 after the shared digits, so 3600 lies below it and the
  // nearest double is zero, reported as out of range. The final 1 keeps the 700 zeros from being
  // trailing ones that could simply be dropped.
  const std::string belowHalf = half + "36" + std::string(700, '0') + "1e-324";
  // Here 37 exceeds the 3635 of the exact half, so the value rounds up to the least subnormal and
  // the read succeeds.
  const std::string aboveHalf = half + "37" + std::string(700, '0') + "e-324";
  // An exponent without digits is left unread: 1e+ takes one character and gives 1. The integer
  // 9007199254740993 is 2^53 + 1, midway between 2^53 and 2^53 + 2, and goes down to the even
  // mantissa; 9007199254740995 goes up to 9007199254740996 for the same reason.
  const struct {
    std::string text;
    std::chars_format format;
    long used;
    std::errc ec;
    double value;
  } cases[] = {
      {"1.5", general, 3, ok, 1.5},
      {"-0", general, 2, ok, -0.0},
      {".5", general, 2, ok, 0.5},
      {"5.", general, 2, ok, 5.0},
      {"1e5x", general, 3, ok, 1e5},
      {"1E+05", general, 5, ok, 1e5},
      {"1e", general, 1, ok, 1.0},
      {"1e+", general, 1, ok, 1.0},
      {"0x1p3", general, 1, ok, 0.0},
      {"0e999999999", general, 11, ok, 0.0},
      // Ties between two doubles go to the even one.
      {"9007199254740993", general, 16, ok, 9007199254740992.0},
      {"9007199254740995", general, 16, ok, 9007199254740996.0},
      {"1.7976931348623157e308", general, 22, ok, DBL_MAX},
      {"1.7976931348623158e308", general, 22, ok, DBL_MAX},
      {"2.5e-324", general, 8, ok, kMinSubnormal},
      {"4.9406564584124654e-324", general, 23, ok, kMinSubnormal},
      {"2.2250738585072011e-308", general, 23, ok, 2.2250738585072009e-308},
      // Beyond the range: an error, the value untouched, the number taken.
      {"1e400", general, 5, outOfRange, kUnset},
      {"-1e400", general, 6, outOfRange, kUnset},
      {"1.7976931348623159e308", general, 22, outOfRange, kUnset},
      {"1e-400", general, 6, outOfRange, kUnset},
      {"2.4e-324", general, 8, outOfRange, kUnset},
      {longOne, general, static_cast<long>(longOne.size()), outOfRange, kUnset},
      {belowHalf, general, static_cast<long>(belowHalf.size()), outOfRange, kUnset},
      {aboveHalf, general, static_cast<long>(aboveHalf.size()), ok, kMinSubnormal},
      {"inf", general, 3, ok, kInf},
      {"-Infinity", general, 9, ok, -kInf},
      {"infinit", general, 3, ok, kInf},
      {"nan(abc_1)", general, 10, ok, kNaN},
      {"nan(", general, 3, ok, kNaN},
      // No number: an error at the start, the value untouched.
      {"", general, 0, invalid, kUnset},
      {"+1", general, 0, invalid, kUnset},
      {" 1", general, 0, invalid, kUnset},
      {"-", general, 0, invalid, kUnset},
      {".", general, 0, invalid, kUnset},
      {"-.e1", general, 0, invalid, kUnset},
      {"e5", general, 0, invalid, kUnset},
      {"in", general, 0, invalid, kUnset},
      // Fixed takes no exponent; scientific needs one.
      {"1e5", std::chars_format::fixed, 1, ok, 1.0},
      {"1.5", std::chars_format::scientific, 0, invalid, kUnset},
      {"1.5e1", std::chars_format::scientific, 5, ok, 15.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    for (const bool own : {true, false}) {
      SCOPED_TRACE(own ? "own" : "library");
      const Read r = ReadWith(own, c.text, c.format);
      EXPECT_EQ(r.used, c.used);
      EXPECT_EQ(r.ec, c.ec);
      // The characters in nan(abc_1) are taken but leave no mark on the value: the result has to
      // be the default quiet NaN, bit for bit.
      if (std::isnan(c.value)) {
        EXPECT_EQ(r.bits, BitCast<std::uint64_t>(kNaN));
      } else {
        EXPECT_EQ(r.bits, BitCast<std::uint64_t>(c.value));
      }
    }
  }
  EXPECT_EQ(ReadWith(true, "-nan", general).bits, BitCast<std::uint64_t>(-kNaN));
}

// Values of every kind: raw bit patterns (mostly huge or tiny), whole numbers, decimal fractions
// of every length, and doubles near the powers of ten where rounding carries.
double RandomValue(std::mt19937_64& rng, int kind) {
  switch (kind % 4) {
    case 0:
      return BitCast<double>(rng());
    case 1:
      // A shift of 0 to 63 spreads the values over many magnitudes instead of crowding them near
      // 2^63. Without a shift the top bit may be set, and the cast then gives a negative number.
      return static_cast<double>(static_cast<std::int64_t>(rng() >> (rng() % 64)));
    case 2: {
      const double whole = static_cast<double>(rng() >> (rng() % 64));
      return whole / std::pow(10.0, static_cast<int>(rng() % 30)) * (rng() % 2 ? 1 : -1);
    }
    default: {
      const double power = std::pow(10.0, static_cast<int>(rng() % 60) - 30);
      // One step to the neighbouring double lands just beside the power of ten. The factor then
      // moves the value by very little more: 1 + 1e-16 rounds back to 1, while 1 + 2e-16 rounds to
      // 1 + 2^-52.
      return std::nextafter(power, rng() % 2 ? 0.0 : kInf) *
             (1 + static_cast<double>(rng() % 3) * 1e-16);
    }
  }
}

// A text of digits, a point and an exponent, of every length from 1 to 800 digits, now and then
// with a sign, a stray character or none of the number at all.
std::string RandomText(std::mt19937_64& rng) {
  // The letters can spell nan, inf and infinity, and the signs, brackets and underscore allow
  // exponents and the bracketed part of a NaN. The array also holds a terminating null, which the
  // index leaves out by using its size less one.
  static constexpr char kAny[] = "0123456789.eE-+nafiNIty()x_ ";
  std::string text;
  if (rng() % 8 == 0) {
    const int n = static_cast<int>(rng() % 12);
    for (int i = 0; i < n; ++i) text += kAny[rng() % (sizeof kAny - 1)];
    return text;
  }
  if (rng() % 3 == 0) text += '-';
  // Up to 329 zeros after "0.0" push the digits down to the subnormal range and below without an
  // exponent.
  if (rng() % 4 == 0) text += "0.0" + std::string(rng() % 330, '0');
  const std::uint64_t length = rng() % 20 == 0 ? 1 + rng() % 800 : 1 + rng() % 25;
  for (std::uint64_t i = 0; i < length; ++i) text += static_cast<char>('0' + rng() % 10);
  // The point may land anywhere, even before the sign or after the point of a leading 0.0. Then
  // reading has to fail at once or stop at the second point, as with 0.01.23, which gives 0.01.
  if (rng() % 2 == 0) text.insert(rng() % (text.size() + 1), 1, '.');
  if (rng() % 2 == 0) {
    text += rng() % 2 ? 'e' : 'E';
    const std::uint64_t sign = rng() % 3;
    if (sign == 1) text += '-';
    if (sign == 2) text += '+';
    // Exponents below 400 in a quarter of these cases can cross both ends of the range; the rest
    // stay below 40, where rounding matters more than range.
    text += std::to_string(rng() % (rng() % 4 == 0 ? 400 : 40));
  }
  if (rng() % 6 == 0) text += kAny[rng() % (sizeof kAny - 1)];
  return text;
}

TEST(NumberChars, OwnConversionsMatchTheLibrarysOverMillionsOfValues) {
  if (!TAVO_LIBRARY_NUMBER_CHARS) {
    GTEST_SKIP() << "this standard library has no floating-point conversions to compare with";
  }
  // A fixed seed makes the generator repeat its sequence on each run, so a mismatch can be met
  // again.
  std::mt19937_64 rng(20261216);
  const struct {
    Form form;
    int precision;
  } forms[] = {{Form::Shortest, 0}, {Form::General, 10},   {Form::General, 15},
               {Form::Fixed, 6},    {Form::Scientific, 3}, {Form::General, 17}};
  // Both loops share the count. Ten mismatches end the first and keep the second from starting, so
  // a broad fault doesn't flood the output.
  int failures = 0;
  for (int i = 0; i < 2000000 && failures < 10; ++i) {
    const double value = RandomValue(rng, i);
    for (const auto& f : forms) {
      const std::string own = Own(value, f.form, f.precision);
      const std::string library = Library(value, f.form, f.precision);
      if (own != library) {
        ++failures;
        ADD_FAILURE() << "bits " << std::hex << BitCast<std::uint64_t>(value) << std::dec
                      << ", form " << static_cast<int>(f.form) << ", precision " << f.precision
                      << ": " << own << " instead of " << library;
      }
    }
  }
  for (int i = 0; i < 2000000 && failures < 10; ++i) {
    const std::string text = RandomText(rng);
    for (const auto format :
         {std::chars_format::general, std::chars_format::fixed, std::chars_format::scientific}) {
      const Read own = ReadWith(true, text, format);
      const Read library = ReadWith(false, text, format);
      // After a failed read the bits show whether one of the two conversions changed the value
      // while the other left it at kUnset.
      if (own.used != library.used || own.ec != library.ec || own.bits != library.bits) {
        ++failures;
        ADD_FAILURE() << "\"" << text << "\" in format " << static_cast<int>(format) << ": took "
                      << own.used << " with error " << static_cast<int>(own.ec) << ", bits "
                      << std::hex << own.bits << " instead of " << std::dec << library.used << ", "
                      << static_cast<int>(library.ec) << ", " << std::hex << library.bits;
      }
    }
  }
}

}  // namespace
