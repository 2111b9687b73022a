// Number readers against the C library: ReadWholeNumber reads what strtol reads, clamped to the
// int32 range; ReadDecimalNumber reads what strtod reads of the longest leading decimal number,
// and exactly what strtod reads whenever strtod stops at the same place (it also takes hex,
// "inf" and "nan", which are no numbers here). The first eight bytes, taken as a double, are
// also written by the number texts and compared with printf.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fields/field_codec.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the longest leading decimal number of `text` after white space: sign, digits with
// at most one '.', at least one digit, then an exponent only when it has digits.
std::size_t DecimalPrefix(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && IsSpace(text[i])) ++i;
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < n && IsDigit(text[i])) ++i, ++digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < n && IsDigit(text[j])) {
      while (j < n && IsDigit(text[j])) ++j;
      i = j;
    }
  }
  return i;
}

void CheckWholeNumber(const std::string& text) {
  errno = 0;
  long expected = std::strtol(text.c_str(), nullptr, 10);
  if (expected > INT32_MAX) expected = INT32_MAX;
  if (expected < INT32_MIN) expected = INT32_MIN;
  // strtol stops at a NUL byte; so does a number, since NUL is no digit.
  Require(ReadWholeNumber(text) == expected, "ReadWholeNumber matches strtol");
}

void CheckDecimalNumber(const std::string& text) {
  const double got = ReadDecimalNumber(text);
  Require(!std::isnan(got), "a read number is never NaN");
  const std::string visible(text.c_str());  // what strtod sees
  const std::size_t prefix = DecimalPrefix(visible);
  const std::string number = visible.substr(0, prefix);
  const double expected = prefix == 0 ? 0.0 : std::strtod(number.c_str(), nullptr);
  Require(SameDouble(got, expected), "ReadDecimalNumber matches strtod of the decimal part");

  char* end = nullptr;
  const double whole = std::strtod(visible.c_str(), &end);
  if (static_cast<std::size_t>(end - visible.c_str()) == prefix && prefix > 0) {
    Require(SameDouble(got, whole), "ReadDecimalNumber matches strtod where both stop alike");
  }
}

std::string Printf(const char* format, double value) {
  char buffer[400];
  const int n = std::snprintf(buffer, sizeof buffer, format, value);
  return n < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(n));
}

void CheckNumberTexts(double value) {
  Require(FormatReal(value) == Printf("%.10g", value), "FormatReal is %.10g");
  Require(FormatFixed(value) == Printf("%f", value), "FormatFixed is %f");
  Require(FormatGeneral(value) == Printf("%.15g", value), "FormatGeneral is %.15g");
  if (!std::isfinite(value)) return;
  const std::string real = FormatReal(value);
  Require(SameDouble(ReadDecimalNumber(real), std::strtod(real.c_str(), nullptr)),
          "a FormatReal text reads back as strtod reads it");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(AsText(data, size));
  CheckWholeNumber(text);
  CheckDecimalNumber(text);
  if (size >= sizeof(double)) {
    double value = 0.0;
    std::memcpy(&value, data, sizeof value);
    CheckNumberTexts(value);
  }
  return 0;
}
