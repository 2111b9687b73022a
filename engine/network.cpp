#include "engine/network.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "fields/field_codec.h"
#include "fields/field_reader.h"

namespace {

// splitmix64: small, fast, and good enough for starting weights; the draws need no more.
struct WeightGenerator {
  std::uint64_t state = 0x9E3779B97F4A7C15ull;

  std::uint64_t Next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // Uniform in [0, bound) without modulo bias (Lemire's multiply-and-reject).
  std::uint32_t Below(std::uint32_t bound) {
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
};

// One per thread, so that runs on several threads never draw from each other's weights.
thread_local WeightGenerator gWeights;

// Clears Busy on every way out of a pass, exceptions included.
class BusyGuard {
 public:
  explicit BusyGuard(std::uint8_t& busy) : busy_(busy) { busy_ = 1; }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;
  ~BusyGuard() { busy_ = 0; }

 private:
  std::uint8_t& busy_;
};

bool IsTrimmedEmpty(std::string_view field) {
  return std::all_of(field.begin(), field.end(),
                     [](char c) { return static_cast<unsigned char>(c) <= 32; });
}

// Adds without leaving the int64 range; the sums below only need to be compared to a cap.
std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_add_overflow(a, b, &r)) {
    return b > 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
  }
  return r;
}

// Multiplies without leaving the int64 range: two int32 layer sizes fit, but their product
// times the bytes of a weight's two doubles may not.
std::int64_t SaturatingProduct(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) {
    return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min()
                              : std::numeric_limits<std::int64_t>::max();
  }
  return r;
}

class NetworkTooLarge : public std::length_error {
 public:
  explicit NetworkTooLarge(std::int64_t weights)
      : std::length_error("network too large: " + FormatInteger(weights) + " weights") {}
};

}  // namespace

void SeedRandomWeights(std::uint64_t seed) { gWeights.state = seed; }

std::uint64_t RandomWeightState() { return gWeights.state; }

double RandomWeight() {
  const double sign = gWeights.Below(2) == 0 ? 1.0 : -1.0;
  const double m = static_cast<double>(1 + gWeights.Below(999));
  return sign * m * 0.001;
}

TAVO_DATA::TAVO_DATA(std::int32_t count) { Resize(count); }

TAVO_DATA::~TAVO_DATA() { Release(); }

void TAVO_DATA::Resize(std::int32_t count) {
  // New values have no defined content, so a vector that keeps its size keeps its memory.
  if (count > 0 && count == Count) return;
  Release();
  if (count > 0) {
    Values.reset(new double[static_cast<std::size_t>(count)]);
    Count = count;
  }
}

void TAVO_DATA::Release() {
  Values.reset();
  Count = 0;
}

TAVO_NEURON::TAVO_NEURON() { Clear(); }

TAVO_NEURON::~TAVO_NEURON() = default;

void TAVO_NEURON::Init(std::int32_t inputCount) {
  Clear();
  if (inputCount <= 0) return;
  const auto n = static_cast<std::size_t>(inputCount);
  ownBlock_.reset(new double[2 * n]);
  FillRows(inputCount, ownBlock_.get(), ownBlock_.get() + n);
}

void TAVO_NEURON::InitRows(std::int32_t inputCount, double* weights, double* deltaWeights) {
  Clear();
  if (inputCount <= 0) return;
  FillRows(inputCount, weights, deltaWeights);
}

void TAVO_NEURON::FillRows(std::int32_t inputCount, double* weights, double* deltaWeights) {
  Weights = WeightRow(weights);
  DeltaWeights = WeightRow(deltaWeights);
  InputCount = inputCount;
  for (std::int32_t k = 0; k < inputCount; ++k) {
    weights[k] = RandomWeight();
    deltaWeights[k] = 0.0;
  }
}

void TAVO_NEURON::Clear() {
  InputCount = 0;
  Weights = WeightRow();
  Net = 0.0;
  Output = 0.0;
  Delta = 0.0;
  DeltaWeights = WeightRow();
  ownBlock_.reset();
  BiasWeight = RandomWeight();
  BiasDeltaWeight = 0.0;
}

namespace {

// Blocks of weights start on a cache line, so rows whose length is a multiple of eight never
// straddle two lines.
constexpr std::align_val_t kBlockAlignment{64};

}  // namespace

void TAVO_LAYER::BlockDelete::operator()(double* block) const noexcept {
  ::operator delete[](block, kBlockAlignment);
}

TAVO_LAYER::TAVO_LAYER() { Clear(); }

TAVO_LAYER::~TAVO_LAYER() = default;

void TAVO_LAYER::Init(std::int32_t neuronCount, std::int32_t inputCount) {
  Clear();
  if (neuronCount <= 0) return;
  const auto n = static_cast<std::size_t>(neuronCount);
  const std::size_t row = inputCount > 0 ? static_cast<std::size_t>(inputCount) : 0;
  if (row > 0) {
    // Build never asks for this much; a direct call that does fails as new[] would.
    if (n > std::numeric_limits<std::size_t>::max() / (2 * sizeof(double)) / row) {
      throw std::bad_array_new_length();
    }
    block_.reset(
        static_cast<double*>(::operator new[](2 * n * row * sizeof(double), kBlockAlignment)));
  }
  Neurons.reset(new TAVO_NEURON[n]);
  NeuronCount = neuronCount;
  double* const weights = block_.get();
  double* const deltaWeights = weights == nullptr ? nullptr : weights + n * row;
  for (std::size_t i = 0; i < n; ++i) {
    if (weights == nullptr) {
      Neurons[i].InitRows(inputCount, nullptr, nullptr);
    } else {
      Neurons[i].InitRows(inputCount, weights + i * row, deltaWeights + i * row);
    }
  }
}

void TAVO_LAYER::Clear() {
  NeuronCount = 0;
  Neurons.reset();
  block_.reset();
}

TAVO_NETWORK::TAVO_NETWORK() { Clear(); }

TAVO_NETWORK::~TAVO_NETWORK() = default;

void TAVO_NETWORK::Clear() {
  LayerCount = 0;
  Layers.reset();
  SynapseCount = 0;
  LearnedCount = 0.0;
  Busy = 0;
}

namespace {

// The layer sizes of a topology text, in one pass over its fields (reading each index from the
// start would cost quadratic time on a long text); counting stops at the first field that is
// empty after trimming.
std::vector<std::int32_t> ReadTopology(std::string_view topology) {
  std::vector<std::int32_t> sizes;
  std::string field;
  FieldReader reader(topology, '-', '"');
  while (reader.Next(field) && !IsTrimmedEmpty(field)) sizes.push_back(ReadWholeNumber(field));
  return sizes;
}

struct SizePlan {
  NetworkSize size;
  std::int64_t synapses = 0;
};

// Works out the size before anything is allocated: a topology such as 4-100000-100000-2 must be
// refused, not left to the system's out-of-memory killer.
SizePlan PlanSizes(const std::vector<std::int32_t>& sizes) {
  SizePlan plan;
  std::int64_t previous = 1;  // the size before, as read, for the synapse count
  std::int64_t inputs = 1;    // the input weights of each neuron of this layer
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const std::int64_t n = sizes[i];
    if (i > 0) plan.synapses = SaturatingAdd(plan.synapses, n * previous);
    std::int64_t layerBytes = static_cast<std::int64_t>(sizeof(TAVO_LAYER));
    if (n > 0) {
      const std::int64_t layerWeights = n * inputs;  // both below 2^31
      plan.size.Weights = SaturatingAdd(plan.size.Weights, layerWeights);
      layerBytes += n * static_cast<std::int64_t>(sizeof(TAVO_NEURON));
      layerBytes = SaturatingAdd(
          layerBytes,
          SaturatingProduct(layerWeights, 2 * static_cast<std::int64_t>(sizeof(double))));
    }
    plan.size.Bytes = SaturatingAdd(plan.size.Bytes, layerBytes);
    previous = n;
    inputs = n > 0 ? n : 0;
  }
  return plan;
}

}  // namespace

