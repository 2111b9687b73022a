#include "fields/decimal_units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "fields/number_chars.h"

namespace {

using UnitsForm = bool (*)(double, std::uint64_t&);
using DigitsForm = bool (*)(double, std::uint64_t&, int&);

struct Form {
  const char* name;
  UnitsForm units;
  DigitsForm digits;
};

const Form kForms[] = {
    {"in use", &FixedUnits, &TenDigits},
    {"halves", &FixedUnitsOnHalves, &TenDigitsOnHalves},
#if defined(__SIZEOF_INT128__)
    {"int128", &FixedUnitsOnInt128, &TenDigitsOnInt128},
#endif
};

constexpr std::uint64_t kNone = ~std::uint64_t{0};

// Expected units worked out with exact rational arithmetic: |x| * 10^6 rounded half to even.
struct UnitsCase {
  double x;
  std::uint64_t units;  // kNone: refused
};
const UnitsCase kUnits[] = {
    {0.0, 0},
    {-0.0, 0},
    {0.5, 500000},
    {-0.75, 750000},
    // Six-decimal ties are the odd multiples of 2^-7: half to even, down then up.
    {0x1p-7, 7812},                // 0.0078125
    {0x1.8p-6, 23438},             // 0.0234375
    {0x1.4p-5, 39062},             // 0.0390625
    {-0x1.cp-5, 54688},            // -0.0546875
    {0x1.fffffffffffffp-8, 7812},  // one step below a tie
    {0x1.0000000000001p-7, 7813},  // one step above
    {5e-7, 0},                     // 4.99999999999999977e-7
    {0x1.0c6f7a0b5ed8ep-21, 1},    // the next double, 5.000000000000001e-7
    {0x1p-12, 244},                // a shift of 64
    {0x1p-13, 122},                // of 65: the rounding bit in the high half
    {0.0001999, 200},
    {0.00015, 150},
    {1e-7, 0},
    {5.1e-7, 1},
    {0x0.0000000000001p-1022, 0},  // the smallest subnormal
    {0x1p-1022, 0},                // the smallest normal
    {0x1p39, 549755813888000000},
    // Around 2^53 units, where FixedTextValue leaves the exact division for the text.
    {0x1.0c6f7a0b5ed8cp+33, 9007199254740990},
    {0x1.0c6f7a0b5ed8dp+33, 9007199254740992},
    {0x1.0c6f7a0b5ed8ep+33, 9007199254740993},
    {0x1.d1a94a1ffffffp+39, 999999999999999878},  // the largest double below 10^12
    {1e12, kNone},
    {-1e12, kNone},
    {1e300, kNone},
    {std::numeric_limits<double>::infinity(), kNone},
    {std::numeric_limits<double>::quiet_NaN(), kNone},
};

// Expected ten-digit values, worked out the same way: digits * 10^-power.
struct DigitsCase {
  double x;
  std::uint64_t digits;  // kNone: refused
  int power;
};
const DigitsCase kDigits[] = {
    {1.0, 1000000000, 9},
    {0.5, 5000000000, 10},
    {1.0 / 3.0, 3333333333, 10},
    {2.0 / 3.0, 6666666667, 10},
    {0.1, 1000000000, 10},
    {0x1.9ap-4, 1000976562, 10},       // 0.10009765625, a tie rounded down to even
    {0x1.9ep-4, 1010742188, 10},       // 0.10107421875, a tie rounded up to even
    {0.99999999996, 10000000000, 10},  // rounds up into the next decade
    {1e-5, 1000000000, 14},
    {0x1p-16, 1525878906, 14},
    {0x1.4f8b588e368f0p-17, kNone, 0},  // the double below 1e-5
    {0x1.0000000000001p+0, kNone, 0},   // the double above 1
    {0.0, kNone, 0},
    {std::numeric_limits<double>::quiet_NaN(), kNone, 0},
};

TEST(DecimalUnits, WorkedValues) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    for (const UnitsCase& c : kUnits) {
      SCOPED_TRACE(c.x);
      std::uint64_t units = 7;
      EXPECT_EQ(form.units(c.x, units), c.units != kNone);
      EXPECT_EQ(units, c.units != kNone ? c.units : 7);
    }
    for (const DigitsCase& c : kDigits) {
      SCOPED_TRACE(c.x);
      std::uint64_t digits = 7;
      int power = 7;
      EXPECT_EQ(form.digits(c.x, digits, power), c.digits != kNone);
      EXPECT_EQ(digits, c.digits != kNone ? c.digits : 7);
      EXPECT_EQ(power, c.digits != kNone ? c.power : 7);
    }
  }
}

