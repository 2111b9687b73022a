// A double scaled to whole decimal units exactly, as printf rounds it, from its binary value: the
// arithmetic behind FixedTextValue and RealTextValue (fields/number_text.h). Each comes in two
// forms that give the same results: on unsigned __int128 where the compiler has it, and on two
// 64-bit halves, which WebAssembly runs in its own instructions where its 128-bit arithmetic
// takes library calls. The plain names are the form in use.
#pragma once

#include <cstdint>

// The magnitude of `value` times 10^6 rounded half to even into `units`, for |value| < 10^12;
// returns false, leaving `units` as it was, for larger magnitudes, the infinities and NaN.
bool FixedUnits(double value, std::uint64_t& units);
// `x` in [1e-5, 1] rounded half to even to ten significant digits, as `digits` times
// 10^-`power` (power from 9 to 14); returns false, leaving both as they were, outside that range.
bool TenDigits(double x, std::uint64_t& digits, int& power);

// The two forms of each, for the tests that hold them to each other.
bool FixedUnitsOnHalves(double value, std::uint64_t& units);
bool TenDigitsOnHalves(double x, std::uint64_t& digits, int& power);
#if defined(__SIZEOF_INT128__)
bool FixedUnitsOnInt128(double value, std::uint64_t& units);
bool TenDigitsOnInt128(double x, std::uint64_t& digits, int& power);
#endif
