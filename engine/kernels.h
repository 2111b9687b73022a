// The passes, written once against a small vector type V (lanes, load, store, add, multiply and
// the few steps of the exponential) and compiled once per instruction set: each kernels_*.cpp
// includes this file under its own compiler flags and fills a PassKernels table from it.
//
// Everything here has internal linkage, so that no file's code, compiled for one instruction
// set, is ever linked in for another's. Every sum keeps the order the learning rule states and
// lanes only ever hold different neurons or different weights of an element-wise step, so all
// instantiations give the same bits.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/network.h"
#include "engine/passes.h"
#include "fields/number_chars.h"

namespace {

// One double at a time: the baseline, and the tails of the vector code.
struct ScalarVec {
  static constexpr int kLanes = 1;
  using D = double;
  static D Zero() { return 0.0; }
  static D Set1(double v) { return v; }
  static D Broadcast(const double* p) { return *p; }
  static D Load(const double* p) { return *p; }
  static void Store(double* p, D v) { *p = v; }
  static D Add(D a, D b) { return a + b; }
  static D Sub(D a, D b) { return a - b; }
  static D Mul(D a, D b) { return a * b; }
  static D Div(D a, D b) { return a / b; }
  template <class Lane>
  static D Make(Lane lane) {
    return lane(0);
  }
  // The one column of one row: rows[0][k].
  static void LoadColumns(const double* const* rows, std::int32_t k, D* columns) {
    columns[0] = rows[0][k];
  }
  static bool AllWithin(D v, double limit) { return std::fabs(v) < limit; }
  // The integer nearest to `scaled`, given t = scaled + kExpRound.
  static D NearestInteger(D, D t) { return t - kExpRound; }
  // 2^(k/64) for k = bits(t) - bits(kExpRound), from the table and the exponent bits.
  static D TwoToThe(D t) {
    const auto k =
        static_cast<std::int64_t>(BitCast<std::uint64_t>(t) - BitCast<std::uint64_t>(kExpRound));
    return BitCast<double>(BitCast<std::uint64_t>(kExpTable[k & 63]) +
                           (static_cast<std::uint64_t>(k & ~std::int64_t{63}) << 46));
  }
};

#if defined(__AVX2__)
// Four doubles to a register.
struct Avx2Vec {
  static constexpr int kLanes = 4;
  using D = __m256d;
  // Column blocks of the learning step: four registers, then one.
  static constexpr int kWideBlock = 4;
  static constexpr int kMidBlock = 1;
  using Narrower = ScalarVec;
  static D Zero() { return _mm256_setzero_pd(); }
  static D Set1(double v) { return _mm256_set1_pd(v); }
  static D Broadcast(const double* p) { return _mm256_broadcast_sd(p); }
  static D Load(const double* p) { return _mm256_loadu_pd(p); }
  static void Store(double* p, D v) { _mm256_storeu_pd(p, v); }
  static D Add(D a, D b) { return _mm256_add_pd(a, b); }
  static D Sub(D a, D b) { return _mm256_sub_pd(a, b); }
  static D Mul(D a, D b) { return _mm256_mul_pd(a, b); }
  static D Div(D a, D b) { return _mm256_div_pd(a, b); }
  // From four values in registers: four stores read back as one vector would stall.
  template <class Lane>
  static D Make(Lane lane) {
    return _mm256_setr_pd(lane(0), lane(1), lane(2), lane(3));
  }
  // Lane i of column c is rows[i][k + c]: a block of four weights of four rows, transposed.
  static void LoadColumns(const double* const* rows, std::int32_t k, D* columns) {
    const D a0 = Load(rows[0] + k);
    const D a1 = Load(rows[1] + k);
    const D a2 = Load(rows[2] + k);
    const D a3 = Load(rows[3] + k);
    const D t0 = _mm256_unpacklo_pd(a0, a1);
    const D t1 = _mm256_unpackhi_pd(a0, a1);
    const D t2 = _mm256_unpacklo_pd(a2, a3);
    const D t3 = _mm256_unpackhi_pd(a2, a3);
    columns[0] = _mm256_permute2f128_pd(t0, t2, 0x20);
    columns[1] = _mm256_permute2f128_pd(t1, t3, 0x20);
    columns[2] = _mm256_permute2f128_pd(t0, t2, 0x31);
    columns[3] = _mm256_permute2f128_pd(t1, t3, 0x31);
  }
  static bool AllWithin(D v, double limit) {
    const D magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), v);
    return _mm256_movemask_pd(_mm256_cmp_pd(magnitude, _mm256_set1_pd(limit), _CMP_LT_OQ)) == 15;
  }
  // Rounding the product directly gives the same integer as adding and taking away kExpRound,
  // without waiting for the addition.
  static D NearestInteger(D scaled, D) {
    return _mm256_round_pd(scaled, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  }
  static D TwoToThe(D t) {
    const __m256i k = _mm256_sub_epi64(_mm256_castpd_si256(t),
                                       _mm256_set1_epi64x(BitCast<std::int64_t>(kExpRound)));
    const __m256i low = _mm256_set1_epi64x(63);
    alignas(32) std::int64_t index[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(index), _mm256_and_si256(k, low));
    const D entry = _mm256_setr_pd(kExpTable[index[0]], kExpTable[index[1]], kExpTable[index[2]],
                                   kExpTable[index[3]]);
    return _mm256_castsi256_pd(_mm256_add_epi64(
        _mm256_castpd_si256(entry), _mm256_slli_epi64(_mm256_andnot_si256(low, k), 46)));
  }
};
#endif

