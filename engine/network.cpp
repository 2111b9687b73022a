#include "engine/network.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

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

WeightGenerator gWeights;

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
  Weights.reset(new double[n]);
  DeltaWeights.reset(new double[n]);
  InputCount = inputCount;
  for (std::size_t k = 0; k < n; ++k) {
    Weights[k] = RandomWeight();
    DeltaWeights[k] = 0.0;
  }
}

void TAVO_NEURON::Clear() {
  InputCount = 0;
  Weights.reset();
  Net = 0.0;
  Output = 0.0;
  Delta = 0.0;
  DeltaWeights.reset();
  BiasWeight = RandomWeight();
  BiasDeltaWeight = 0.0;
}

TAVO_LAYER::TAVO_LAYER() { Clear(); }

TAVO_LAYER::~TAVO_LAYER() = default;

void TAVO_LAYER::Init(std::int32_t neuronCount, std::int32_t inputCount) {
  Clear();
  if (neuronCount <= 0) return;
  Neurons.reset(new TAVO_NEURON[static_cast<std::size_t>(neuronCount)]);
  NeuronCount = neuronCount;
  for (std::int32_t i = 0; i < neuronCount; ++i) Neurons[i].Init(inputCount);
}

void TAVO_LAYER::Clear() {
  NeuronCount = 0;
  Neurons.reset();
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

// The passes' inner loops run twice as wide where the processor has AVX2; the choice is made
// once, when the program loads. Results may differ from the baseline only in the order in which
// a dot product is summed.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define TAVO_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define TAVO_VECTOR_CLONES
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
};

thread_local PassScratch gScratch;

void SizeScratch(const TAVO_NETWORK& net, PassScratch& s) {
  s.offsets.resize(static_cast<std::size_t>(net.LayerCount) + 1);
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
  }
}

// e^x for the forward pass, without a library call: x = (64k + j) ln2/64 + r with |r| <= ln2/128,
// e^x = 2^k * 2^(j/64) * e^r, and e^r by its Taylor series to the fifth power (truncation below
// 1e-16 relative). Within two units in the last place of std::exp, which takes over beyond
// |x| = 708, where the result would leave the normal range, and for NaN.
class ForwardExp {
 public:
  ForwardExp() {
    for (int j = 0; j < 64; ++j) table_[j] = std::exp2(j / 64.0);
  }

  double operator()(double x) const {
    if (!(std::fabs(x) < 708.0)) return std::exp(x);
    constexpr double kScale = 64.0 / 0.6931471805599453;
    constexpr double kRound = 6755399441055744.0;  // 1.5 * 2^52: adding it rounds to an integer
    // ln2/64 in two parts; the first has 21 low zero bits, so kd * kStepHi is exact.
    constexpr double kStepHi = 6.93147180369123816490e-01 / 64.0;
    constexpr double kStepLo = 1.90821492927058770002e-10 / 64.0;
    const double kd = (x * kScale + kRound) - kRound;
    const double r = (x - kd * kStepHi) - kd * kStepLo;
    const auto k = static_cast<std::int64_t>(kd);
    // Estrin's order: shorter dependency chains than Horner's, and a pass is latency-bound.
    const double r2 = r * r;
    const double p = (1.0 + r) + r2 * ((0.5 + r * (1.0 / 6)) + r2 * (1.0 / 24 + r * (1.0 / 120)));
    const auto bits =
        std::bit_cast<std::uint64_t>(table_[k & 63]) + (static_cast<std::uint64_t>(k >> 6) << 52);
    return std::bit_cast<double>(bits) * p;
  }

 private:
  double table_[64];
};

const ForwardExp kForwardExp;

// Below this many inputs a plain loop beats the vector code's set-up and tail.
constexpr std::int32_t kShortRow = 8;

inline double Dot(const double* weights, const double* inputs, std::int32_t count) {
  double sum = 0.0;
  if (count < kShortRow) {
    for (std::int32_t k = 0; k < count; ++k) sum = weights[k] * inputs[k] + sum;
    return sum;
  }
#pragma omp simd reduction(+ : sum)
  for (std::int32_t k = 0; k < count; ++k) sum += weights[k] * inputs[k];
  return sum;
}

// The forward pass proper: the caller holds Busy and has sized the scratch. `input` holds
// `inputCount` values; missing ones read 0.0.
TAVO_VECTOR_CLONES void Forward(TAVO_NETWORK& net, const double* input, std::int32_t inputCount,
                                PassScratch& s) {
  TAVO_LAYER& first = net.Layers[0];
  double* out = s.outputs.data();
  for (std::int32_t i = 0; i < first.NeuronCount; ++i) {
    const double v = i < inputCount ? input[i] : 0.0;
    first.Neurons[i].Net = v;
    first.Neurons[i].Output = v;
    out[i] = v;
  }
  for (std::int32_t l = 1; l < net.LayerCount; ++l) {
    const std::int32_t prevCount = net.Layers[l - 1].NeuronCount;
    const double* prev = out + s.offsets[static_cast<std::size_t>(l - 1)];
    double* here = out + s.offsets[static_cast<std::size_t>(l)];
    TAVO_LAYER& layer = net.Layers[l];
    const std::int32_t count = layer.NeuronCount;
    for (std::int32_t j = 0; j < count; ++j) {
      TAVO_NEURON& neuron = layer.Neurons[j];
      const std::int32_t inputs = std::min(neuron.InputCount, prevCount);
      const double sum = neuron.BiasWeight * kBiasInput + Dot(neuron.Weights.get(), prev, inputs);
      neuron.Net = sum;
      neuron.Output = Sigmoid(sum, 0.0);
      here[j] = neuron.Output;
    }
  }
}

// One back-propagation step after Forward. Walking down from the output layer, each neuron's
// pass over its weights does three things at once: it adds its share to the errors of the layer
// below (with its weights of before this step), sets its momentum terms, and applies them. Each
// error still gathers the next layer's neurons in index order, weight term before bias term.
TAVO_VECTOR_CLONES void Backward(TAVO_NETWORK& net, const double* target, std::int32_t targetCount,
                                 PassScratch& s) {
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
    if (gatherLower) std::fill(lower, lower + prevCount, 0.0);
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

}  // namespace

// The exponential is the forward pass's own; it overflows to +infinity for x far below s, which
// gives 0.0, and never fails.
double Sigmoid(double x, double s) { return 1.0 / (kForwardExp(s - x) + 1.0); }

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
  ComputeValues(input, inputCount);
  Backward(*this, target, targetCount, gScratch);
  LearnedCount = LearnedCount + 1.0;
}
