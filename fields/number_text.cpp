#include "fields/number_text.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>

#include "fields/decimal_units.h"
#include "fields/field_codec.h"
#include "fields/number_chars.h"

namespace {

// "%.15g" of any double needs at most 23 characters ("-1.23456789012345e-308").
constexpr int kShortLength = 32;
// "%f" of -DBL_MAX is a sign, 309 digits, a point and six decimals.
constexpr int kFixedLength = 330;

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// ToChars matches printf in the "C" locale whatever locale the program has set.
template <int N>
void AppendChars(std::string& out, double value, std::chars_format format, int precision) {
  char buffer[N];
  const auto result = ToChars(buffer, buffer + N, value, format, precision);
  if (result.ec == std::errc()) out.append(buffer, result.ptr);
}

// strtod's result for a decimal text [first, last) (digits, a point, an exponent, no sign) that
// FromChars finds out of range, which it does only where the text rounds to infinity or to zero:
// HUGE_VAL for a magnitude of 1 or more, 0.0 below.
double ReadOutOfRange(const char* first, const char* last) {
  std::int64_t leading = 0;  // power of ten of the first non-zero digit, before the exponent
  bool found = false;
  bool point = false;
  const char* p = first;
  for (; p != last && *p != 'e' && *p != 'E'; ++p) {
    if (*p == '.') {
      point = true;
    } else if (!found && *p == '0') {
      if (point) --leading;
    } else if (!found) {
      found = true;
      leading += point ? -1 : 0;
    } else if (!point) {
      ++leading;
    }
  }
  std::int64_t exponent = 0;
  if (p != last) {
    ++p;
    const bool negative = p != last && *p == '-';
    if (p != last && (*p == '-' || *p == '+')) ++p;
    for (; p != last && IsDigit(*p); ++p) {
      if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
    }
    if (negative) exponent = -exponent;
  }
  return leading + exponent >= 0 ? HUGE_VAL : 0.0;
}

// "%f" worked out exactly: the rounded units printed as a whole number with the point put in.
// Returns false for values it leaves to ToChars.
bool AppendFixedExactly(std::string& out, double value) {
  std::uint64_t units = 0;
  if (!FixedUnits(value, units)) return false;
  const auto bits = BitCast<std::uint64_t>(value);
  // Written from the right: six decimals, the point, the whole part, the sign.
  char text[32];
  char* const last = text + sizeof text;
  char* q = last;
  auto fraction = static_cast<std::uint32_t>(units % 1000000);
  std::uint64_t whole = units / 1000000;
  for (int i = 0; i < 6; ++i) {
    *--q = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  *--q = '.';
  do {
    *--q = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  if ((bits >> 63) != 0) *--q = '-';  // printf keeps the sign of -0.0 and of tiny values
  out.append(q, static_cast<std::size_t>(last - q));
  return true;
}

// The common decimal text exactly, without the general conversion: up to 19 significant digits
// that fit in 53 bits, scaled by a power of ten up to 10^22. Both are exact doubles, so the one
// multiplication or division rounds correctly, as strtod does. Returns false for anything else.
bool ReadSimpleDecimal(const char* p, const char* end, double& value) {
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  // Digits accumulate without checks; more than 19 significant ones may wrap, and are then
  // left to the general conversion, so the wrapped value is never used.
  const auto digitAt = [](const char* c) { return static_cast<unsigned>(*c) - '0'; };
  const char* const start = p;
  while (p != end && *p == '0') ++p;
  std::uint64_t significand = 0;
  const char* first = p;  // first significant digit
  for (; p != end && digitAt(p) <= 9; ++p) significand = significand * 10 + digitAt(p);
  std::ptrdiff_t digits = p - first;
  bool any = p != start;
  int scale = 0;  // decimal exponent of the last digit taken
  if (p != end && *p == '.') {
    const char* const fraction = ++p;
    if (significand == 0) {
      while (p != end && *p == '0') ++p;
    }
    first = p;
    for (; p != end && digitAt(p) <= 9; ++p) significand = significand * 10 + digitAt(p);
    digits += p - first;
    any = any || p != fraction;
    scale = -static_cast<int>(std::min<std::ptrdiff_t>(p - fraction, 1000));
  }
  if (!any || digits > 19) return false;
  if (p != end && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    bool negative = false;
    if (q != end && (*q == '+' || *q == '-')) negative = *q++ == '-';
    if (q != end && digitAt(q) <= 9) {
      int exponent = 0;
      for (; q != end && digitAt(q) <= 9; ++q) {
        if (exponent > 1000) return false;
        exponent = exponent * 10 + static_cast<int>(digitAt(q));
      }
      scale += negative ? -exponent : exponent;
    }
  }
  if (significand == 0) {
    value = 0.0;
    return true;
  }
  if (significand > (std::uint64_t{1} << 53) || scale < -22 || scale > 22) return false;
  const double w = static_cast<double>(significand);
  value = scale < 0 ? w / kPowers[-scale] : w * kPowers[scale];
  return true;
}

}  // namespace

std::string FormatReal(double value) {
  std::string text;
  AppendReal(text, value);
  return text;
}

std::string FormatFixed(double value) {
  std::string text;
  AppendFixed(text, value);
  return text;
}

void AppendReal(std::string& out, double value) {
  AppendChars<kShortLength>(out, value, std::chars_format::general, 10);
}

void AppendFixed(std::string& out, double value) {
  if (AppendFixedExactly(out, value)) return;
  AppendChars<kFixedLength>(out, value, std::chars_format::fixed, 6);
}

std::string FormatInteger(std::int64_t value) {
  std::string text;
  AppendInteger(text, value);
  return text;
}

std::string GroupThousands(std::int64_t value, char separator) {
  const std::string digits = FormatInteger(value);
  std::string grouped;
  const std::size_t first = digits[0] == '-' ? 1 : 0;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > first && (digits.size() - i) % 3 == 0) grouped += separator;
    grouped += digits[i];
  }
  return grouped;
}