NetworkSize MeasureTopology(std::string_view topology) {
  return PlanSizes(ReadTopology(topology)).size;
}

void TAVO_NETWORK::Build(std::string_view topology, std::int64_t maxBytes) {
  Clear();
  const std::vector<std::int32_t> sizes = ReadTopology(topology);
  if (sizes.empty()) return;
  const SizePlan plan = PlanSizes(sizes);
  if (plan.size.Bytes > maxBytes) throw NetworkTooLarge(plan.size.Weights);

  try {
    const auto count = static_cast<std::int32_t>(sizes.size());
    Layers.reset(new TAVO_LAYER[sizes.size()]);
    LayerCount = count;
    std::int32_t p = 1;
    for (std::int32_t i = 0; i < count; ++i) {
      Layers[i].Init(sizes[static_cast<std::size_t>(i)], p);
      p = sizes[static_cast<std::size_t>(i)];
    }
  } catch (const std::bad_alloc&) {
    Clear();
    throw NetworkTooLarge(plan.size.Weights);
  }
  SynapseCount = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(plan.synapses, std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max()));
}

void TAVO_NETWORK::Swap(TAVO_NETWORK& other) noexcept {
  std::swap(LayerCount, other.LayerCount);
  Layers.swap(other.Layers);
  std::swap(SynapseCount, other.SynapseCount);
  std::swap(LearnedCount, other.LearnedCount);
  std::swap(Busy, other.Busy);
}