#if defined(__AVX512F__)
// Eight doubles to a register, for the learning step's column blocks.
struct Avx512Vec {
  static constexpr int kLanes = 8;
  using D = __m512d;
  // Column blocks: eight registers, four, then one.
  static constexpr int kWideBlock = 8;
  static constexpr int kMidBlock = 4;
  // Streamed layers up to this many weights (8 MB of weights and momentum terms, which the
  // shared cache holds) take their rows eight weights to a register, a quarter faster than four;
  // larger ones, read from memory, went a third slower so and keep to four.
  static constexpr std::int64_t kRowWalkWeights = std::int64_t{1} << 19;
  using Narrower = Avx2Vec;
  static D Zero() { return _mm512_setzero_pd(); }
  static D Set1(double v) { return _mm512_set1_pd(v); }
  static D Load(const double* p) { return _mm512_loadu_pd(p); }
  static void Store(double* p, D v) { _mm512_storeu_pd(p, v); }
  static D Add(D a, D b) { return _mm512_add_pd(a, b); }
  static D Mul(D a, D b) { return _mm512_mul_pd(a, b); }
};
#endif

// The sigmoid 1 / (1 + e^-net), lane by lane, with the exponential of passes.h; a lane beyond
// its range sends every lane through std::exp one by one.
template <class V>
inline typename V::D Activate(typename V::D net) {
  using D = typename V::D;
  if (!V::AllWithin(net, kExpLimit)) {
    if constexpr (V::kLanes == 1) {
      return 1.0 / (std::exp(0.0 - net) + 1.0);
    } else {
      alignas(64) double lanes[V::kLanes];
      V::Store(lanes, net);
      for (double& v : lanes) v = Activate<ScalarVec>(v);
      return V::Load(lanes);
    }
  }
  const D scaled = V::Mul(net, V::Set1(-kExpScale));
  const D t = V::Add(scaled, V::Set1(kExpRound));
  const D kd = V::NearestInteger(scaled, t);
  const D m = V::Add(V::Add(net, V::Mul(kd, V::Set1(kExpStepHi))), V::Mul(kd, V::Set1(kExpStepLo)));
  const D m2 = V::Mul(m, m);
  const D m4 = V::Mul(m2, m2);
  const D first = V::Add(V::Sub(V::Set1(1.0), m),
                         V::Mul(m2, V::Sub(V::Set1(0.5), V::Mul(m, V::Set1(1.0 / 6)))));
  const D p = V::Add(first, V::Mul(m4, V::Sub(V::Set1(1.0 / 24), V::Mul(m, V::Set1(1.0 / 120)))));
  const D e = V::Mul(V::TwoToThe(t), p);
  return V::Div(V::Set1(1.0), V::Add(e, V::Set1(1.0)));
}