void AppendInteger(std::string& out, std::int64_t value) {
  char buffer[kShortLength];
  const auto result = std::to_chars(buffer, buffer + kShortLength, value);
  out.append(buffer, result.ptr);
}

std::string FormatGeneral(double value) {
  std::string text;
  AppendChars<kShortLength>(text, value, std::chars_format::general, 15);
  return text;
}

std::string FormatShortest(double value) {
  std::string text;
  AppendShortest(text, value);
  return text;
}

void AppendShortest(std::string& out, double value) {
  char buffer[kShortLength];
  const auto result = ToChars(buffer, buffer + kShortLength, value);
  out.append(buffer, result.ptr);
}

std::int32_t ReadWholeNumber(std::string_view text) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Growth stops at 2^31, which already saturates either way, so nothing can overflow.
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 31;
  std::uint64_t magnitude = 0;
  for (; i < n && IsDigit(text[i]) && magnitude < kLimit; ++i) {
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  if (negative) {
    return magnitude >= kLimit ? INT32_MIN : -static_cast<std::int32_t>(magnitude);
  }
  return magnitude >= kLimit ? INT32_MAX : static_cast<std::int32_t>(magnitude);
}

double ReadDecimalNumber(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end && IsSpace(*p)) ++p;
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  // from_chars would take "inf", "nan" and a second '-'; none of them is a number here.
  if (p == end || !(IsDigit(*p) || *p == '.')) return 0.0;
  double value = 0.0;
  if (ReadSimpleDecimal(p, end, value)) return negative ? -value : value;
  const auto result = FromChars(p, end, value, std::chars_format::general);
  if (result.ec == std::errc::invalid_argument) return 0.0;
  if (result.ec == std::errc::result_out_of_range) value = ReadOutOfRange(p, result.ptr);
  return negative ? -value : value;
}

double FixedTextValue(double x) {
  std::uint64_t units = 0;
  // The text holds `units` digits with six after the point, which the reader takes as one
  // exactly rounded division while they fit in 53 bits; beyond that the text route itself.
  if (FixedUnits(x, units) && units <= (std::uint64_t{1} << 53)) {
    const double magnitude = static_cast<double>(units) / 1e6;
    return std::signbit(x) ? -magnitude : magnitude;
  }
  return ReadDecimalNumber(FormatFixed(x));
}

double RealTextValue(double x) {
  std::uint64_t digits = 0;
  int power = 0;
  // The text holds at most ten digits and a power of ten up to 10^14, both exact doubles, so the
  // reader's value is their one correctly rounded division.
  if (TenDigits(x, digits, power)) {
    static constexpr double kScale[] = {1e9, 1e10, 1e11, 1e12, 1e13, 1e14};
    return static_cast<double>(digits) / kScale[power - 9];
  }
  return ReadDecimalNumber(FormatReal(x));
}