void TAVO_NETWORK::RandomizeWeights() {
  for (std::int32_t l = 1; l < LayerCount; ++l) {
    TAVO_LAYER& layer = Layers[l];
    for (std::int32_t j = 0; j < layer.NeuronCount; ++j) {
      TAVO_NEURON& neuron = layer.Neurons[j];
      for (std::int32_t k = 0; k < neuron.InputCount; ++k) {
        neuron.Weights[k] = RandomWeight();
        neuron.DeltaWeights[k] = 0.0;
      }
      neuron.BiasWeight = RandomWeight();
      neuron.BiasDeltaWeight = 0.0;
    }
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define TAVO_HAS_AVX2_PATH 1
#define TAVO_AVX2 __attribute__((target("avx2")))
// The AVX-512 path compiles the AVX2 code again with 32 vector registers, so wide groups of
// neurons need not spill.
#define TAVO_AVX512 __attribute__((target("avx2,avx512f,avx512vl")))
// Code shared by both vector paths, compiled into each.
#define TAVO_SHARED __attribute__((always_inline)) inline
#else
#define TAVO_HAS_AVX2_PATH 0
#endif

namespace {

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

thread_local PassScratch gScratch;

void SizeScratch(const TAVO_NETWORK& net, PassScratch& s) {
  s.offsets.resize(static_cast<std::size_t>(net.LayerCount) + 1);
  s.fullRows.resize(static_cast<std::size_t>(net.LayerCount));
  std::size_t total = 0;
  std::size_t widest = 0;
  for (std::int32_t l = 0; l < net.LayerCount; ++l) {
    s.offsets[static_cast<std::size_t>(l)] = total;
    const auto n = static_cast<std::size_t>(net.Layers[l].NeuronCount);
    total += n;
    widest = std::max(widest, n);
  }
  s.offsets[static_cast<std::size_t>(net.LayerCount)] = total;
  if (s.outputs.size() < total) s.outputs.resize(total);
  if (s.errors.size() < widest) {
    s.errors.resize(widest);
    s.lowerErrors.resize(widest);
    s.deltas.resize(widest);
  }
}

// e^-y without a library call, in steps that a vector of four can take one for one: -y = (64k +
// j) ln2/64 + r with |r| <= ln2/128, e^-y = 2^k * 2^(j/64) * e^r, and e^r by its Taylor series to
// the fifth power (truncation below 1e-16 relative), summed in an order whose dependency chain is
// short, since a pass waits for every sigmoid. The steps work on -r, which spares the negation of
// y. A few units in the last place from the exact value (the sigmoid on it stays within 4.5 from
// -700 to 700); std::exp takes over beyond |y| = 708, where the result would leave the normal
// range, and for NaN.
constexpr double kExpScale = 64.0 / 0.6931471805599453;
constexpr double kExpRound = 6755399441055744.0;  // 1.5 * 2^52: adding it rounds to an integer
// ln2/64 in two parts; the first has 21 low zero bits, so kd * kExpStepHi is exact.
constexpr double kExpStepHi = 6.93147180369123816490e-01 / 64.0;
constexpr double kExpStepLo = 1.90821492927058770002e-10 / 64.0;
constexpr double kExpLimit = 708.0;

struct ExpTable {
  alignas(64) double values[64];
  ExpTable() {
    for (int j = 0; j < 64; ++j) values[j] = std::exp2(j / 64.0);
  }
};

const ExpTable kExpTable;

inline double ExpOfNegated(double y) {
  if (!(std::fabs(y) < kExpLimit)) return std::exp(0.0 - y);
  const double t = y * -kExpScale + kExpRound;
  const double kd = t - kExpRound;  // the nearest integer to -y * kExpScale
  const double m = (y + kd * kExpStepHi) + kd * kExpStepLo;  // m = -r
  const auto k = static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(t) -
                                           std::bit_cast<std::uint64_t>(kExpRound));
  const double m2 = m * m;
  const double m4 = m2 * m2;
  const double p = ((1.0 - m) + m2 * (0.5 - m * (1.0 / 6))) + m4 * (1.0 / 24 - m * (1.0 / 120));
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(kExpTable.values[k & 63]) +
                             (static_cast<std::uint64_t>(k & ~std::int64_t{63}) << 46);
  return std::bit_cast<double>(bits) * p;
}

inline double Activate(double net) { return 1.0 / (ExpOfNegated(net) + 1.0); }

// One layer's forward pass, one neuron after another, each row summed in index order and the
// bias term added last.
inline void ForwardLayerPlain(TAVO_LAYER& layer, const double* prev, std::int32_t prevCount,
                              double* here, std::int32_t from) {
  for (std::int32_t j = from; j < layer.NeuronCount; ++j) {
    TAVO_NEURON& neuron = layer.Neurons[j];
    const std::int32_t inputs = std::min(neuron.InputCount, prevCount);
    const double* w = neuron.Weights.get();
    double sum = 0.0;
    for (std::int32_t k = 0; k < inputs; ++k) sum = w[k] * prev[k] + sum;
    sum = neuron.BiasWeight * kBiasInput + sum;
    neuron.Net = sum;
    neuron.Output = Activate(sum);
    here[j] = neuron.Output;
  }
}

// One back-propagation step after the forward pass. Walking down from the output layer, each
// neuron's pass over its weights does three things at once: it adds its share to the errors of
// the layer below (with its weights of before this step), sets its momentum terms, and applies
// them. Each error still gathers the next layer's neurons in index order, weight term before
// bias term; the loops over a row work element by element, so vectors change no result.
__attribute__((always_inline)) inline void BackwardBody(TAVO_NETWORK& net, const double* target,
                                                        std::int32_t targetCount, PassScratch& s) {
  const std::int32_t lastLayer = net.LayerCount - 1;
  double* errors = s.errors.data();
  double* lower = s.lowerErrors.data();
  {
    const TAVO_LAYER& last = net.Layers[lastLayer];
    for (std::int32_t j = 0; j < last.NeuronCount; ++j) {
      errors[j] = (j < targetCount ? target[j] : 0.0) - last.Neurons[j].Output;
    }
  }
  for (std::int32_t l = lastLayer; l >= 1; --l) {
    TAVO_LAYER& layer = net.Layers[l];
    const std::int32_t prevCount = net.Layers[l - 1].NeuronCount;
    const double* prev = s.outputs.data() + s.offsets[static_cast<std::size_t>(l - 1)];
    const bool gatherLower = l > 1;
    if (gatherLower && prevCount > 0) std::fill_n(lower, static_cast<std::size_t>(prevCount), 0.0);
    for (std::int32_t j = 0; j < layer.NeuronCount; ++j) {
      TAVO_NEURON& neuron = layer.Neurons[j];
      const double o = neuron.Output;
      const double delta = (kGain * o) * (1.0 - o) * errors[j];
      neuron.Delta = delta;
      const std::int32_t inputs = std::min(neuron.InputCount, prevCount);
      double* w = neuron.Weights.get();
      double* dw = neuron.DeltaWeights.get();
      const double rate = kLearningRate * delta;
      if (gatherLower) {
        const double viaBias = delta * neuron.BiasWeight;
#pragma omp simd
        for (std::int32_t k = 0; k < inputs; ++k) {
          lower[k] = delta * w[k] + lower[k];
          lower[k] = viaBias + lower[k];
          dw[k] = rate * prev[k] + dw[k] * kMomentum;
          w[k] = w[k] + dw[k];
        }
      } else {
#pragma omp simd
        for (std::int32_t k = 0; k < inputs; ++k) {
          dw[k] = rate * prev[k] + dw[k] * kMomentum;
          w[k] = w[k] + dw[k];
        }
      }
      neuron.BiasDeltaWeight = rate * kBiasInput + neuron.BiasDeltaWeight * kMomentum;
      neuron.BiasWeight = neuron.BiasWeight + neuron.BiasDeltaWeight;
    }
    std::swap(errors, lower);
  }
}

void ForwardInputs(TAVO_NETWORK& net, const double* input, std::int32_t inputCount, double* out) {
  TAVO_LAYER& first = net.Layers[0];
  for (std::int32_t i = 0; i < first.NeuronCount; ++i) {
    const double v = i < inputCount ? input[i] : 0.0;
    first.Neurons[i].Net = v;
    first.Neurons[i].Output = v;
    out[i] = v;
  }
}

void ForwardBaseline(TAVO_NETWORK& net, const double* input, std::int32_t inputCount,
                     PassScratch& s) {
  double* out = s.outputs.data();
  ForwardInputs(net, input, inputCount, out);
  for (std::int32_t l = 1; l < net.LayerCount; ++l) {
    ForwardLayerPlain(net.Layers[l], out + s.offsets[static_cast<std::size_t>(l - 1)],
                      net.Layers[l - 1].NeuronCount, out + s.offsets[static_cast<std::size_t>(l)],
                      0);
  }
}

void BackwardBaseline(TAVO_NETWORK& net, const double* target, std::int32_t targetCount,
                      PassScratch& s) {
  BackwardBody(net, target, targetCount, s);
}

#if TAVO_HAS_AVX2_PATH

// Four sigmoids at once, with exactly the operations of Activate; a lane beyond the fast
// exponential's range sends all four to it one by one.
TAVO_AVX2 TAVO_SHARED __m256d ActivateFour(__m256d net) {
  const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), net);
  if (_mm256_movemask_pd(_mm256_cmp_pd(magnitude, _mm256_set1_pd(kExpLimit), _CMP_LT_OQ)) != 15) {
    alignas(32) double lanes[4];
    _mm256_store_pd(lanes, net);
    for (double& v : lanes) v = Activate(v);
    return _mm256_load_pd(lanes);
  }
  const __m256d scaled = _mm256_mul_pd(net, _mm256_set1_pd(-kExpScale));
  const __m256d t = _mm256_add_pd(scaled, _mm256_set1_pd(kExpRound));
  // Rounding the product directly gives the same integer as adding and taking away kExpRound.
  const __m256d kd = _mm256_round_pd(scaled, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  const __m256d m = _mm256_add_pd(_mm256_add_pd(net, _mm256_mul_pd(kd, _mm256_set1_pd(kExpStepHi))),
                                  _mm256_mul_pd(kd, _mm256_set1_pd(kExpStepLo)));
  const __m256i k = _mm256_sub_epi64(_mm256_castpd_si256(t),
                                     _mm256_set1_epi64x(std::bit_cast<std::int64_t>(kExpRound)));
  const __m256i low = _mm256_set1_epi64x(63);
  alignas(32) std::int64_t index[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(index), _mm256_and_si256(k, low));
  const __m256d entry = _mm256_setr_pd(kExpTable.values[index[0]], kExpTable.values[index[1]],
                                       kExpTable.values[index[2]], kExpTable.values[index[3]]);
  const __m256i scale = _mm256_add_epi64(_mm256_castpd_si256(entry),
                                         _mm256_slli_epi64(_mm256_andnot_si256(low, k), 46));
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d m2 = _mm256_mul_pd(m, m);
  const __m256d m4 = _mm256_mul_pd(m2, m2);
  const __m256d first = _mm256_add_pd(
      _mm256_sub_pd(one, m),
      _mm256_mul_pd(m2,
                    _mm256_sub_pd(_mm256_set1_pd(0.5), _mm256_mul_pd(m, _mm256_set1_pd(1.0 / 6)))));
  const __m256d p = _mm256_add_pd(
      first, _mm256_mul_pd(m4, _mm256_sub_pd(_mm256_set1_pd(1.0 / 24),
                                             _mm256_mul_pd(m, _mm256_set1_pd(1.0 / 120)))));
  const __m256d e = _mm256_mul_pd(_mm256_castsi256_pd(scale), p);
  return _mm256_div_pd(one, _mm256_add_pd(e, one));
}

// Rows g*4 .. g*4+3 of `rows` summed against `prev` over `inputs` inputs, one neuron in each
// lane of acc[g]. Each lane adds its products in index order, as the plain pass does; blocks of
// four inputs are loaded per row and turned into four columns across the neurons.
template <int G>
TAVO_AVX2 TAVO_SHARED void DotColumns(const double* const* rows, const double* prev,
                                      std::int32_t inputs, __m256d* acc) {
  for (int g = 0; g < G; ++g) acc[g] = _mm256_setzero_pd();
  std::int32_t k = 0;
  for (; k + 4 <= inputs; k += 4) {
    const __m256d x0 = _mm256_broadcast_sd(prev + k);
    const __m256d x1 = _mm256_broadcast_sd(prev + k + 1);
    const __m256d x2 = _mm256_broadcast_sd(prev + k + 2);
    const __m256d x3 = _mm256_broadcast_sd(prev + k + 3);
    for (int g = 0; g < G; ++g) {
      const __m256d a0 = _mm256_loadu_pd(rows[4 * g] + k);
      const __m256d a1 = _mm256_loadu_pd(rows[4 * g + 1] + k);
      const __m256d a2 = _mm256_loadu_pd(rows[4 * g + 2] + k);
      const __m256d a3 = _mm256_loadu_pd(rows[4 * g + 3] + k);
      const __m256d t0 = _mm256_unpacklo_pd(a0, a1);
      const __m256d t1 = _mm256_unpackhi_pd(a0, a1);
      const __m256d t2 = _mm256_unpacklo_pd(a2, a3);
      const __m256d t3 = _mm256_unpackhi_pd(a2, a3);
      __m256d sum = acc[g];
      sum = _mm256_add_pd(_mm256_mul_pd(_mm256_permute2f128_pd(t0, t2, 0x20), x0), sum);
      sum = _mm256_add_pd(_mm256_mul_pd(_mm256_permute2f128_pd(t1, t3, 0x20), x1), sum);
      sum = _mm256_add_pd(_mm256_mul_pd(_mm256_permute2f128_pd(t0, t2, 0x31), x2), sum);
      sum = _mm256_add_pd(_mm256_mul_pd(_mm256_permute2f128_pd(t1, t3, 0x31), x3), sum);
      acc[g] = sum;
    }
  }
  for (; k < inputs; ++k) {
    const __m256d x = _mm256_broadcast_sd(prev + k);
    for (int g = 0; g < G; ++g) {
      const __m256d column = _mm256_setr_pd(rows[4 * g][k], rows[4 * g + 1][k], rows[4 * g + 2][k],
                                            rows[4 * g + 3][k]);
      acc[g] = _mm256_add_pd(_mm256_mul_pd(column, x), acc[g]);
    }
  }
}

// Neurons j .. j+valid-1 of `layer`, at most 4G of them and all with `inputs` inputs: sums,
// bias terms, sigmoids, and the public fields written back. Lanes past `valid` repeat neuron j
// and are dropped.
template <int G>
TAVO_AVX2 TAVO_SHARED void ForwardGroup(TAVO_LAYER& layer, std::int32_t j, std::int32_t valid,
                                        const double* prev, std::int32_t inputs, double* here) {
  const TAVO_NEURON* neurons[4 * G];
  const double* rows[4 * G];
  for (int i = 0; i < 4 * G; ++i) {
    neurons[i] = &layer.Neurons[j + (i < valid ? i : 0)];
    rows[i] = neurons[i]->Weights.get();
  }
  __m256d acc[G];
  DotColumns<G>(rows, prev, inputs, acc);
  // The bias weights go into registers directly: four stores read back as one vector would
  // stall.
  __m256d sums[G];
  __m256d outs[G];
  for (int g = 0; g < G; ++g) {
    const __m256d bias =
        _mm256_setr_pd(neurons[4 * g]->BiasWeight, neurons[4 * g + 1]->BiasWeight,
                       neurons[4 * g + 2]->BiasWeight, neurons[4 * g + 3]->BiasWeight);
    sums[g] = _mm256_add_pd(_mm256_mul_pd(bias, _mm256_set1_pd(kBiasInput)), acc[g]);
  }
  for (int g = 0; g < G; ++g) outs[g] = ActivateFour(sums[g]);
  for (int g = 0; g < G; ++g) {
    alignas(32) double nets[4];
    alignas(32) double values[4];
    _mm256_store_pd(nets, sums[g]);
    _mm256_store_pd(values, outs[g]);
    // A whole group's outputs go to the working array as one vector, which is how the
    // learning step reads them back.
    if (4 * g + 4 <= valid) _mm256_storeu_pd(here + j + 4 * g, outs[g]);
    for (int i = 0; i < 4 && 4 * g + i < valid; ++i) {
      TAVO_NEURON& neuron = layer.Neurons[j + 4 * g + i];
      neuron.Net = nets[i];
      neuron.Output = values[i];
      if (4 * g + 4 > valid) here[j + 4 * g + i] = values[i];
    }
  }
}

// True when neurons j .. j+count-1 all take `inputs` inputs, so they can share the lanes.
inline bool SameInputs(const TAVO_LAYER& layer, std::int32_t j, std::int32_t count,
                       std::int32_t prevCount, std::int32_t inputs) {
  for (std::int32_t i = 0; i < count; ++i) {
    if (std::min(layer.Neurons[j + i].InputCount, prevCount) != inputs) return false;
  }
  return true;
}

TAVO_AVX2 TAVO_SHARED void ForwardVector(TAVO_NETWORK& net, const double* input,
                                         std::int32_t inputCount, PassScratch& s) {
  double* out = s.outputs.data();
  ForwardInputs(net, input, inputCount, out);
  for (std::int32_t l = 1; l < net.LayerCount; ++l) {
    TAVO_LAYER& layer = net.Layers[l];
    const std::int32_t prevCount = net.Layers[l - 1].NeuronCount;
    const double* prev = out + s.offsets[static_cast<std::size_t>(l - 1)];
    double* here = out + s.offsets[static_cast<std::size_t>(l)];
    const std::int32_t count = layer.NeuronCount;
    // A layer as Build makes it is checked once; any other takes each group on its own.
    const bool fullRows = SameInputs(layer, 0, count, prevCount, prevCount);
    s.fullRows[static_cast<std::size_t>(l)] = fullRows;
    std::int32_t j = 0;
    while (fullRows && j < count) {
      const std::int32_t left = count - j;
      const std::int32_t group = left >= 16 ? 16 : left >= 8 ? 8 : std::min(left, 4);
      if (group == 16) {
        ForwardGroup<4>(layer, j, 16, prev, prevCount, here);
      } else if (group == 8) {
        ForwardGroup<2>(layer, j, 8, prev, prevCount, here);
      } else {
        ForwardGroup<1>(layer, j, group, prev, prevCount, here);
      }
      j += group;
    }
    while (j < count) {
      const std::int32_t inputs = std::min(layer.Neurons[j].InputCount, prevCount);
      const std::int32_t left = count - j;
      if (left >= 16 && SameInputs(layer, j, 16, prevCount, inputs)) {
        ForwardGroup<4>(layer, j, 16, prev, inputs, here);
        j += 16;
      } else if (left >= 8 && SameInputs(layer, j, 8, prevCount, inputs)) {
        ForwardGroup<2>(layer, j, 8, prev, inputs, here);
        j += 8;
      } else if (SameInputs(layer, j, std::min(left, 4), prevCount, inputs)) {
        ForwardGroup<1>(layer, j, std::min(left, 4), prev, inputs, here);
        j += std::min(left, 4);
      } else {
        break;
      }
    }
    ForwardLayerPlain(layer, prev, prevCount, here, j);
  }
}

TAVO_AVX2 void ForwardAvx2(TAVO_NETWORK& net, const double* input, std::int32_t inputCount,
                           PassScratch& s) {
  ForwardVector(net, input, inputCount, s);
}

TAVO_AVX512 void ForwardAvx512(TAVO_NETWORK& net, const double* input, std::int32_t inputCount,
                               PassScratch& s) {
  ForwardVector(net, input, inputCount, s);
}

// Columns k0 .. k0+4B-1 of a layer's rows: the errors of the layer below for these columns stay
// in B registers while the neurons pass in index order, each adding its weight term, then its
// bias term, and applying its momentum step to this part of its row.
template <int B, bool Gather>
TAVO_AVX2 TAVO_SHARED void BackwardColumns(TAVO_LAYER& layer, const double* deltas,
                                           const double* prev, double* lower, std::int32_t k0) {
  __m256d low[B];
  __m256d x[B];
  for (int b = 0; b < B; ++b) {
    low[b] = _mm256_setzero_pd();
    x[b] = _mm256_loadu_pd(prev + k0 + 4 * b);
  }
  const __m256d momentum = _mm256_set1_pd(kMomentum);
  for (std::int32_t j = 0; j < layer.NeuronCount; ++j) {
    TAVO_NEURON& neuron = layer.Neurons[j];
    const double delta = deltas[j];
    const __m256d d = _mm256_set1_pd(delta);
    const __m256d viaBias = _mm256_set1_pd(delta * neuron.BiasWeight);
    const __m256d rate = _mm256_set1_pd(kLearningRate * delta);
    double* w = neuron.Weights.get() + k0;
    double* dw = neuron.DeltaWeights.get() + k0;
    for (int b = 0; b < B; ++b) {
      const __m256d weights = _mm256_loadu_pd(w + 4 * b);
      if (Gather) {
        low[b] = _mm256_add_pd(viaBias, _mm256_add_pd(_mm256_mul_pd(d, weights), low[b]));
      }
      const __m256d change = _mm256_add_pd(_mm256_mul_pd(rate, x[b]),
                                           _mm256_mul_pd(_mm256_loadu_pd(dw + 4 * b), momentum));
      _mm256_storeu_pd(dw + 4 * b, change);
      _mm256_storeu_pd(w + 4 * b, _mm256_add_pd(weights, change));
    }
  }
  if (Gather) {
    for (int b = 0; b < B; ++b) _mm256_storeu_pd(lower + k0 + 4 * b, low[b]);
  }
}

// BackwardColumns eight columns to a register, for processors with AVX-512.
template <int B, bool Gather>
TAVO_AVX512 inline void BackwardColumnsWide(TAVO_LAYER& layer, const double* deltas,
                                            const double* prev, double* lower, std::int32_t k0) {
  __m512d low[B];
  __m512d x[B];
  for (int b = 0; b < B; ++b) {
    low[b] = _mm512_setzero_pd();
    x[b] = _mm512_loadu_pd(prev + k0 + 8 * b);
  }
  const __m512d momentum = _mm512_set1_pd(kMomentum);
  for (std::int32_t j = 0; j < layer.NeuronCount; ++j) {
    TAVO_NEURON& neuron = layer.Neurons[j];
    const double delta = deltas[j];
    const __m512d d = _mm512_set1_pd(delta);
    const __m512d viaBias = _mm512_set1_pd(delta * neuron.BiasWeight);
    const __m512d rate = _mm512_set1_pd(kLearningRate * delta);
    double* w = neuron.Weights.get() + k0;
    double* dw = neuron.DeltaWeights.get() + k0;
    for (int b = 0; b < B; ++b) {
      const __m512d weights = _mm512_loadu_pd(w + 8 * b);
      if (Gather) {
        low[b] = _mm512_add_pd(viaBias, _mm512_add_pd(_mm512_mul_pd(d, weights), low[b]));
      }
      const __m512d change = _mm512_add_pd(_mm512_mul_pd(rate, x[b]),
                                           _mm512_mul_pd(_mm512_loadu_pd(dw + 8 * b), momentum));
      _mm512_storeu_pd(dw + 8 * b, change);
      _mm512_storeu_pd(w + 8 * b, _mm512_add_pd(weights, change));
    }
  }
  if (Gather) {
    for (int b = 0; b < B; ++b) _mm512_storeu_pd(lower + k0 + 8 * b, low[b]);
  }
}

// The blocks of eight columns of BackwardByColumns in AVX-512 registers, up to 64 columns at a
// time; returns the first column it leaves to the four-column code.
template <bool Gather>
TAVO_AVX512 std::int32_t BackwardByWideColumns(TAVO_LAYER& layer, const double* deltas,
                                               const double* prev, double* lower,
                                               std::int32_t inputs) {
  std::int32_t k = 0;
  for (; k + 64 <= inputs; k += 64) BackwardColumnsWide<8, Gather>(layer, deltas, prev, lower, k);
  for (; k + 32 <= inputs; k += 32) BackwardColumnsWide<4, Gather>(layer, deltas, prev, lower, k);
  for (; k + 8 <= inputs; k += 8) BackwardColumnsWide<1, Gather>(layer, deltas, prev, lower, k);
  return k;
}

// The rows of a layer whose neurons all take `inputs` inputs, column block by column block; the
// last columns short of a block go one at a time, still neuron by neuron in index order.
template <bool Gather, bool Wide>
TAVO_AVX2 TAVO_SHARED void BackwardByColumns(TAVO_LAYER& layer, const double* deltas,
                                             const double* prev, double* lower,
                                             std::int32_t inputs) {
  std::int32_t k = 0;
  if constexpr (Wide) k = BackwardByWideColumns<Gather>(layer, deltas, prev, lower, inputs);
  for (; k + 16 <= inputs; k += 16) BackwardColumns<4, Gather>(layer, deltas, prev, lower, k);
  for (; k + 4 <= inputs; k += 4) BackwardColumns<1, Gather>(layer, deltas, prev, lower, k);
  for (; k < inputs; ++k) {
    double low = 0.0;
    for (std::int32_t j = 0; j < layer.NeuronCount; ++j) {
      TAVO_NEURON& neuron = layer.Neurons[j];
      const double delta = deltas[j];
      if (Gather) {
        low = delta * neuron.Weights[k] + low;
        low = delta * neuron.BiasWeight + low;
      }
      const double rate = kLearningRate * delta;
      neuron.DeltaWeights[k] = rate * prev[k] + neuron.DeltaWeights[k] * kMomentum;
      neuron.Weights[k] = neuron.Weights[k] + neuron.DeltaWeights[k];
    }
    if (Gather) lower[k] = low;
  }
}

// Up to this many weights a layer's rows and momentum terms stay in the second-level cache, so
// they can be walked column block by column block; larger layers are streamed row by row.
constexpr std::int64_t kColumnWalkWeights = 65536;

// The rows of a layer too large for the cache, or of mixed lengths, streamed one after another:
// each adds its share to the errors of the layer below (when `lower` is given) and applies its
// momentum step. Compiled for AVX2 on both vector paths: these loops wait for memory, and
// AVX-512 registers made them no faster.
TAVO_AVX2 __attribute__((noinline)) void BackwardRowByRow(TAVO_LAYER& layer, const double* deltas,
                                                          const double* prev,
                                                          std::int32_t prevCount, double* lower) {
  if (lower != nullptr && prevCount > 0) {
    std::fill_n(lower, static_cast<std::size_t>(prevCount), 0.0);
  }
  for (std::int32_t j = 0; j < layer.NeuronCount; ++j) {
    TAVO_NEURON& neuron = layer.Neurons[j];
    const double delta = deltas[j];
    const std::int32_t inputs = std::min(neuron.InputCount, prevCount);
    double* w = neuron.Weights.get();
    double* dw = neuron.DeltaWeights.get();
    const double rate = kLearningRate * delta;
    if (lower != nullptr) {
      const double viaBias = delta * neuron.BiasWeight;
#pragma omp simd
      for (std::int32_t k = 0; k < inputs; ++k) {
        lower[k] = delta * w[k] + lower[k];
        lower[k] = viaBias + lower[k];
        dw[k] = rate * prev[k] + dw[k] * kMomentum;
        w[k] = w[k] + dw[k];
      }
    } else {
#pragma omp simd
      for (std::int32_t k = 0; k < inputs; ++k) {
        dw[k] = rate * prev[k] + dw[k] * kMomentum;
        w[k] = w[k] + dw[k];
      }
    }
  }
}

// BackwardBody with every Delta of a layer worked out four at a time first, and the rows of
// layers that fit the cache walked column block by column block (eight columns to a register
// when `Wide`).
template <bool Wide>
TAVO_AVX2 TAVO_SHARED void BackwardVector(TAVO_NETWORK& net, const double* target,
                                          std::int32_t targetCount, PassScratch& s) {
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
  const __m256d gain = _mm256_set1_pd(kGain);
  const __m256d one = _mm256_set1_pd(1.0);
  for (std::int32_t l = lastLayer; l >= 1; --l) {
    TAVO_LAYER& layer = net.Layers[l];
    const std::int32_t count = layer.NeuronCount;
    const std::int32_t prevCount = net.Layers[l - 1].NeuronCount;
    const double* prev = s.outputs.data() + s.offsets[static_cast<std::size_t>(l - 1)];
    const double* here = s.outputs.data() + s.offsets[static_cast<std::size_t>(l)];
    std::int32_t j = 0;
    // The output layer's errors were just stored one by one, and are read so.
    for (; l < lastLayer && j + 4 <= count; j += 4) {
      const __m256d o = _mm256_loadu_pd(here + j);
      _mm256_storeu_pd(deltas + j,
                       _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(gain, o), _mm256_sub_pd(one, o)),
                                     _mm256_loadu_pd(errors + j)));
    }
    for (; j < count; ++j) deltas[j] = (kGain * here[j]) * (1.0 - here[j]) * errors[j];
    const bool gatherLower = l > 1;
    const bool uniform = s.fullRows[static_cast<std::size_t>(l)] != 0;
    if (uniform && prevCount > 0 &&
        std::int64_t{count} * std::int64_t{prevCount} <= kColumnWalkWeights) {
      if (gatherLower) {
        BackwardByColumns<true, Wide>(layer, deltas, prev, lower, prevCount);
      } else {
        BackwardByColumns<false, Wide>(layer, deltas, prev, lower, prevCount);
      }
    } else {
      BackwardRowByRow(layer, deltas, prev, prevCount, gatherLower ? lower : nullptr);
    }
    for (j = 0; j < count; ++j) {
      TAVO_NEURON& neuron = layer.Neurons[j];
      neuron.Delta = deltas[j];
      const double rate = kLearningRate * deltas[j];
      neuron.BiasDeltaWeight = rate * kBiasInput + neuron.BiasDeltaWeight * kMomentum;
      neuron.BiasWeight = neuron.BiasWeight + neuron.BiasDeltaWeight;
    }
    std::swap(errors, lower);
  }
}

