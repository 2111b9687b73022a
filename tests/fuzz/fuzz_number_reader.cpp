// Number readers against the C library: ReadWholeNumber reads what strtol reads, clamped to the
// int32 range; ReadDecimalNumber reads what strtod reads of the longest leading decimal number,
// and exactly what strtod reads whenever strtod stops at the same place (it also takes hex,
// "inf" and "nan", which are no numbers here). The strict readers take exactly the texts that
// std::from_chars reads whole (digits only for whole numbers, finite for decimals), and our own
// OwnFromChars reads as std::from_chars does. The first eight bytes, taken as a double, are also
// written by the number texts and compared with printf, and by OwnToChars and std::to_chars.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "fields/field_codec.h"
#include "fields/number_chars.h"
#include "fields/strict_number.h"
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

void CheckStrictReaders(std::string_view text) {
  for (const bool blanks : {false, true}) {
    std::string_view number = text;
    if (blanks) {
      while (!number.empty() && (number.front() == ' ' || number.front() == '\t')) {
        number.remove_prefix(1);
      }
      while (!number.empty() && (number.back() == ' ' || number.back() == '\t')) {
        number.remove_suffix(1);
      }
    }
    const char* const end = number.data() + number.size();
    std::uint64_t whole = 0;
    const auto w = std::from_chars(number.data(), end, whole);
    const bool digitsOnly =
        !number.empty() && number.find_first_not_of("0123456789") == std::string_view::npos;
    const bool wholeRead = digitsOnly && w.ec == std::errc() && w.ptr == end;
    const std::optional<std::uint64_t> strictWhole =
        ReadStrictWhole(text, 0, UINT64_MAX, {.Blanks = blanks});
    Require(strictWhole.has_value() == wholeRead && (!wholeRead || *strictWhole == whole),
            "ReadStrictWhole reads what from_chars reads whole");

    double decimal = 0.0;
    const auto d = std::from_chars(number.data(), end, decimal);
    const bool decimalRead = d.ec == std::errc() && d.ptr == end && std::isfinite(decimal);
    const std::optional<double> strictDecimal = ReadStrictDecimal(text, {.Blanks = blanks});
    Require(strictDecimal.has_value() == decimalRead &&
                (!decimalRead || SameDouble(*strictDecimal, decimal)),
            "ReadStrictDecimal reads what from_chars reads whole and finite");
  }
}

void CheckOwnReading(std::string_view text) {
  const char* const end = text.data() + text.size();
  double own = 0.5;
  double library = 0.5;
  const auto o = OwnFromChars(text.data(), end, own);
  const auto l = std::from_chars(text.data(), end, library);
  Require(o.ec == l.ec && o.ptr == l.ptr &&
              BitCast<std::uint64_t>(own) == BitCast<std::uint64_t>(library),
          "OwnFromChars reads as std::from_chars");
}

void CheckOwnTexts(double value) {
  char own[400];
  char library[400];
  const auto same = [&](std::to_chars_result o, std::to_chars_result l) {
    return o.ec == l.ec && std::string_view(own, static_cast<std::size_t>(o.ptr - own)) ==
                               std::string_view(library, static_cast<std::size_t>(l.ptr - library));
  };
  Require(same(OwnToChars(own, own + 400, value), std::to_chars(library, library + 400, value)),
          "OwnToChars writes the shortest text as std::to_chars");
  for (const auto& [format, precision] :
       {std::pair{std::chars_format::general, 10}, std::pair{std::chars_format::general, 15},
        std::pair{std::chars_format::fixed, 6}, std::pair{std::chars_format::scientific, 17}}) {
    Require(same(OwnToChars(own, own + 400, value, format, precision),
                 std::to_chars(library, library + 400, value, format, precision)),
            "OwnToChars writes a precision as std::to_chars");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(AsText(data, size));
  CheckWholeNumber(text);
  CheckDecimalNumber(text);
  CheckStrictReaders(text);
  CheckOwnReading(text);
  if (size >= sizeof(double)) {
    double value = 0.0;
    std::memcpy(&value, data, sizeof value);
    CheckNumberTexts(value);
    CheckOwnTexts(value);
  }
  return 0;
}
