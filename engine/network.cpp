#include "engine/network.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/passes.h"
#include "fields/field_codec.h"
#include "fields/field_reader.h"

namespace {

// The stream that RandomWeight and the neurons' clearing draw from on this thread: the one a
// build or a fresh start was handed while it runs, the thread's own default stream otherwise.
// One default per thread, so that runs on several threads never draw from each other's weights.
thread_local WeightStream gDefaultWeights;
thread_local WeightStream* gBoundWeights = nullptr;

WeightStream& DrawingStream() {
  return gBoundWeights != nullptr ? *gBoundWeights : gDefaultWeights;
}

// Binds `stream` as the drawing stream for its lifetime, and the one before again afterwards.
class DrawFrom {
 public:
  explicit DrawFrom(WeightStream& stream) : previous_(gBoundWeights) { gBoundWeights = &stream; }
  DrawFrom(const DrawFrom&) = delete;
  DrawFrom& operator=(const DrawFrom&) = delete;
  ~DrawFrom() { gBoundWeights = previous_; }

 private:
  WeightStream* previous_;
};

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

double RandomWeight() { return DrawingStream().NextWeight(); }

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
  defaultShape_ = false;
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

// True for the window's default shape, 4-5-2, as Build makes it.
bool IsDefaultShape(const TAVO_NETWORK& net) {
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

}  // namespace

bool IsStrictTopology(std::string_view topology) {
  std::size_t from = 0;
  while (true) {
    const std::size_t to = std::min(topology.find('-', from), topology.size());
    const std::string_view layer = topology.substr(from, to - from);
    if (layer.empty() || layer.front() == '0' ||
        layer.find_first_not_of("0123456789") != std::string_view::npos) {
      return false;
    }
    if (to == topology.size()) return true;
    from = to + 1;
  }
}

std::optional<std::uint64_t> WeightsBeyondBuild(std::string_view topology) {
  if (!IsStrictTopology(topology)) return std::nullopt;
  constexpr std::uint64_t kAll = std::numeric_limits<std::uint64_t>::max();
  constexpr auto kBuildMost = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
  std::uint64_t weights = 0;
  std::uint64_t previous = 1;  // an input neuron has one weight
  bool beyond = false;
  for (std::size_t from = 0; from <= topology.size();) {
    const std::size_t to = std::min(topology.find('-', from), topology.size());
    std::uint64_t size = 0;
    const auto read = std::from_chars(topology.data() + from, topology.data() + to, size);
    if (read.ec != std::errc()) size = kAll;  // more digits than 64 bits hold
    beyond = beyond || size > kBuildMost;
    const std::uint64_t layer = size != 0 && previous > kAll / size ? kAll : size * previous;
    weights = layer > kAll - weights ? kAll : weights + layer;
    previous = size;
    from = to + 1;
  }
  if (!beyond) return std::nullopt;
  return weights;
}

NetworkSize MeasureTopology(std::string_view topology) {
  return PlanSizes(ReadTopology(topology)).size;
}

bool BuildsNetworkWithOutputs(std::string_view topology) {
  const std::vector<std::int32_t> sizes = ReadTopology(topology);
  return sizes.size() >= 2 &&
         std::all_of(sizes.begin(), sizes.end(), [](std::int32_t n) { return n > 0; });
}

void TAVO_NETWORK::Build(std::string_view topology, std::int64_t maxBytes) {
  Build(topology, DrawingStream(), maxBytes);
}

void TAVO_NETWORK::Build(std::string_view topology, WeightStream& weights, std::int64_t maxBytes) {
  const std::uint64_t start = weights.State();
  try {
    const DrawFrom drawing(weights);
    BuildLayers(topology, maxBytes);
  } catch (...) {
    weights.SetState(start);
    throw;
  }
}

void TAVO_NETWORK::BuildLayers(std::string_view topology, std::int64_t maxBytes) {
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
  defaultShape_ = IsDefaultShape(*this);
}

void TAVO_NETWORK::Swap(TAVO_NETWORK& other) noexcept {
  std::swap(LayerCount, other.LayerCount);
  Layers.swap(other.Layers);
  std::swap(SynapseCount, other.SynapseCount);
  std::swap(LearnedCount, other.LearnedCount);
  std::swap(Busy, other.Busy);
  std::swap(defaultShape_, other.defaultShape_);
}

void TAVO_NETWORK::RandomizeWeights() { RandomizeWeights(DrawingStream()); }

void TAVO_NETWORK::RandomizeWeights(WeightStream& weights) {
  for (std::int32_t l = 1; l < LayerCount; ++l) {
    TAVO_LAYER& layer = Layers[l];
    for (std::int32_t j = 0; j < layer.NeuronCount; ++j) {
      TAVO_NEURON& neuron = layer.Neurons[j];
      for (std::int32_t k = 0; k < neuron.InputCount; ++k) {
        neuron.Weights[k] = weights.NextWeight();
        neuron.DeltaWeights[k] = 0.0;
      }
      neuron.BiasWeight = weights.NextWeight();
      neuron.BiasDeltaWeight = 0.0;
    }
  }
}

namespace {

thread_local PassScratch gScratch;

// Grows the scratch for `net`, never shrinks it: a resize, even to the same size, is a call that
// may throw, and in WebAssembly each such call within the busy guard detours through JavaScript.
void SizeScratch(const TAVO_NETWORK& net, PassScratch& s) {
  const auto layers = static_cast<std::size_t>(net.LayerCount);
  if (s.offsets.size() < layers + 1) s.offsets.resize(layers + 1);
  if (s.fullRows.size() < layers) s.fullRows.resize(layers);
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

bool ProcessorHas(ComputePath path) {
#if defined(TAVO_X86_KERNELS)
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
#else
  return path == ComputePath::Baseline;
#endif
}

const PassKernels& KernelsOf(ComputePath path) {
#if defined(TAVO_X86_KERNELS)
  if (path == ComputePath::Avx2) return kAvx2Kernels;
  if (path == ComputePath::Avx512) return kAvx512Kernels;
#else
  static_cast<void>(path);
#endif
  return kBaselineKernels;
}

ComputePath StartingPath() {
  const char* chosen = std::getenv("TAVO_COMPUTE_PATH");
  const std::string_view name = chosen == nullptr ? "" : chosen;
  if (name == "baseline") return ComputePath::Baseline;
  if (name == "avx2" && ProcessorHas(ComputePath::Avx2)) return ComputePath::Avx2;
  if (ProcessorHas(ComputePath::Avx512)) return ComputePath::Avx512;
  return ProcessorHas(ComputePath::Avx2) ? ComputePath::Avx2 : ComputePath::Baseline;
}

// The path every pass takes and its table of kernels, chosen once.
struct ActivePath {
  ComputePath path;
  const PassKernels* kernels;
};

ActivePath& InUse() {
  static ActivePath active = [] {
    const ComputePath path = StartingPath();
    return ActivePath{path, &KernelsOf(path)};
  }();
  return active;
}

}  // namespace

ComputePath ActiveComputePath() { return InUse().path; }

bool IsComputePathName(std::string_view name) {
  return name.empty() || name == "baseline" || name == "avx2";
}

bool SelectComputePath(ComputePath path) {
  if (!ProcessorHas(path)) return false;
  InUse() = ActivePath{path, &KernelsOf(path)};
  return true;
}

void TAVO_NETWORK::Compute(const TAVO_DATA& input, TAVO_DATA& output) {
  ComputeValues(input.Values.get(), input.Count);
  if (LayerCount <= 0) return;
  const TAVO_LAYER& last = Layers[LayerCount - 1];
  output.Resize(last.NeuronCount);
  for (std::int32_t i = 0; i < last.NeuronCount; ++i) output.Set(i, last.Neurons[i].Output);
}

namespace {

// The engine runs on one thread; Busy only marks a pass in progress, so a set flag here would
// mean re-entry, which nothing does.
void WaitWhileBusy(const std::uint8_t& busy) {
  while (*static_cast<const volatile std::uint8_t*>(&busy) != 0) {
  }
}

}  // namespace

void TAVO_NETWORK::ComputeValues(const double* input, std::int32_t inputCount) {
  WaitWhileBusy(Busy);
  BusyGuard guard(Busy);
  if (LayerCount <= 0) return;
  const PassKernels& kernels = *InUse().kernels;
  if (defaultShape_ && kernels.ComputeSmall != nullptr) {
    return kernels.ComputeSmall(*this, input, inputCount);
  }
  SizeScratch(*this, gScratch);
  kernels.Forward(*this, input, inputCount, gScratch);
}

void TAVO_NETWORK::Learn(const TAVO_DATA& input, const TAVO_DATA& target, std::int32_t Continue) {
  LearnValues(input.Values.get(), input.Count, target.Values.get(), target.Count, Continue);
}

void TAVO_NETWORK::LearnValues(const double* input, std::int32_t inputCount, const double* target,
                               std::int32_t targetCount, std::int32_t Continue) {
  LearnValues(input, inputCount, target, targetCount, Continue, LearningRule{}, DrawingStream());
}

void TAVO_NETWORK::LearnValues(const double* input, std::int32_t inputCount, const double* target,
                               std::int32_t targetCount, std::int32_t Continue,
                               const LearningRule& rule) {
  LearnValues(input, inputCount, target, targetCount, Continue, rule, DrawingStream());
}

void TAVO_NETWORK::LearnValues(const double* input, std::int32_t inputCount, const double* target,
                               std::int32_t targetCount, std::int32_t Continue,
                               const LearningRule& rule, WeightStream& weights) {
  if (Continue == 0) {
    RandomizeWeights(weights);
    LearnedCount = 0.0;
  }
  if (LayerCount <= 1) return;
  const PassKernels& kernels = *InUse().kernels;
  if (defaultShape_ && kernels.LearnSmall != nullptr) {
    {
      WaitWhileBusy(Busy);
      BusyGuard guard(Busy);
      kernels.LearnSmall(*this, input, inputCount, target, targetCount, rule);
    }
    LearnedCount = LearnedCount + 1.0;
    return;
  }
  ComputeValues(input, inputCount);
  kernels.Backward(*this, target, targetCount, rule, gScratch);
  LearnedCount = LearnedCount + 1.0;
}
