// The project's one splitmix64: its finaliser, and the generator of starting weights built on it.
#pragma once

#include <cstdint>

// splitmix64's step: the state advances by it before each draw.
inline constexpr std::uint64_t kSplitMixStep = 0x9E3779B97F4A7C15ull;

// splitmix64's finaliser: mixes the bits of `z` so that inputs a step apart give unrelated
// outputs; a bijection on 64 bits.
constexpr std::uint64_t MixBits(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// A stream of starting weights (splitmix64): small, fast, and good enough for weights, which
// need no more. Its whole state is one number, so a run can keep its place and go on from it.
class WeightStream {
 public:
  // Starts at `state`: the same state gives the same draws. A stream no one has set starts at
  // the step itself, as every thread's default stream does.
  constexpr explicit WeightStream(std::uint64_t state = kSplitMixStep) : state_(state) {}

  // The whole state now; a stream set to it later draws what this one draws next.
  constexpr std::uint64_t State() const { return state_; }
  constexpr void SetState(std::uint64_t state) { state_ = state; }

  // The next 64 random bits.
  constexpr std::uint64_t Next() { return MixBits(state_ += kSplitMixStep); }

  // Uniform in [0, bound) for a bound above 0, without modulo bias (Lemire's multiply and
  // reject): one draw, rarely more.
  constexpr std::uint32_t Below(std::uint32_t bound) {
    std::uint64_t m = (Next() >> 32) * bound;
    auto low = static_cast<std::uint32_t>(m);
    if (low < bound) {
      const std::uint32_t threshold = (0u - bound) % bound;
      while (low < threshold) {
        m = (Next() >> 32) * bound;
        low = static_cast<std::uint32_t>(m);
      }
    }
    return static_cast<std::uint32_t>(m >> 32);
  }

  // One starting weight: the sign, then a non-zero multiple of 0.001 up to 0.999, each from
  // Below.
  constexpr double NextWeight() {
    const double sign = Below(2) == 0 ? 1.0 : -1.0;
    const double m = static_cast<double>(1 + Below(999));
    return sign * m * 0.001;
  }

 private:
  std::uint64_t state_;
};