#if defined(__SIZEOF_INT128__)

// A double of sign, exponent and mantissa drawn at random, the biased exponent in [low, high].
double RandomDouble(std::mt19937_64& rng, int low, int high) {
  const std::uint64_t bits = rng();
  const auto exponent =
      static_cast<std::uint64_t>(std::uniform_int_distribution<int>(low, high)(rng));
  return BitCast<double>((bits & 0x800FFFFFFFFFFFFFull) | (exponent << 52));
}

// The two forms side by side over tens of millions of values: every exponent of the exact
// range (subnormals included), ties of the last digit and the values next to them, and the
// inputs that learning and play give.
TEST(DecimalUnits, HalvesMatchInt128) {
  std::mt19937_64 rng(20261217);
  std::uniform_int_distribution<int> position(0, 608);
  std::uniform_int_distribution<int> step(-3, 3);
  const auto sameUnits = [](double x) {
    std::uint64_t halves = 0;
    std::uint64_t wide = 0;
    const bool a = FixedUnitsOnHalves(x, halves);
    const bool b = FixedUnitsOnInt128(x, wide);
    return a == b && halves == wide;
  };
  const auto sameDigits = [](double x) {
    std::uint64_t halves = 0;
    std::uint64_t wide = 0;
    int halvesPower = 0;
    int widePower = 0;
    const bool a = TenDigitsOnHalves(x, halves, halvesPower);
    const bool b = TenDigitsOnInt128(x, wide, widePower);
    return a == b && halves == wide && halvesPower == widePower;
  };
  const auto nudged = [&](double x) {
    return BitCast<double>(BitCast<std::uint64_t>(x) + static_cast<std::uint64_t>(step(rng)));
  };
  constexpr int kRounds = 1 << 22;
  for (int i = 0; i < kRounds; ++i) {
    // Up to 10^12 (biased exponent 1063), the subnormals and the far side of the range too.
    const double wide = RandomDouble(rng, 0, 1066);
    const double tie = std::ldexp(static_cast<double>(2 * (rng() % 100000000) + 1), -7);
    const double input = (position(rng) - position(rng)) / 609.0 * 0.5 + 0.5;
    const double mapped = position(rng) / 609.0;
    for (const double x : {wide, nudged(tie), input, mapped}) {
      if (!sameUnits(x)) {
        ADD_FAILURE() << "FixedUnits " << std::hexfloat << x;
        return;
      }
    }
    // [1e-5, 1] and just outside it.
    const double unit = RandomDouble(rng, 1006, 1023);
    for (const double x : {unit, nudged(unit), nudged(1.0), nudged(1e-5)}) {
      if (!sameDigits(x)) {
        ADD_FAILURE() << "TenDigits " << std::hexfloat << x;
        return;
      }
    }
  }
  // Every tie of the tenth digit, odd / 2^(power + 1) within the power's decade, and the doubles
  // three steps either side of it.
  for (int power = 10; power <= 14; ++power) {
    const double scale = std::ldexp(1.0, power + 1);
    const auto first = static_cast<std::int64_t>(std::pow(10.0, 9 - power) * scale);
    const auto last = static_cast<std::int64_t>(std::pow(10.0, 10 - power) * scale);
    for (std::int64_t odd = first | 1; odd <= last; odd += 2) {
      const auto bits = BitCast<std::uint64_t>(static_cast<double>(odd) / scale);
      for (std::uint64_t b = bits - 3; b <= bits + 3; ++b) {
        if (!sameDigits(BitCast<double>(b))) {
          ADD_FAILURE() << "TenDigits " << std::hexfloat << BitCast<double>(b);
          return;
        }
      }
    }
  }
}

#endif

}  // namespace
