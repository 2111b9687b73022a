#include "fields/number_chars.h"

#include <dragonbox/dragonbox.h>
#include <fast_float/fast_float.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// A double's exact value has at most 309 whole digits and 1074 fraction digits; a text here
// never keeps more than this many digits, and pads a longer precision with zeros.
constexpr int kMaxDigits = 1400;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// An unsigned integer of 32-bit words, least significant first: 1024 bits of a whole part, or a
// fraction of up to 1074 bits below a point after the last word.
struct BigNumber {
  static constexpr int kWords = 36;
  std::uint32_t words[kWords] = {};
  int size = 0;

  bool IsZero() const {
    return std::all_of(words, words + size, [](std::uint32_t w) { return w == 0; });
  }

  // Multiplies by `factor` within `size` words; returns what overflows them.
  std::uint32_t Multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (int i = 0; i < size; ++i) {
      const std::uint64_t product = std::uint64_t{words[i]} * factor + carry;
      words[i] = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    return static_cast<std::uint32_t>(carry);
  }

  // Divides by `divisor` and drops leading zero words; returns the remainder.
  std::uint32_t Divide(std::uint32_t divisor) {
    std::uint64_t remainder = 0;
    for (int i = size - 1; i >= 0; --i) {
      const std::uint64_t part = (remainder << 32) | words[i];
      words[i] = static_cast<std::uint32_t>(part / divisor);
      remainder = part % divisor;
    }
    while (size > 0 && words[size - 1] == 0) --size;
    return static_cast<std::uint32_t>(remainder);
  }

  // Adds `bits` shifted left by `shift` bits; the words must already cover the result.
  void AddShifted(std::uint64_t bits, int shift) {
    const int word = shift / 32;
    const int offset = shift % 32;
    const std::uint64_t low = bits << offset;
    const std::uint64_t high = offset == 0 ? 0 : bits >> (64 - offset);
    const std::uint32_t parts[4] = {
        static_cast<std::uint32_t>(low), static_cast<std::uint32_t>(low >> 32),
        static_cast<std::uint32_t>(high), static_cast<std::uint32_t>(high >> 32)};
    for (int i = 0; i < 4 && word + i < kWords; ++i) words[word + i] |= parts[i];
  }
};

// The exact decimal digits of a positive finite double, in order: the whole part's, then the
// fraction's, nine at a time.
class ExactDigits {
 public:
  explicit ExactDigits(double value) {
    const auto bits = BitCast<std::uint64_t>(value);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    int exponent = -1074;
    if (biased != 0) {
      mantissa |= std::uint64_t{1} << 52;
      exponent = biased - 1075;
    }
    // value = mantissa × 2^exponent.
    BigNumber whole;
    std::uint64_t fractionBits = 0;
    int fractionLength = 0;  // bits below the point
    if (exponent >= 0) {
      whole.size = (53 + exponent) / 32 + 1;
      whole.AddShifted(mantissa, exponent);
    } else {
      fractionLength = -exponent;
      const std::uint64_t wholePart = fractionLength >= 64 ? 0 : mantissa >> fractionLength;
      fractionBits =
          fractionLength >= 64 ? mantissa : mantissa & ((std::uint64_t{1} << fractionLength) - 1);
      whole.size = 2;
      whole.AddShifted(wholePart, 0);
    }
    // The whole part's digits, from nine-digit groups taken off its low end.
    std::uint32_t groups[40];
    int groupCount = 0;
    while (whole.size > 0 && !whole.IsZero()) groups[groupCount++] = whole.Divide(1000000000);
    for (int g = groupCount - 1; g >= 0; --g) {
      char group[9];
      WriteGroup(groups[g], group);
      int from = 0;
      if (g == groupCount - 1) {
        while (from < 8 && group[from] == '0') ++from;
      }
      for (int i = from; i < 9; ++i) whole_[wholeCount_++] = group[i];
    }
    // The fraction as words with the point above the last one: each multiplication by 10^9
    // then carries the next nine digits out.
    if (fractionLength > 0) {
      fraction_.size = (fractionLength + 31) / 32;
      fraction_.AddShifted(fractionBits, 32 * fraction_.size - fractionLength);
    }
  }