TAVO_AVX2 void BackwardAvx2(TAVO_NETWORK& net, const double* target, std::int32_t targetCount,
                            PassScratch& s) {
  BackwardVector<false>(net, target, targetCount, s);
}

TAVO_AVX512 void BackwardAvx512(TAVO_NETWORK& net, const double* target, std::int32_t targetCount,
                                PassScratch& s) {
  BackwardVector<true>(net, target, targetCount, s);
}

// True for the window's default shape, 4-5-2, as Build makes it.
inline bool IsDefaultShape(const TAVO_NETWORK& net) {
  if (net.LayerCount != 3 || net.Layers[0].NeuronCount != 4 || net.Layers[1].NeuronCount != 5 ||
      net.Layers[2].NeuronCount != 2) {
    return false;
  }
  const TAVO_NEURON* hidden = net.Layers[1].Neurons.get();
  const TAVO_NEURON* out = net.Layers[2].Neurons.get();
  return hidden[0].InputCount == 4 && hidden[1].InputCount == 4 && hidden[2].InputCount == 4 &&
         hidden[3].InputCount == 4 && hidden[4].InputCount == 4 && out[0].InputCount == 5 &&
         out[1].InputCount == 5;
}

// The forward pass of a 4-5-2 network held in registers, with the arithmetic of the general
// pass: hidden neurons 0 to 3 in the lanes of one vector, neuron 4 beside them, both outputs in
// one vector. Leaves the hidden outputs in `h` (neuron 4 in h4) and the outputs in `y`.
struct DefaultPass {
  __m256d x;  // the inputs
  __m256d h;  // hidden outputs 0 to 3
  double h4;  // hidden output 4
  __m128d y;  // the two outputs
};