// A neuron's Delta from its output and its error: (gain × o) × (1 − o) × e.
template <class V>
inline typename V::D Delta(typename V::D output, typename V::D error) {
  return V::Mul(V::Mul(V::Mul(V::Set1(kGain), output), V::Sub(V::Set1(1.0), output)), error);
}

// A neuron's share of the error below: its Delta times the weight, then its Delta times its
// bias weight (`viaBias`), added in that order.
template <class V>
inline void GatherError(typename V::D& error, typename V::D delta, typename V::D weight,
                        typename V::D viaBias) {
  error = V::Add(viaBias, V::Add(V::Mul(delta, weight), error));
}

// The momentum step of weights (a bias weight is one with input kBiasInput): the change becomes
// rate × input + change × momentum, where rate is the learning rate times Delta, and the weight
// moves by it.
template <class V>
inline void MoveWeight(typename V::D& weight, typename V::D& change, typename V::D rate,
                       typename V::D input, typename V::D momentum) {
  change = V::Add(V::Mul(rate, input), V::Mul(change, momentum));
  weight = V::Add(weight, change);
}

inline void MoveBias(TAVO_NEURON& neuron, double rate, double momentum) {
  MoveWeight<ScalarVec>(neuron.BiasWeight, neuron.BiasDeltaWeight, rate, kBiasInput, momentum);
}

inline void ForwardInputs(TAVO_NETWORK& net, const double* input, std::int32_t inputCount,
                          double* out) {
  TAVO_LAYER& first = net.Layers[0];
  for (std::int32_t i = 0; i < first.NeuronCount; ++i) {
    const double v = i < inputCount ? input[i] : 0.0;
    first.Neurons[i].Net = v;
    first.Neurons[i].Output = v;
    out[i] = v;
  }
}

// Rows g×L .. g×L+L-1 of `rows` summed against `prev` over `inputs` inputs, one neuron in each
// lane of acc[g]. Each lane adds its products in index order, then the neuron's bias term is
// added last; blocks of L inputs are loaded per row and turned into L columns across the
// neurons. With ScalarVec, G neurons are summed side by side, one weight at a time.
template <class V, int G>
inline void DotColumns(const double* const* rows, const double* prev, std::int32_t inputs,
                       typename V::D* acc) {
  using D = typename V::D;
  constexpr int L = V::kLanes;
  for (int g = 0; g < G; ++g) acc[g] = V::Zero();
  std::int32_t k = 0;
  for (; k + L <= inputs; k += L) {
    D x[L];
    for (int i = 0; i < L; ++i) x[i] = V::Broadcast(prev + k + i);
    for (int g = 0; g < G; ++g) {
      D columns[L];
      V::LoadColumns(rows + L * g, k, columns);
      D sum = acc[g];
      for (int i = 0; i < L; ++i) sum = V::Add(V::Mul(columns[i], x[i]), sum);
      acc[g] = sum;
    }
  }
  for (; k < inputs; ++k) {
    const D x = V::Broadcast(prev + k);
    for (int g = 0; g < G; ++g) {
      const double* const* r = rows + L * g;
      acc[g] = V::Add(V::Mul(V::Make([&](int i) { return r[i][k]; }), x), acc[g]);
    }
  }
}