  // Digits of the whole part, none for a value below 1.
  int WholeCount() const { return wholeCount_; }
  char Whole(int i) const { return whole_[i]; }
  // True when a whole digit from `i` on is not zero.
  bool WholeLeftFrom(int i) const {
    return std::any_of(whole_ + i, whole_ + wholeCount_, [](char c) { return c != '0'; });
  }

  // The next digit of the fraction; zeros once it has ended.
  char NextFraction() {
    if (groupAt_ == 9) {
      WriteGroup(fraction_.Multiply(1000000000), group_);
      groupAt_ = 0;
    }
    return group_[groupAt_++];
  }
  // True when a fraction digit after those taken is not zero.
  bool FractionLeft() const {
    return std::any_of(group_ + groupAt_, group_ + 9, [](char c) { return c != '0'; }) ||
           !fraction_.IsZero();
  }

 private:
  static void WriteGroup(std::uint32_t value, char* out) {
    for (int i = 8; i >= 0; --i) {
      out[i] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
  }

  char whole_[320];
  int wholeCount_ = 0;
  BigNumber fraction_;
  char group_[9] = {};
  int groupAt_ = 9;
};

// Decimal digits d0 d1 d2 ... of a value d0.d1d2... × 10^exponent.
struct Digits {
  char text[kMaxDigits + 2];
  int count = 0;
  int exponent = 0;
};

// Rounds `digits` to its first `keep` digits, half to even on the exact value: `next` is the
// digit after them and `sticky` whether any non-zero digit follows that one.
void RoundDigits(Digits& digits, int keep, char next, bool sticky) {
  digits.count = keep;
  const bool odd = keep > 0 && (digits.text[keep - 1] - '0') % 2 != 0;
  if (next < '5' || (next == '5' && !sticky && !odd)) return;
  int i = keep - 1;
  while (i >= 0 && digits.text[i] == '9') digits.text[i--] = '0';
  if (i >= 0) {
    ++digits.text[i];
    return;
  }
  // 9...9 became 10...0: one more digit in front.
  std::memmove(digits.text + 1, digits.text, static_cast<std::size_t>(keep));
  digits.text[0] = '1';
  ++digits.count;
  ++digits.exponent;
}

// `value` (positive, finite) rounded to `wanted` significant digits (at most kMaxDigits).
Digits SignificantDigits(double value, int wanted) {
  ExactDigits exact(value);
  Digits digits;
  char next = '0';
  bool sticky = false;
  int taken = 0;
  const auto take = [&](char c) {
    if (taken < wanted) {
      digits.text[taken] = c;
    } else if (taken == wanted) {
      next = c;
    }
    ++taken;
  };
  const int whole = exact.WholeCount();
  if (whole > 0) {
    digits.exponent = whole - 1;
    const int fromWhole = std::min(whole, wanted + 1);
    for (int i = 0; i < fromWhole; ++i) take(exact.Whole(i));
    sticky = exact.WholeLeftFrom(fromWhole);
  } else {
    digits.exponent = -1;
    char c = exact.NextFraction();
    for (; c == '0'; c = exact.NextFraction()) --digits.exponent;
    take(c);
  }
  while (taken <= wanted) take(exact.NextFraction());
  sticky = sticky || exact.FractionLeft();
  RoundDigits(digits, wanted, next, sticky);
  digits.count = wanted;  // a carry into a new first digit leaves a zero at the end
  return digits;
}

// `value` (positive, finite) rounded to `decimals` places after the point (at most kMaxDigits
// digits kept; places beyond the fraction's end are zeros anyway). Starts with the units digit,
// "0" below 1.
Digits FixedDigits(double value, int decimals) {
  ExactDigits exact(value);
  Digits digits;
  int count = 0;
  if (exact.WholeCount() == 0) {
    digits.text[count++] = '0';
  } else {
    for (int i = 0; i < exact.WholeCount(); ++i) digits.text[count++] = exact.Whole(i);
  }
  digits.exponent = count - 1;
  const int produced = std::min(decimals, kMaxDigits - count);
  for (int i = 0; i < produced; ++i) digits.text[count++] = exact.NextFraction();
  const char next = produced == decimals ? exact.NextFraction() : '0';
  RoundDigits(digits, count, next, exact.FractionLeft());
  return digits;
}

// Writes into [first, last) one piece after another; remembers when something did not fit.
class Writer {
 public:
  Writer(char* first, char* last) : at_(first), last_(last) {}
  void Put(char c) {
    if (at_ == last_) {
      full_ = true;
    } else {
      *at_++ = c;
    }
  }
  void Put(const char* text, int count) {
    for (int i = 0; i < count; ++i) Put(text[i]);
  }
  void Zeros(int count) {
    for (int i = 0; i < count; ++i) Put('0');
  }
  std::to_chars_result Result() const {
    if (full_) return {last_, std::errc::value_too_large};
    return {at_, std::errc()};
  }