TAVO_AVX2 TAVO_SHARED DefaultPass ForwardDefault(TAVO_NETWORK& net, const double* input,
                                                 std::int32_t inputCount) {
  TAVO_NEURON* in = net.Layers[0].Neurons.get();
  TAVO_NEURON* hidden = net.Layers[1].Neurons.get();
  TAVO_NEURON* out = net.Layers[2].Neurons.get();
  alignas(32) double x[4];
  for (int i = 0; i < 4; ++i) {
    x[i] = i < inputCount ? input[i] : 0.0;
    in[i].Net = x[i];
    in[i].Output = x[i];
  }
  DefaultPass pass;
  // From registers: four scalar stores read back as one vector would stall the pass.
  pass.x = _mm256_setr_pd(x[0], x[1], x[2], x[3]);

  const __m256d a0 = _mm256_loadu_pd(hidden[0].Weights.get());
  const __m256d a1 = _mm256_loadu_pd(hidden[1].Weights.get());
  const __m256d a2 = _mm256_loadu_pd(hidden[2].Weights.get());
  const __m256d a3 = _mm256_loadu_pd(hidden[3].Weights.get());
  const __m256d t0 = _mm256_unpacklo_pd(a0, a1);
  const __m256d t1 = _mm256_unpackhi_pd(a0, a1);
  const __m256d t2 = _mm256_unpacklo_pd(a2, a3);
  const __m256d t3 = _mm256_unpackhi_pd(a2, a3);
  __m256d sum = _mm256_setzero_pd();
  sum =
      _mm256_add_pd(_mm256_mul_pd(_mm256_permute2f128_pd(t0, t2, 0x20), _mm256_set1_pd(x[0])), sum);
  sum =
      _mm256_add_pd(_mm256_mul_pd(_mm256_permute2f128_pd(t1, t3, 0x20), _mm256_set1_pd(x[1])), sum);
  sum =
      _mm256_add_pd(_mm256_mul_pd(_mm256_permute2f128_pd(t0, t2, 0x31), _mm256_set1_pd(x[2])), sum);
  sum =
      _mm256_add_pd(_mm256_mul_pd(_mm256_permute2f128_pd(t1, t3, 0x31), _mm256_set1_pd(x[3])), sum);
  const __m256d bias = _mm256_setr_pd(hidden[0].BiasWeight, hidden[1].BiasWeight,
                                      hidden[2].BiasWeight, hidden[3].BiasWeight);
  sum = _mm256_add_pd(_mm256_mul_pd(bias, _mm256_set1_pd(kBiasInput)), sum);
  const double* w4 = hidden[4].Weights.get();
  double sum4 = 0.0;
  for (int k = 0; k < 4; ++k) sum4 = w4[k] * x[k] + sum4;
  sum4 = hidden[4].BiasWeight * kBiasInput + sum4;
  pass.h = ActivateFour(sum);
  pass.h4 = Activate(sum4);
  alignas(32) double nets[4];
  alignas(32) double outs[5];
  _mm256_store_pd(nets, sum);
  _mm256_store_pd(outs, pass.h);
  outs[4] = pass.h4;
  for (int j = 0; j < 4; ++j) {
    hidden[j].Net = nets[j];
    hidden[j].Output = outs[j];
  }
  hidden[4].Net = sum4;
  hidden[4].Output = pass.h4;

  const double* v0 = out[0].Weights.get();
  const double* v1 = out[1].Weights.get();
  __m128d sum2 = _mm_setzero_pd();
  // The hidden outputs are taken from their register: read back from the store above, three
  // of them would wait for it.
  const __m256d hs[4] = {_mm256_permute4x64_pd(pass.h, 0x00), _mm256_permute4x64_pd(pass.h, 0x55),
                         _mm256_permute4x64_pd(pass.h, 0xAA), _mm256_permute4x64_pd(pass.h, 0xFF)};
  for (int k = 0; k < 4; ++k) {
    sum2 = _mm_add_pd(_mm_mul_pd(_mm_setr_pd(v0[k], v1[k]), _mm256_castpd256_pd128(hs[k])), sum2);
  }
  sum2 = _mm_add_pd(_mm_mul_pd(_mm_setr_pd(v0[4], v1[4]), _mm_set1_pd(pass.h4)), sum2);
  sum2 = _mm_add_pd(
      _mm_mul_pd(_mm_setr_pd(out[0].BiasWeight, out[1].BiasWeight), _mm_set1_pd(kBiasInput)), sum2);
  pass.y = _mm256_castpd256_pd128(ActivateFour(_mm256_zextpd128_pd256(sum2)));
  out[0].Net = _mm_cvtsd_f64(sum2);
  out[1].Net = _mm_cvtsd_f64(_mm_unpackhi_pd(sum2, sum2));
  out[0].Output = _mm_cvtsd_f64(pass.y);
  out[1].Output = _mm_cvtsd_f64(_mm_unpackhi_pd(pass.y, pass.y));
  return pass;
}