// Neurons j .. j+valid-1 of `layer`, at most G×L of them and all with `inputs` inputs: sums,
// bias terms, sigmoids, and the public fields written back. Lanes past `valid` repeat neuron j
// and are dropped.
template <class V, int G>
inline void ForwardGroup(TAVO_LAYER& layer, std::int32_t j, std::int32_t valid, const double* prev,
                         std::int32_t inputs, double* here) {
  using D = typename V::D;
  constexpr int L = V::kLanes;
  const TAVO_NEURON* neurons[G * L];
  const double* rows[G * L];
  for (int i = 0; i < G * L; ++i) {
    neurons[i] = &layer.Neurons[j + (i < valid ? i : 0)];
    rows[i] = neurons[i]->Weights.get();
  }
  D acc[G];
  DotColumns<V, G>(rows, prev, inputs, acc);
  D sums[G];
  D outs[G];
  for (int g = 0; g < G; ++g) {
    const TAVO_NEURON* const* n = neurons + L * g;
    const D bias = V::Make([&](int i) { return n[i]->BiasWeight; });
    sums[g] = V::Add(V::Mul(bias, V::Set1(kBiasInput)), acc[g]);
  }
  for (int g = 0; g < G; ++g) outs[g] = Activate<V>(sums[g]);
  for (int g = 0; g < G; ++g) {
    alignas(64) double nets[L];
    alignas(64) double values[L];
    V::Store(nets, sums[g]);
    V::Store(values, outs[g]);
    // A whole group's outputs go to the working array as one vector, which is how the
    // learning step reads them back.
    if (L * g + L <= valid) V::Store(here + j + L * g, outs[g]);
    for (int i = 0; i < L && L * g + i < valid; ++i) {
      TAVO_NEURON& neuron = layer.Neurons[j + L * g + i];
      neuron.Net = nets[i];
      neuron.Output = values[i];
      if (L * g + L > valid) here[j + L * g + i] = values[i];
    }
  }
}

// True when neurons j .. j+count-1 all take `inputs` inputs, so they can share the lanes.
inline bool SameInputs(const TAVO_LAYER& layer, std::int32_t j, std::int32_t count,
                       std::int32_t prevCount, std::int32_t inputs) {
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t n = layer.Neurons[j + i].InputCount;
    if ((n < prevCount ? n : prevCount) != inputs) return false;
  }
  return true;
}

// One layer in groups of 4L, 2L and L neurons side by side, as far as the neurons share their
// row length; a neuron whose row length differs from the next ones' alone. A layer as Build makes
// it that is too large for the second-level cache takes at most 2L rows at a time: 4L rows streamed
// side by side outrun what the first-level cache and its prefetchers keep apart (rows of a multiple
// of 512 weights all fall in one set of it), and made the pass a quarter slower.
template <class V>
inline void ForwardLayer(TAVO_LAYER& layer, const double* prev, std::int32_t prevCount,
                         double* here, char& fullRows) {
  constexpr std::int32_t L = V::kLanes;
  const std::int32_t count = layer.NeuronCount;
  // A layer as Build makes it is checked once; any other takes each group on its own.
  const bool full = SameInputs(layer, 0, count, prevCount, prevCount);
  fullRows = full;
  std::int32_t j = 0;
  if (full && std::int64_t{count} * std::int64_t{prevCount} > kColumnWalkWeights) {
    for (; j + 2 * L <= count; j += 2 * L) {
      ForwardGroup<V, 2>(layer, j, 2 * L, prev, prevCount, here);
    }
  }
  while (full && j < count) {
    const std::int32_t left = count - j;
    if (left >= 4 * L) {
      ForwardGroup<V, 4>(layer, j, 4 * L, prev, prevCount, here);
      j += 4 * L;
    } else if (left >= 2 * L) {
      ForwardGroup<V, 2>(layer, j, 2 * L, prev, prevCount, here);
      j += 2 * L;
    } else {
      const std::int32_t valid = left < L ? left : L;
      ForwardGroup<V, 1>(layer, j, valid, prev, prevCount, here);
      j += valid;
    }
  }
  while (j < count) {
    const std::int32_t n = layer.Neurons[j].InputCount;
    const std::int32_t inputs = n < prevCount ? n : prevCount;
    const std::int32_t left = count - j;
    const std::int32_t valid = left < L ? left : L;
    if (left >= 4 * L && SameInputs(layer, j, 4 * L, prevCount, inputs)) {
      ForwardGroup<V, 4>(layer, j, 4 * L, prev, inputs, here);
      j += 4 * L;
    } else if (left >= 2 * L && SameInputs(layer, j, 2 * L, prevCount, inputs)) {
      ForwardGroup<V, 2>(layer, j, 2 * L, prev, inputs, here);
      j += 2 * L;
    } else if (SameInputs(layer, j, valid, prevCount, inputs)) {
      ForwardGroup<V, 1>(layer, j, valid, prev, inputs, here);
      j += valid;
    } else {
      ForwardGroup<ScalarVec, 1>(layer, j, 1, prev, inputs, here);
      ++j;
    }
  }
}