 private:
  char* at_;
  char* last_;
  bool full_ = false;
};

void PutExponent(Writer& out, int exponent) {
  out.Put('e');
  out.Put(exponent < 0 ? '-' : '+');
  const int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude >= 100) out.Put(static_cast<char>('0' + magnitude / 100));
  out.Put(static_cast<char>('0' + magnitude / 10 % 10));
  out.Put(static_cast<char>('0' + magnitude % 10));
}

// d.ddd followed by `zeros` more zeros after the point, then the exponent: "%.*e".
void PutScientific(Writer& out, const Digits& d, int zeros) {
  out.Put(d.text[0]);
  if (d.count > 1 || zeros > 0) out.Put('.');
  out.Put(d.text + 1, d.count - 1);
  out.Zeros(zeros);
  PutExponent(out, d.exponent);
}

// The digits with the point after the digit of 10^0, zeros filled in up to it and after it
// up to `decimals` places: "%.*f" of digits that reach no further than those places.
void PutFixed(Writer& out, const Digits& d, int decimals) {
  if (d.exponent < 0) {
    out.Put('0');
  } else {
    const int whole = d.exponent + 1;
    const int fromDigits = std::min(whole, d.count);
    out.Put(d.text, fromDigits);
    out.Zeros(whole - fromDigits);
  }
  if (decimals <= 0) return;
  out.Put('.');
  int written = 0;
  for (int place = -1; place >= -decimals; --place, ++written) {
    // Digit i stands at place exponent - i.
    const int i = d.exponent - place;
    if (i >= d.count) break;
    out.Put(i >= 0 ? d.text[i] : '0');
  }
  out.Zeros(decimals - written);
}

// Digits without the zeros at their end (at least one digit stays).
Digits WithoutTrailingZeros(Digits d) {
  while (d.count > 1 && d.text[d.count - 1] == '0') --d.count;
  return d;
}

bool PutSpecial(Writer& out, double value) {
  if (std::signbit(value)) out.Put('-');
  if (std::isnan(value)) {
    out.Put("nan", 3);
    return true;
  }
  if (std::isinf(value)) {
    out.Put("inf", 3);
    return true;
  }
  return false;
}

// The shortest digits that read back as `magnitude` (positive, finite), the closest to it of
// those, ties to even, by Dragonbox.
Digits ShortestDigits(double magnitude) {
  const auto shortest = jkj::dragonbox::to_decimal(magnitude, jkj::dragonbox::policy::sign::ignore,
                                                   jkj::dragonbox::policy::trailing_zero::remove);
  std::uint64_t significand = shortest.significand;
  Digits d;
  char reversed[20];
  int n = 0;
  do {
    reversed[n++] = static_cast<char>('0' + significand % 10);
    significand /= 10;
  } while (significand != 0);
  for (int i = 0; i < n; ++i) d.text[i] = reversed[n - 1 - i];
  d.count = n;
  d.exponent = shortest.exponent + n - 1;
  return d;
}

int ExponentLength(int exponent) {
  const int magnitude = exponent < 0 ? -exponent : exponent;
  return magnitude >= 100 ? 5 : 4;  // 'e', the sign, two or three digits
}

// Whether [first, last) has a non-zero digit before its exponent part.
bool NonZeroSignificand(const char* first, const char* last) {
  for (; first != last && *first != 'e' && *first != 'E'; ++first) {
    if (*first >= '1' && *first <= '9') return true;
  }
  return false;
}

}  // namespace