// The momentum step of one row of four weights: dw = rate * x + dw * momentum, then w += dw.
TAVO_AVX2 TAVO_SHARED void UpdateFour(double* w, double* dw, __m256d rate, __m256d x) {
  const __m256d change = _mm256_add_pd(
      _mm256_mul_pd(rate, x), _mm256_mul_pd(_mm256_loadu_pd(dw), _mm256_set1_pd(kMomentum)));
  _mm256_storeu_pd(dw, change);
  _mm256_storeu_pd(w, _mm256_add_pd(_mm256_loadu_pd(w), change));
}

// The same as a neuron's bias: its change and its new weight.
inline void UpdateBias(TAVO_NEURON& neuron, double rate) {
  neuron.BiasDeltaWeight = rate * kBiasInput + neuron.BiasDeltaWeight * kMomentum;
  neuron.BiasWeight = neuron.BiasWeight + neuron.BiasDeltaWeight;
}

// One learning step of a 4-5-2 network after ForwardDefault, with the arithmetic of
// BackwardBody in the same order for every value.
TAVO_AVX2 TAVO_SHARED void BackwardDefault(TAVO_NETWORK& net, const DefaultPass& pass,
                                           const double* target, std::int32_t targetCount) {
  TAVO_NEURON* hidden = net.Layers[1].Neurons.get();
  TAVO_NEURON* out = net.Layers[2].Neurons.get();
  const __m128d t =
      _mm_setr_pd(targetCount > 0 ? target[0] : 0.0, targetCount > 1 ? target[1] : 0.0);
  const __m128d one2 = _mm_set1_pd(1.0);
  const __m128d delta2 =
      _mm_mul_pd(_mm_mul_pd(_mm_mul_pd(_mm_set1_pd(kGain), pass.y), _mm_sub_pd(one2, pass.y)),
                 _mm_sub_pd(t, pass.y));
  const __m128d rate2 = _mm_mul_pd(_mm_set1_pd(kLearningRate), delta2);
  const double d0 = _mm_cvtsd_f64(delta2);
  const double d1 = _mm_cvtsd_f64(_mm_unpackhi_pd(delta2, delta2));
  const double r0 = _mm_cvtsd_f64(rate2);
  const double r1 = _mm_cvtsd_f64(_mm_unpackhi_pd(rate2, rate2));
  out[0].Delta = d0;
  out[1].Delta = d1;

  double* w0 = out[0].Weights.get();
  double* w1 = out[1].Weights.get();
  double* dw0 = out[0].DeltaWeights.get();
  double* dw1 = out[1].DeltaWeights.get();
  // The hidden neurons' errors, with the output weights of before this step.
  const __m256d vd0 = _mm256_set1_pd(d0);
  const __m256d vd1 = _mm256_set1_pd(d1);
  __m256d lower = _mm256_add_pd(_mm256_mul_pd(vd0, _mm256_loadu_pd(w0)), _mm256_setzero_pd());
  lower = _mm256_add_pd(_mm256_set1_pd(d0 * out[0].BiasWeight), lower);
  lower = _mm256_add_pd(_mm256_mul_pd(vd1, _mm256_loadu_pd(w1)), lower);
  lower = _mm256_add_pd(_mm256_set1_pd(d1 * out[1].BiasWeight), lower);
  double lower4 = d0 * w0[4] + 0.0;
  lower4 = d0 * out[0].BiasWeight + lower4;
  lower4 = d1 * w1[4] + lower4;
  lower4 = d1 * out[1].BiasWeight + lower4;

  UpdateFour(w0, dw0, _mm256_set1_pd(r0), pass.h);
  UpdateFour(w1, dw1, _mm256_set1_pd(r1), pass.h);
  dw0[4] = r0 * pass.h4 + dw0[4] * kMomentum;
  w0[4] = w0[4] + dw0[4];
  dw1[4] = r1 * pass.h4 + dw1[4] * kMomentum;
  w1[4] = w1[4] + dw1[4];
  UpdateBias(out[0], r0);
  UpdateBias(out[1], r1);

  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d delta = _mm256_mul_pd(
      _mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(kGain), pass.h), _mm256_sub_pd(one, pass.h)),
      lower);
  const __m256d rate = _mm256_mul_pd(_mm256_set1_pd(kLearningRate), delta);
  const double delta4 = (kGain * pass.h4) * (1.0 - pass.h4) * lower4;
  const double rate4 = kLearningRate * delta4;
  alignas(32) double deltas[4];
  alignas(32) double rates[4];
  _mm256_store_pd(deltas, delta);
  _mm256_store_pd(rates, rate);
  const __m256d rateLanes[4] = {
      _mm256_permute4x64_pd(rate, 0x00), _mm256_permute4x64_pd(rate, 0x55),
      _mm256_permute4x64_pd(rate, 0xAA), _mm256_permute4x64_pd(rate, 0xFF)};
  for (int j = 0; j < 4; ++j) {
    hidden[j].Delta = deltas[j];
    UpdateFour(hidden[j].Weights.get(), hidden[j].DeltaWeights.get(), rateLanes[j], pass.x);
    UpdateBias(hidden[j], rates[j]);
  }
  hidden[4].Delta = delta4;
  UpdateFour(hidden[4].Weights.get(), hidden[4].DeltaWeights.get(), _mm256_set1_pd(rate4), pass.x);
  UpdateBias(hidden[4], rate4);
}

