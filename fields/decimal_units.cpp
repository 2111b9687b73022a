#include "fields/decimal_units.h"

#include <cmath>

#include "fields/number_chars.h"

namespace {

// A finite double as mantissa * 2^exponent, the mantissa below 2^53.
struct BinaryParts {
  std::uint64_t mantissa;
  int exponent;
};

BinaryParts PartsOf(double value) {
  const auto bits = BitCast<std::uint64_t>(value);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0) return {mantissa, -1074};
  return {mantissa | (std::uint64_t{1} << 52), biased - 1075};
}

// Powers of ten from 10^9 to 10^14, below 2^47.
constexpr std::uint64_t kPowers[] = {1000000000ull,    10000000000ull,    100000000000ull,
                                     1000000000000ull, 10000000000000ull, 100000000000000ull};

// An unsigned 128-bit number as two 64-bit halves.
struct Halves {
  std::uint64_t high;
  std::uint64_t low;
};

// a * b in full, from four products of 32-bit pieces.
Halves Multiply(std::uint64_t a, std::uint64_t b) {
  constexpr std::uint64_t kLow32 = 0xFFFFFFFFu;
  const std::uint64_t p00 = (a & kLow32) * (b & kLow32);
  const std::uint64_t p01 = (a & kLow32) * (b >> 32);
  const std::uint64_t p10 = (a >> 32) * (b & kLow32);
  const std::uint64_t p11 = (a >> 32) * (b >> 32);
  const std::uint64_t middle = (p00 >> 32) + (p01 & kLow32) + (p10 & kLow32);
  return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & kLow32)};
}

// n / 2^shift rounded down, for shift from 1 to 127 and a quotient below 2^64.
std::uint64_t ShiftDown(const Halves& n, int shift) {
  return shift < 64 ? (n.low >> shift) | (n.high << (64 - shift)) : n.high >> (shift - 64);
}

// Whether `quotient`, n / 2^shift rounded down, goes up by one when rounded half to even: the
// remainder is more than half, or just half and the quotient odd.
bool RoundsUp(const Halves& n, int shift, std::uint64_t quotient) {
  const int r = shift - 1;  // the bit worth half a unit of the quotient
  bool half = false;
  bool below = false;
  if (r < 64) {
    half = ((n.low >> r) & 1) != 0;
    below = (n.low & ((std::uint64_t{1} << r) - 1)) != 0;
  } else {
    half = ((n.high >> (r - 64)) & 1) != 0;
    below = n.low != 0 || (n.high & ((std::uint64_t{1} << (r - 64)) - 1)) != 0;
  }
  return half && (below || (quotient & 1) != 0);
}

}  // namespace

bool FixedUnitsOnHalves(double value, std::uint64_t& units) {
  if (!(std::fabs(value) < 1e12)) return false;
  // Below 10^12 < 2^52 the exponent is negative: value = mantissa / 2^shift. mantissa * 10^6 <
  // 2^73, so from a shift of 74 on it is less than half a unit; the quotient is below 10^18.
  const BinaryParts p = PartsOf(value);
  const int shift = -p.exponent;
  if (shift >= 128) {
    units = 0;
    return true;
  }
  const Halves scaled = Multiply(p.mantissa, 1000000u);
  const std::uint64_t whole = ShiftDown(scaled, shift);
  units = whole + (RoundsUp(scaled, shift, whole) ? 1 : 0);
  return true;
}

bool TenDigitsOnHalves(double x, std::uint64_t& digits, int& power) {
  if (!(x >= 1e-5 && x <= 1.0)) return false;
  const BinaryParts p = PartsOf(x);
  const int shift = -p.exponent;  // from 52 to 69
  for (int k = 0; k < 6; ++k) {
    // mantissa < 2^53 and 10^14 < 2^47: the product fits in 128 bits, the quotient in 48.
    const Halves scaled = Multiply(p.mantissa, kPowers[k]);
    const std::uint64_t whole = ShiftDown(scaled, shift);
    if (whole < 1000000000u) continue;
    digits = whole + (RoundsUp(scaled, shift, whole) ? 1 : 0);
    power = 9 + k;
    return true;
  }
  return false;
}

#if defined(__SIZEOF_INT128__)

namespace {

__extension__ typedef unsigned __int128 Uint128;

}  // namespace

bool FixedUnitsOnInt128(double value, std::uint64_t& units) {
  if (!(std::fabs(value) < 1e12)) return false;
  const BinaryParts p = PartsOf(value);
  const Uint128 scaled = static_cast<Uint128>(p.mantissa) * 1000000u;
  units = 0;
  if (p.exponent >= 0) {
    units = static_cast<std::uint64_t>(scaled << p.exponent);
  } else if (p.exponent > -128) {
    const int shift = -p.exponent;
    const Uint128 quotient = scaled >> shift;
    const Uint128 remainder = scaled - (quotient << shift);
    const Uint128 half = static_cast<Uint128>(1) << (shift - 1);
    units = static_cast<std::uint64_t>(quotient);
    if (remainder > half || (remainder == half && (units & 1) != 0)) ++units;
  }
  return true;
}

bool TenDigitsOnInt128(double x, std::uint64_t& digits, int& power) {
  if (!(x >= 1e-5 && x <= 1.0)) return false;
  const BinaryParts p = PartsOf(x);
  const int shift = -p.exponent;
  for (int k = 0; k < 6; ++k) {
    const Uint128 scaled = static_cast<Uint128>(p.mantissa) * kPowers[k];
    const Uint128 whole = scaled >> shift;
    if (whole < 1000000000u) continue;
    const Uint128 remainder = scaled - (whole << shift);
    const Uint128 half = static_cast<Uint128>(1) << (shift - 1);
    digits = static_cast<std::uint64_t>(whole);
    if (remainder > half || (remainder == half && (digits & 1) != 0)) ++digits;
    power = 9 + k;
    return true;
  }
  return false;
}

#endif

// One multiplication instruction on 64-bit processors; WebAssembly has none of 128 bits.
#if defined(__SIZEOF_INT128__) && !defined(__wasm__)

bool FixedUnits(double value, std::uint64_t& units) { return FixedUnitsOnInt128(value, units); }
bool TenDigits(double x, std::uint64_t& digits, int& power) {
  return TenDigitsOnInt128(x, digits, power);
}

#else

bool FixedUnits(double value, std::uint64_t& units) { return FixedUnitsOnHalves(value, units); }
bool TenDigits(double x, std::uint64_t& digits, int& power) {
  return TenDigitsOnHalves(x, digits, power);
}

#endif
