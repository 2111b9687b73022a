// Floating-point to_chars and from_chars, and bit_cast, for every C++20 standard library.
//
// Where the library has them (libstdc++), ToChars, FromChars and BitCast are the library's own.
// Where it lacks them (the libc++ of emscripten has neither floating-point conversion nor
// std::bit_cast), our own stand in: OwnToChars and OwnFromChars give exactly libstdc++'s
// texts, values, error codes and end pointers, and BitCast is the compiler's builtin. The own
// conversions are built on every library, so that their tests compare them with the real ones.
#pragma once

#include <bit>
#include <charconv>
#include <system_error>
#include <type_traits>
#include <version>

// 1 where the standard library converts floating-point numbers itself, 0 where ours stand in.
#if defined(__cpp_lib_to_chars)
#define TAVO_LIBRARY_NUMBER_CHARS 1
#else
#define TAVO_LIBRARY_NUMBER_CHARS 0
#endif

// The shortest text that reads back as `value`, fixed or scientific notation, whichever is
// shorter (fixed on a tie), as std::to_chars(first, last, value) writes it: "1e+05", "123456",
// "-0", "inf", "-nan". A fixed text of a whole number beyond 2^53 shows the number exactly.
// Returns {last, errc::value_too_large} when the text does not fit in [first, last).
std::to_chars_result OwnToChars(char* first, char* last, double value);

// `value` as printf writes it in the "C" locale with "%.*f" (format fixed), "%.*e" (scientific)
// or "%.*g" (general) and `precision`, correctly rounded from the exact binary value, half to
// even; a negative precision counts as 6. Hex is not supported and gives errc::invalid_argument.
// Returns {last, errc::value_too_large} when the text does not fit in [first, last).
std::to_chars_result OwnToChars(char* first, char* last, double value, std::chars_format format,
                                int precision);

// Reads a number at the start of [first, last) as libstdc++'s std::from_chars does: an optional
// '-' (never '+'), digits with at most one '.', an exponent as `format` allows (general: optional,
// scientific: required, fixed: none), or "inf", "infinity", "nan" and "nan(chars)" in any case;
// no blanks before it, no hex. Rounds correctly, half to even. A number that rounds to infinity,
// or to zero from non-zero digits, gives errc::result_out_of_range and leaves `value` as it was;
// no number gives errc::invalid_argument with `first` and `value` as it was.
std::from_chars_result OwnFromChars(const char* first, const char* last, double& value,
                                    std::chars_format format = std::chars_format::general);

// std::to_chars(first, last, value): the shortest text that reads back as `value`.
inline std::to_chars_result ToChars(char* first, char* last, double value) {
#if TAVO_LIBRARY_NUMBER_CHARS
  return std::to_chars(first, last, value);
#else
  return OwnToChars(first, last, value);
#endif
}

// std::to_chars(first, last, value, format, precision): printf's "%.*f", "%.*e" or "%.*g".
inline std::to_chars_result ToChars(char* first, char* last, double value, std::chars_format format,
                                    int precision) {
#if TAVO_LIBRARY_NUMBER_CHARS
  return std::to_chars(first, last, value, format, precision);
#else
  return OwnToChars(first, last, value, format, precision);
#endif
}

// std::from_chars(first, last, value, format) for a double.
inline std::from_chars_result FromChars(const char* first, const char* last, double& value,
                                        std::chars_format format = std::chars_format::general) {
#if TAVO_LIBRARY_NUMBER_CHARS
  return std::from_chars(first, last, value, format);
#else
  return OwnFromChars(first, last, value, format);
#endif
}

// std::bit_cast: the bits of `from` as a `To` of the same size.
template <class To, class From>
requires(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> &&
         std::is_trivially_copyable_v<From>) constexpr To BitCast(const From& from) noexcept {
#if defined(__cpp_lib_bit_cast)
  return std::bit_cast<To>(from);
#else
  return __builtin_bit_cast(To, from);
#endif
}