bool ProcessorHas(ComputePath path) {
  __builtin_cpu_init();
  switch (path) {
    case ComputePath::Baseline:
      return true;
    case ComputePath::Avx2:
      return __builtin_cpu_supports("avx2");
    case ComputePath::Avx512:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
             __builtin_cpu_supports("avx512vl");
  }
  return false;
}

#else

bool ProcessorHas(ComputePath path) { return path == ComputePath::Baseline; }

#endif

ComputePath StartingPath() {
  const char* chosen = std::getenv("TAVO_COMPUTE_PATH");
  const std::string_view name = chosen == nullptr ? "" : chosen;
  if (name == "baseline") return ComputePath::Baseline;
  if (name == "avx2" && ProcessorHas(ComputePath::Avx2)) return ComputePath::Avx2;
  if (ProcessorHas(ComputePath::Avx512)) return ComputePath::Avx512;
  return ProcessorHas(ComputePath::Avx2) ? ComputePath::Avx2 : ComputePath::Baseline;
}

ComputePath& PathInUse() {
  static ComputePath path = StartingPath();
  return path;
}

void Forward(TAVO_NETWORK& net, const double* input, std::int32_t inputCount, PassScratch& s) {
#if TAVO_HAS_AVX2_PATH
  if (PathInUse() == ComputePath::Avx2) return ForwardAvx2(net, input, inputCount, s);
  if (PathInUse() == ComputePath::Avx512) return ForwardAvx512(net, input, inputCount, s);
#endif
  ForwardBaseline(net, input, inputCount, s);
}

