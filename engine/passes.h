// Inside the engine: the working memory of the passes, the constants of their exponential, and
// the table of kernels that each code path fills (kernels.h holds the one source of them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/network.h"

// Per-thread working memory of the passes, kept between calls so that learning an example
// allocates nothing: the outputs of every layer side by side (a layer reads the one before it
// as one contiguous run) and the errors being gathered for the layer below.
struct PassScratch {
  std::vector<double> outputs;
  std::vector<std::size_t> offsets;
  std::vector<double> errors;
  std::vector<double> lowerErrors;
  std::vector<double> deltas;
  // Per layer, whether the last forward pass found every neuron taking all the outputs of the
  // layer before; the learning step after it relies on that instead of checking again.
  std::vector<char> fullRows;
};

// A path's kernels, chosen once into a table. Forward and Backward take any network of at least
// one (Backward: two) layers with `s` sized for it; Backward follows the path's own Forward.
// The small kernels take only the window's default shape, 4-5-2 as Build makes it, with no
// scratch; they are null on a path without them. None of them throws, which spares a caller's
// cleanup a landing pad around each call (in WebAssembly, a detour through JavaScript).
struct PassKernels {
  void (*Forward)(TAVO_NETWORK& net, const double* input, std::int32_t inputCount,
                  PassScratch& s) noexcept;
  void (*Backward)(TAVO_NETWORK& net, const double* target, std::int32_t targetCount,
                   const LearningRule& rule, PassScratch& s) noexcept;
  void (*ComputeSmall)(TAVO_NETWORK& net, const double* input, std::int32_t inputCount) noexcept;
  void (*LearnSmall)(TAVO_NETWORK& net, const double* input, std::int32_t inputCount,
                     const double* target, std::int32_t targetCount,
                     const LearningRule& rule) noexcept;
};

// Plain code for any processor (kernels_baseline.cpp).
extern const PassKernels kBaselineKernels;
#if defined(TAVO_X86_KERNELS)
// Four neurons to an AVX2 register (kernels_avx2.cpp).
extern const PassKernels kAvx2Kernels;
// The AVX2 passes with 32 registers, the learning step eight weights to a register
// (kernels_avx512.cpp).
extern const PassKernels kAvx512Kernels;
// The 4-5-2 network's whole pass in AVX2 registers (kernel_4_5_2.cpp).
void ComputeSmallAvx2(TAVO_NETWORK& net, const double* input, std::int32_t inputCount) noexcept;
void LearnSmallAvx2(TAVO_NETWORK& net, const double* input, std::int32_t inputCount,
                    const double* target, std::int32_t targetCount,
                    const LearningRule& rule) noexcept;
#endif

// e^-y without a library call, in steps that a vector can take lane for lane: -y = (64k + j)
// ln2/64 + r with |r| <= ln2/128, e^-y = 2^k * 2^(j/64) * e^r, and e^r by its Taylor series to the
// fifth power (truncation below 1e-16 relative), summed in an order whose dependency chain is
// short, since a pass waits for every sigmoid. The steps work on -r, which spares the negation of
// y. A few units in the last place from the exact value (the sigmoid on it stays within 4.5 from
// -700 to 700); std::exp takes over beyond |y| = 708, where the result would leave the normal
// range, and for NaN.
inline constexpr double kExpScale = 64.0 / 0.6931471805599453;
inline constexpr double kExpRound = 6755399441055744.0;  // 1.5 * 2^52: adding it rounds
// ln2/64 in two parts; the first has 21 low zero bits, so kd * kExpStepHi is exact.
inline constexpr double kExpStepHi = 6.93147180369123816490e-01 / 64.0;
inline constexpr double kExpStepLo = 1.90821492927058770002e-10 / 64.0;
inline constexpr double kExpLimit = 708.0;
// 2^(j/64) for j = 0 to 63, correctly rounded; written out so that every processor and C
// library starts from the same bits.
// clang-format off
alignas(64) inline constexpr double kExpTable[64] = {
    0x1p+0, 0x1.02c9a3e778061p+0, 0x1.059b0d3158574p+0, 0x1.0874518759bc8p+0,
    0x1.0b5586cf9890fp+0, 0x1.0e3ec32d3d1a2p+0, 0x1.11301d0125b51p+0, 0x1.1429aaea92dep+0,
    0x1.172b83c7d517bp+0, 0x1.1a35beb6fcb75p+0, 0x1.1d4873168b9aap+0, 0x1.2063b88628cd6p+0,
    0x1.2387a6e756238p+0, 0x1.26b4565e27cddp+0, 0x1.29e9df51fdee1p+0, 0x1.2d285a6e4030bp+0,
    0x1.306fe0a31b715p+0, 0x1.33c08b26416ffp+0, 0x1.371a7373aa9cbp+0, 0x1.3a7db34e59ff7p+0,
    0x1.3dea64c123422p+0, 0x1.4160a21f72e2ap+0, 0x1.44e086061892dp+0, 0x1.486a2b5c13cdp+0,
    0x1.4bfdad5362a27p+0, 0x1.4f9b2769d2ca7p+0, 0x1.5342b569d4f82p+0, 0x1.56f4736b527dap+0,
    0x1.5ab07dd485429p+0, 0x1.5e76f15ad2148p+0, 0x1.6247eb03a5585p+0, 0x1.6623882552225p+0,
    0x1.6a09e667f3bcdp+0, 0x1.6dfb23c651a2fp+0, 0x1.71f75e8ec5f74p+0, 0x1.75feb564267c9p+0,
    0x1.7a11473eb0187p+0, 0x1.7e2f336cf4e62p+0, 0x1.82589994cce13p+0, 0x1.868d99b4492edp+0,
    0x1.8ace5422aa0dbp+0, 0x1.8f1ae99157736p+0, 0x1.93737b0cdc5e5p+0, 0x1.97d829fde4e5p+0,
    0x1.9c49182a3f09p+0, 0x1.a0c667b5de565p+0, 0x1.a5503b23e255dp+0, 0x1.a9e6b5579fdbfp+0,
    0x1.ae89f995ad3adp+0, 0x1.b33a2b84f15fbp+0, 0x1.b7f76f2fb5e47p+0, 0x1.bcc1e904bc1d2p+0,
    0x1.c199bdd85529cp+0, 0x1.c67f12e57d14bp+0, 0x1.cb720dcef9069p+0, 0x1.d072d4a07897cp+0,
    0x1.d5818dcfba487p+0, 0x1.da9e603db3285p+0, 0x1.dfc97337b9b5fp+0, 0x1.e502ee78b3ff6p+0,
    0x1.ea4afa2a490dap+0, 0x1.efa1bee615a27p+0, 0x1.f50765b6e454p+0, 0x1.fa7c1819e90d8p+0,
};
// clang-format on

// Up to this many weights a layer's rows and momentum terms stay in the second-level cache, so
// they can be walked column block by column block; larger layers are streamed row by row.
inline constexpr std::int64_t kColumnWalkWeights = 65536;
