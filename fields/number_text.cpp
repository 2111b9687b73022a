#include <locale.h>

#include <charconv>
#include <climits>
#include <cstdlib>
#include <string>
#include <system_error>

#include "fields/field_codec.h"

namespace {

// "%.15g" of any double needs at most 23 characters ("-1.23456789012345e-308").
constexpr int kShortLength = 32;
// "%f" of -DBL_MAX is a sign, 309 digits, a point and six decimals.
constexpr int kFixedLength = 330;

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// std::to_chars matches printf in the "C" locale whatever locale the program has set.
template <int N>
void AppendChars(std::string& out, double value, std::chars_format format, int precision) {
  char buffer[N];
  const auto result = std::to_chars(buffer, buffer + N, value, format, precision);
  if (result.ec == std::errc()) out.append(buffer, result.ptr);
}

// The strtod result for a decimal text beyond the double range: ±HUGE_VAL, 0 or a subnormal.
double ReadOutOfRange(const char* first, const char* last) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
  const std::string copy(first, last);
  if (cLocale != locale_t{}) return strtod_l(copy.c_str(), nullptr, cLocale);
  // Without a "C" locale object a wider type still holds the value, rounded twice at worst.
  long double wide = 0.0L;
  std::from_chars(copy.data(), copy.data() + copy.size(), wide, std::chars_format::general);
  return static_cast<double>(wide);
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
  AppendChars<kFixedLength>(out, value, std::chars_format::fixed, 6);
}

std::string FormatInteger(std::int64_t value) {
  char buffer[kShortLength];
  const auto result = std::to_chars(buffer, buffer + kShortLength, value);
  return std::string(buffer, result.ptr);
}

std::string FormatGeneral(double value) {
  std::string text;
  AppendChars<kShortLength>(text, value, std::chars_format::general, 15);
  return text;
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
  const auto result = std::from_chars(p, end, value, std::chars_format::general);
  if (result.ec == std::errc::invalid_argument) return 0.0;
  if (result.ec == std::errc::result_out_of_range) value = ReadOutOfRange(p, result.ptr);
  return negative ? -value : value;
}