// The forward pass: neurons side by side in the lanes of V (ScalarVec: in separate sums).
template <class V>
void Forward(TAVO_NETWORK& net, const double* input, std::int32_t inputCount,
             PassScratch& s) noexcept {
  double* out = s.outputs.data();
  ForwardInputs(net, input, inputCount, out);
  for (std::int32_t l = 1; l < net.LayerCount; ++l) {
    const auto at = static_cast<std::size_t>(l);
    const double* prev = out + s.offsets[at - 1];
    const std::int32_t prevCount = net.Layers[l - 1].NeuronCount;
    ForwardLayer<V>(net.Layers[l], prev, prevCount, out + s.offsets[at], s.fullRows[at]);
  }
}

// Columns k0 .. k0+B×L-1 of a layer's rows: the errors of the layer below for these columns stay
// in B registers while the neurons pass in index order, each adding its weight term, then its
// bias term, and applying its momentum step to this part of its row.
template <int B, bool Gather, class V>
inline void BackwardColumns(TAVO_LAYER& layer, const double* deltas, const double* prev,
                            double* lower, std::int32_t k0, const LearningRule& rule) {
  using D = typename V::D;
  constexpr int L = V::kLanes;
  D low[B];
  D x[B];
  for (int b = 0; b < B; ++b) {
    low[b] = V::Zero();
    x[b] = V::Load(prev + k0 + L * b);
  }
  const D momentum = V::Set1(rule.Momentum);
  for (std::int32_t j = 0; j < layer.NeuronCount; ++j) {
    TAVO_NEURON& neuron = layer.Neurons[j];
    const double delta = deltas[j];
    const D d = V::Set1(delta);
    const D viaBias = V::Set1(delta * neuron.BiasWeight);
    const D rate = V::Set1(rule.Rate * delta);
    double* w = neuron.Weights.get() + k0;
    double* dw = neuron.DeltaWeights.get() + k0;
    for (int b = 0; b < B; ++b) {
      D weights = V::Load(w + L * b);
      if constexpr (Gather) GatherError<V>(low[b], d, weights, viaBias);
      D change = V::Load(dw + L * b);
      MoveWeight<V>(weights, change, rate, x[b], momentum);
      V::Store(dw + L * b, change);
      V::Store(w + L * b, weights);
    }
  }
  if constexpr (Gather) {
    for (int b = 0; b < B; ++b) V::Store(lower + k0 + L * b, low[b]);
  }
}