std::to_chars_result OwnToChars(char* first, char* last, double value) {
  Writer out(first, last);
  if (PutSpecial(out, value)) return out.Result();
  if (value == 0.0) {
    out.Put('0');
    return out.Result();
  }
  const double magnitude = std::fabs(value);
  const Digits d = ShortestDigits(magnitude);
  const int exponentOfLast = d.exponent - (d.count - 1);
  const int scientificLength = d.count + (d.count > 1 ? 1 : 0) + ExponentLength(d.exponent);
  int fixedLength = 0;
  if (exponentOfLast >= 0) {
    fixedLength = d.count + exponentOfLast;
  } else if (d.exponent >= 0) {
    fixedLength = d.count + 1;
  } else {
    fixedLength = d.count + 1 - d.exponent;
  }
  if (scientificLength < fixedLength) {
    PutScientific(out, d, 0);
  } else if (exponentOfLast > 0) {
    // A whole number shown in full: its exact digits, not the shortest ones padded with zeros.
    PutFixed(out, FixedDigits(magnitude, 0), 0);
  } else {
    PutFixed(out, d, -exponentOfLast);
  }
  return out.Result();
}

std::to_chars_result OwnToChars(char* first, char* last, double value, std::chars_format format,
                                int precision) {
  if (format != std::chars_format::fixed && format != std::chars_format::scientific &&
      format != std::chars_format::general) {
    return {first, std::errc::invalid_argument};
  }
  Writer out(first, last);
  if (PutSpecial(out, value)) return out.Result();
  if (precision < 0) precision = 6;
  const double magnitude = std::fabs(value);
  const bool zero = magnitude == 0.0;
  if (format == std::chars_format::fixed) {
    PutFixed(out, zero ? Digits{{'0'}, 1, 0} : FixedDigits(magnitude, precision), precision);
    return out.Result();
  }
  const int wanted =
      format == std::chars_format::scientific ? precision + 1 : std::max(precision, 1);
  const int kept = std::min(wanted, kMaxDigits);
  Digits d{{'0'}, 1, 0};
  if (!zero) {
    // Below 16 significant digits, a normal double's shortest text is also its correctly
    // rounded one whenever it has no more digits than wanted: the double's half-gap is less
    // than half a unit of the last wanted digit, so no other text of that many digits is closer.
    const bool normal = magnitude >= std::numeric_limits<double>::min();
    if (normal && kept <= 15) d = ShortestDigits(magnitude);
    if (!normal || kept > 15 || d.count > kept) d = SignificantDigits(magnitude, kept);
  }
  if (format == std::chars_format::scientific) {
    PutScientific(out, d, wanted - d.count);
    return out.Result();
  }
  // General: fixed when the exponent X of the rounded value has -4 <= X < precision, then
  // without zeros at the end of the fraction.
  const Digits trimmed = WithoutTrailingZeros(d);
  if (d.exponent >= -4 && d.exponent < wanted) {
    PutFixed(out, trimmed, std::max(trimmed.count - 1 - trimmed.exponent, 0));
  } else {
    PutScientific(out, trimmed, 0);
  }
  return out.Result();
}

std::from_chars_result OwnFromChars(const char* first, const char* last, double& value,
                                    std::chars_format format) {
  fast_float::chars_format allowed{};
  if ((format & std::chars_format::fixed) == std::chars_format::fixed) {
    allowed = fast_float::chars_format(allowed | fast_float::chars_format::fixed);
  }
  if ((format & std::chars_format::scientific) == std::chars_format::scientific) {
    allowed = fast_float::chars_format(allowed | fast_float::chars_format::scientific);
  }
  if (allowed == fast_float::chars_format{} || first == last) {
    return {first, std::errc::invalid_argument};
  }
  double parsed = 0.0;
  const fast_float::from_chars_result result = fast_float::from_chars(first, last, parsed, allowed);
  if (result.ec != std::errc()) return {first, result.ec};
  const char* number = first + (*first == '-' ? 1 : 0);
  const bool decimal = IsDigit(*number) || *number == '.';
  // fast_float gives infinity and zero where the standard asks for an error and no value.
  if (decimal &&
      (std::isinf(parsed) || (parsed == 0.0 && NonZeroSignificand(number, result.ptr)))) {
    return {result.ptr, std::errc::result_out_of_range};
  }
  value = parsed;
  return {result.ptr, std::errc()};
}