#if TAVO_HAS_AVX2_PATH
TAVO_AVX2 void ComputeDefaultAvx2(TAVO_NETWORK& net, const double* input, std::int32_t inputCount) {
  ForwardDefault(net, input, inputCount);
}

TAVO_AVX512 void ComputeDefaultAvx512(TAVO_NETWORK& net, const double* input,
                                      std::int32_t inputCount) {
  ForwardDefault(net, input, inputCount);
}

TAVO_AVX2 void LearnDefaultAvx2(TAVO_NETWORK& net, const double* input, std::int32_t inputCount,
                                const double* target, std::int32_t targetCount) {
  const DefaultPass pass = ForwardDefault(net, input, inputCount);
  BackwardDefault(net, pass, target, targetCount);
}

TAVO_AVX512 void LearnDefaultAvx512(TAVO_NETWORK& net, const double* input, std::int32_t inputCount,
                                    const double* target, std::int32_t targetCount) {
  const DefaultPass pass = ForwardDefault(net, input, inputCount);
  BackwardDefault(net, pass, target, targetCount);
}
#endif

// Whether the pass can take the kernel for the window's default shape.
inline bool TakesDefaultKernel(const TAVO_NETWORK& net) {
#if TAVO_HAS_AVX2_PATH
  return PathInUse() != ComputePath::Baseline && IsDefaultShape(net);
#else
  static_cast<void>(net);
  return false;
#endif
}

void Backward(TAVO_NETWORK& net, const double* target, std::int32_t targetCount, PassScratch& s) {
#if TAVO_HAS_AVX2_PATH
  if (PathInUse() == ComputePath::Avx2) return BackwardAvx2(net, target, targetCount, s);
  if (PathInUse() == ComputePath::Avx512) return BackwardAvx512(net, target, targetCount, s);
#endif
  BackwardBaseline(net, target, targetCount, s);
}

}  // namespace

ComputePath ActiveComputePath() { return PathInUse(); }

bool IsComputePathName(std::string_view name) {
  return name.empty() || name == "baseline" || name == "avx2";
}

bool SelectComputePath(ComputePath path) {
  if (!ProcessorHas(path)) return false;
  PathInUse() = path;
  return true;
}

// The pass's own sigmoid, so that Sigmoid(Net, 0.0) is exactly the Output of every path; the
// exponential overflows to +infinity for x far below s, which gives 0.0, and never fails.
double Sigmoid(double x, double s) { return 1.0 / (ExpOfNegated(x - s) + 1.0); }

void TAVO_NETWORK::Compute(const TAVO_DATA& input, TAVO_DATA& output) {
  ComputeValues(input.Values.get(), input.Count);
  if (LayerCount <= 0) return;
  const TAVO_LAYER& last = Layers[LayerCount - 1];
  output.Resize(last.NeuronCount);
  for (std::int32_t i = 0; i < last.NeuronCount; ++i) output.Set(i, last.Neurons[i].Output);
}

void TAVO_NETWORK::ComputeValues(const double* input, std::int32_t inputCount) {
  // The engine runs on one thread; Busy only marks a pass in progress, so a set flag here would
  // mean re-entry, which nothing does.
  while (*static_cast<volatile std::uint8_t*>(&Busy) != 0) {
  }
  BusyGuard guard(Busy);
  if (LayerCount <= 0) return;
#if TAVO_HAS_AVX2_PATH
  if (TakesDefaultKernel(*this)) {
    if (PathInUse() == ComputePath::Avx512) return ComputeDefaultAvx512(*this, input, inputCount);
    return ComputeDefaultAvx2(*this, input, inputCount);
  }
#endif
  SizeScratch(*this, gScratch);
  Forward(*this, input, inputCount, gScratch);
}

void TAVO_NETWORK::Learn(const TAVO_DATA& input, const TAVO_DATA& target, std::int32_t Continue) {
  LearnValues(input.Values.get(), input.Count, target.Values.get(), target.Count, Continue);
}

void TAVO_NETWORK::LearnValues(const double* input, std::int32_t inputCount, const double* target,
                               std::int32_t targetCount, std::int32_t Continue) {
  if (Continue == 0) {
    RandomizeWeights();
    LearnedCount = 0.0;
  }
  if (LayerCount <= 1) return;
#if TAVO_HAS_AVX2_PATH
  if (TakesDefaultKernel(*this)) {
    {
      while (*static_cast<volatile std::uint8_t*>(&Busy) != 0) {
      }
      BusyGuard guard(Busy);
      if (PathInUse() == ComputePath::Avx512) {
        LearnDefaultAvx512(*this, input, inputCount, target, targetCount);
      } else {
        LearnDefaultAvx2(*this, input, inputCount, target, targetCount);
      }
    }
    LearnedCount = LearnedCount + 1.0;
    return;
  }
#endif
  ComputeValues(input, inputCount);
  Backward(*this, target, targetCount, gScratch);
  LearnedCount = LearnedCount + 1.0;
}