// The rows of a layer whose neurons all take `inputs` inputs, from column k on: blocks of V's
// widths, then what is left in narrower registers, and the last columns one at a time.
template <bool Gather, class V>
inline void WalkColumns(TAVO_LAYER& layer, const double* deltas, const double* prev, double* lower,
                        std::int32_t k, std::int32_t inputs, const LearningRule& rule) {
  constexpr std::int32_t L = V::kLanes;
  if constexpr (L == 1) {
    for (; k < inputs; ++k) BackwardColumns<1, Gather, V>(layer, deltas, prev, lower, k, rule);
  } else {
    constexpr std::int32_t wide = V::kWideBlock * L;
    constexpr std::int32_t mid = V::kMidBlock * L;
    for (; k + wide <= inputs; k += wide) {
      BackwardColumns<V::kWideBlock, Gather, V>(layer, deltas, prev, lower, k, rule);
    }
    if constexpr (V::kMidBlock > 1) {
      for (; k + mid <= inputs; k += mid) {
        BackwardColumns<V::kMidBlock, Gather, V>(layer, deltas, prev, lower, k, rule);
      }
    }
    for (; k + L <= inputs; k += L) {
      BackwardColumns<1, Gather, V>(layer, deltas, prev, lower, k, rule);
    }
    WalkColumns<Gather, typename V::Narrower>(layer, deltas, prev, lower, k, inputs, rule);
  }
}

// The rows of a layer too large for the cache, or of mixed lengths, streamed one after another:
// each adds its share to the errors of the layer below (when `lower` is given) and applies its
// momentum step, L weights at a time in registers of V, then the rest of the row one by one in a
// loop the compiler vectorises (all of it for ScalarVec, the baseline).
template <class V>
inline __attribute__((noinline)) void BackwardRows(TAVO_LAYER& layer, const double* deltas,
                                                   const double* prev, std::int32_t prevCount,
                                                   double* lower, const LearningRule& rule) {
  using D = typename V::D;
  constexpr std::int32_t L = V::kLanes;
  if (lower != nullptr) {
    for (std::int32_t k = 0; k < prevCount; ++k) lower[k] = 0.0;
  }
  const double momentum = rule.Momentum;
  const D momentumV = V::Set1(momentum);
  for (std::int32_t j = 0; j < layer.NeuronCount; ++j) {
    TAVO_NEURON& neuron = layer.Neurons[j];
    const double delta = deltas[j];
    const std::int32_t inputs = neuron.InputCount < prevCount ? neuron.InputCount : prevCount;
    const double viaBias = delta * neuron.BiasWeight;
    const double rate = rule.Rate * delta;
    double* w = neuron.Weights.get();
    double* dw = neuron.DeltaWeights.get();
    std::int32_t k = 0;
    if constexpr (L > 1) {
      const D d = V::Set1(delta);
      const D viaBiasV = V::Set1(viaBias);
      const D rateV = V::Set1(rate);
      for (; k + L <= inputs; k += L) {
        D weight = V::Load(w + k);
        if (lower != nullptr) {
          D error = V::Load(lower + k);
          GatherError<V>(error, d, weight, viaBiasV);
          V::Store(lower + k, error);
        }
        D change = V::Load(dw + k);
        MoveWeight<V>(weight, change, rateV, V::Load(prev + k), momentumV);
        V::Store(dw + k, change);
        V::Store(w + k, weight);
      }
    }
    if (lower != nullptr) {
#pragma omp simd
      for (std::int32_t i = k; i < inputs; ++i) {
        GatherError<ScalarVec>(lower[i], delta, w[i], viaBias);
        MoveWeight<ScalarVec>(w[i], dw[i], rate, prev[i], momentum);
      }
    } else {
#pragma omp simd
      for (std::int32_t i = k; i < inputs; ++i) {
        MoveWeight<ScalarVec>(w[i], dw[i], rate, prev[i], momentum);
      }
    }
  }
}

// The rows of a streamed layer: in registers of V, or of V::Narrower beyond V's kRowWalkWeights
// where V has one.
template <class V>
inline void StreamRows(TAVO_LAYER& layer, const double* deltas, const double* prev,
                       std::int32_t prevCount, double* lower, const LearningRule& rule) {
  if constexpr (requires { V::kRowWalkWeights; }) {
    if (std::int64_t{layer.NeuronCount} * std::int64_t{prevCount} > V::kRowWalkWeights) {
      return BackwardRows<typename V::Narrower>(layer, deltas, prev, prevCount, lower, rule);
    }
  }
  BackwardRows<V>(layer, deltas, prev, prevCount, lower, rule);
}

// One back-propagation step after Forward<V>. Walking down from the output layer: a layer's
// Delta values (L at a time), then its rows, each neuron's pass over its weights adding its
// share to the errors of the layer below with its weights of before this step and applying its
// momentum step, then its bias steps. Each error gathers the next layer's neurons in index
// order, weight term before bias term. With lanes, the rows of layers that fit the cache are
// walked column block by column block in registers of `Columns`.
template <class V, class Columns>
void Backward(TAVO_NETWORK& net, const double* target, std::int32_t targetCount,
              const LearningRule& rule, PassScratch& s) noexcept {
  const std::int32_t lastLayer = net.LayerCount - 1;
  double* errors = s.errors.data();
  double* lower = s.lowerErrors.data();
  double* deltas = s.deltas.data();
  {
    const TAVO_LAYER& last = net.Layers[lastLayer];
    for (std::int32_t j = 0; j < last.NeuronCount; ++j) {
      errors[j] = (j < targetCount ? target[j] : 0.0) - last.Neurons[j].Output;
    }
  }
  for (std::int32_t l = lastLayer; l >= 1; --l) {
    TAVO_LAYER& layer = net.Layers[l];
    const auto at = static_cast<std::size_t>(l);
    const std::int32_t count = layer.NeuronCount;
    const std::int32_t prevCount = net.Layers[l - 1].NeuronCount;
    const double* prev = s.outputs.data() + s.offsets[at - 1];
    const double* here = s.outputs.data() + s.offsets[at];
    std::int32_t j = 0;
    if constexpr (V::kLanes > 1) {
      // The output layer's errors were just stored one by one, and are read so.
      for (; l < lastLayer && j + V::kLanes <= count; j += V::kLanes) {
        V::Store(deltas + j, Delta<V>(V::Load(here + j), V::Load(errors + j)));
      }
    }
    for (; j < count; ++j) deltas[j] = Delta<ScalarVec>(here[j], errors[j]);
    const bool gatherLower = l > 1;
    bool byColumns = false;
    if constexpr (Columns::kLanes > 1) {
      byColumns = s.fullRows[at] != 0 && prevCount > 0 &&
                  std::int64_t{count} * std::int64_t{prevCount} <= kColumnWalkWeights;
    }
    if (byColumns) {
      if (gatherLower) {
        WalkColumns<true, Columns>(layer, deltas, prev, lower, 0, prevCount, rule);
      } else {
        WalkColumns<false, Columns>(layer, deltas, prev, lower, 0, prevCount, rule);
      }
    } else {
      StreamRows<Columns>(layer, deltas, prev, prevCount, gatherLower ? lower : nullptr, rule);
    }
    for (j = 0; j < count; ++j) {
      TAVO_NEURON& neuron = layer.Neurons[j];
      neuron.Delta = deltas[j];
      MoveBias(neuron, rule.Rate * deltas[j], rule.Momentum);
    }
    double* const gathered = lower;
    lower = errors;
    errors = gathered;
  }
}

// A path's table: V's lanes for the forward pass and the Delta values, Columns' for the column
// walk of the learning step.
template <class V, class Columns>
constexpr PassKernels MakeKernels(decltype(PassKernels::ComputeSmall) computeSmall,
                                  decltype(PassKernels::LearnSmall) learnSmall) {
  return {&Forward<V>, &Backward<V, Columns>, computeSmall, learnSmall};
}

}  // namespace
