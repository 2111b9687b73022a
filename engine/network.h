// A small multilayer perceptron of sigmoid neurons, trained online by back-propagation with
// momentum, and driven through dash-separated vector texts ("0.25-0.5-0.75-0.1").
//
// The four classes keep their data in public fields that the engine and the network file read
// and write directly. An owned array is null exactly when its count is 0. None of the classes is
// copyable. The engine reports no errors: bad values are absorbed into defaults, and only a
// topology too large for memory throws (see TAVO_NETWORK::Build).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/random.h"

// Factor of the sigmoid's slope in every Delta.
inline constexpr double kGain = 1.0;
// Factor of every new weight change.
inline constexpr double kLearningRate = 0.1;
// Share of a weight's previous change added to its new change.
inline constexpr double kMomentum = 0.5;
// The constant input that every BiasWeight multiplies.
inline constexpr double kBiasInput = -1.0;

// The two factors of a learning step: a weight's new change is Rate × Delta × its input plus
// Momentum × its previous change. The engine takes any values as they are; a run offers only
// those of RuleInRange. The defaults are Learn's.
struct LearningRule {
  double Rate = kLearningRate;
  double Momentum = kMomentum;
  bool operator==(const LearningRule&) const = default;
};

// The highest learning rate a run accepts.
inline constexpr double kMaxLearningRate = 10.0;

// True for a rate a run learns with: from 0 to kMaxLearningRate.
constexpr bool RateInRange(double rate) { return rate >= 0.0 && rate <= kMaxLearningRate; }
// True for a momentum a run learns with: from 0 up to, but not including, 1 (at 1 a change would
// never fade).
constexpr bool MomentumInRange(double momentum) { return momentum >= 0.0 && momentum < 1.0; }
// True when both factors of `rule` are in range.
constexpr bool RuleInRange(const LearningRule& rule) {
  return RateInRange(rule.Rate) && MomentumInRange(rule.Momentum);
}

// Largest network Build will allocate, in bytes of neurons and weight arrays together (256 MiB,
// about 16 million weights, built in under a second); beyond it Build throws instead of letting
// the system run out of memory or the window stand still for long.
inline constexpr std::int64_t kMaxNetworkBytes = std::int64_t{1} << 28;

// A counted vector of doubles; Get of an index outside it yields 0.0, Set there does nothing.
class TAVO_DATA {
 public:
  std::int32_t Count = 0;
  std::unique_ptr<double[]> Values;

  // Makes a vector of `count` values (none for a count of 0 or below).
  explicit TAVO_DATA(std::int32_t count = 0);
  TAVO_DATA(const TAVO_DATA&) = delete;
  TAVO_DATA& operator=(const TAVO_DATA&) = delete;
  ~TAVO_DATA();

  // Replaces the values with `count` new ones of undefined content; 0 or below empties it.
  void Resize(std::int32_t count);
  // Stores `value` at `index`; an index outside 0..Count-1 is ignored.
  void Set(std::int32_t index, double value) {
    if (index >= 0 && index < Count) Values[index] = value;
  }
  // Returns the value at `index`, or 0.0 for an index outside 0..Count-1.
  double Get(std::int32_t index) const { return index >= 0 && index < Count ? Values[index] : 0.0; }
  // Frees the values, leaving an empty vector.
  void Release();
};

// A neuron's view of its row in the layer's block of weights: indexed like the array it
// replaces, null for a neuron without input weights. It owns nothing.
class WeightRow {
 public:
  WeightRow() = default;
  // Views the row that starts at `data`; null views nothing.
  explicit WeightRow(double* data) noexcept : data_(data) {}

  // Weight `k` of the row; `k` must lie within the neuron's InputCount.
  double& operator[](std::ptrdiff_t k) const noexcept { return data_[k]; }
  // The row's first weight, or null; the row's weights are contiguous.
  double* get() const noexcept { return data_; }
  // True when the row holds weights.
  explicit operator bool() const noexcept { return data_ != nullptr; }
  // A null row compares equal to nullptr.
  friend bool operator==(const WeightRow& row, std::nullptr_t) noexcept {
    return row.data_ == nullptr;
  }

 private:
  double* data_ = nullptr;
};

// One sigmoid neuron: its input weights, their momentum terms and the state of the last pass.
// Inside a layer its Weights and DeltaWeights view rows of the layer's one block; a neuron given
// weights by its own Init keeps them in a block of its own.
class TAVO_NEURON {
 public:
  std::int32_t InputCount = 0;
  WeightRow Weights;
  double Delta = 0.0;
  WeightRow DeltaWeights;
  double BiasWeight = 0.0;
  double BiasDeltaWeight = 0.0;
  double Net = 0.0;
  double Output = 0.0;

  // Makes a neuron without input weights and with a random bias weight (see RandomWeight).
  TAVO_NEURON();
  TAVO_NEURON(const TAVO_NEURON&) = delete;
  TAVO_NEURON& operator=(const TAVO_NEURON&) = delete;
  ~TAVO_NEURON();

  // Replaces the weights with `inputCount` random ones and zero momentum terms (none for 0 or
  // below) in a block of the neuron's own; the bias weight is drawn anew.
  void Init(std::int32_t inputCount);
  // Drops the weights, zeroes Net, Output, Delta and BiasDeltaWeight, draws a new BiasWeight.
  void Clear();

 private:
  friend class TAVO_LAYER;
  // Gives the neuron `inputCount` random weights and zero momentum terms in the rows at
  // `weights` and `deltaWeights`, which its layer owns.
  void InitRows(std::int32_t inputCount, double* weights, double* deltaWeights);
  // InitRows without the Clear before it.
  void FillRows(std::int32_t inputCount, double* weights, double* deltaWeights);

  std::unique_ptr<double[]> ownBlock_;
};

// One fully connected layer of neurons, whose weights lie in one block: the rows of Weights one
// after another, then the rows of DeltaWeights.
class TAVO_LAYER {
 public:
  std::int32_t NeuronCount = 0;
  std::unique_ptr<TAVO_NEURON[]> Neurons;

  // Makes an empty layer.
  TAVO_LAYER();
  TAVO_LAYER(const TAVO_LAYER&) = delete;
  TAVO_LAYER& operator=(const TAVO_LAYER&) = delete;
  ~TAVO_LAYER();

  // Replaces the neurons with `neuronCount` fresh ones of `inputCount` weights each; a count of
  // 0 or below leaves the layer empty.
  void Init(std::int32_t neuronCount, std::int32_t inputCount);
  // Destroys all neurons and the block of weights.
  void Clear();

 private:
  struct BlockDelete {
    void operator()(double* block) const noexcept;
  };
  std::unique_ptr<double[], BlockDelete> block_;
};

// The network: layer 0 takes the inputs, the last layer gives the outputs.
class TAVO_NETWORK {
 public:
  std::int32_t LayerCount = 0;
  std::unique_ptr<TAVO_LAYER[]> Layers;
  // Sum over every layer after the first of its size times the previous size, as read from the
  // topology (so it may be negative for negative sizes); clamped to the int32 range.
  std::int32_t SynapseCount = 0;
  double LearnedCount = 0.0;
  // 1 while a forward pass runs; never left set when a pass ends, also by an exception.
  std::uint8_t Busy = 0;

  // Makes an empty network.
  TAVO_NETWORK();
  TAVO_NETWORK(const TAVO_NETWORK&) = delete;
  TAVO_NETWORK& operator=(const TAVO_NETWORK&) = delete;
  ~TAVO_NETWORK();

  // Rebuilds the network from a topology text such as "4-5-2" with random weights drawn from
  // `weights`. Counting stops at the first field that is empty after trimming; a field without a
  // leading number gives an empty layer. Throws std::length_error ("network too large: N
  // weights") before allocating when the network would exceed `maxBytes` of neurons and weight
  // arrays, and leaves the network empty and `weights` where it was whenever it throws.
  //
  // The draws, each one NextWeight of `weights`, in this order: layer by layer from the input
  // layer, first one bias weight for each new neuron of the layer (its constructor's, which the
  // next replaces), then neuron by neuron its bias weight again and its weights in index order.
  // A neuron of the input layer has one weight, of every later layer one for each neuron of the
  // layer before (none after an empty layer). So "2-1" draws b b, b w, b w, then b, b w w.
  void Build(std::string_view topology, WeightStream& weights,
             std::int64_t maxBytes = kMaxNetworkBytes);
  // Build drawing from this thread's default stream (see RandomWeight).
  void Build(std::string_view topology, std::int64_t maxBytes = kMaxNetworkBytes);
  // Exchanges everything this network holds with `other`, so a network can be built or loaded
  // aside and take the place of this one only when that succeeded.
  void Swap(TAVO_NETWORK& other) noexcept;
  // Empties the network; may be called any number of times.
  void Clear();
  // Gives every neuron after the input layer fresh random weights drawn from `weights` and zero
  // momentum terms: layer by layer, neuron by neuron, its weights in index order, then its bias.
  void RandomizeWeights(WeightStream& weights);
  // RandomizeWeights drawing from this thread's default stream.
  void RandomizeWeights();

  // Runs one forward pass; `output` becomes the last layer's outputs. An empty network leaves
  // `output` as it was. Missing inputs read 0.0, extra ones are ignored.
  void Compute(const TAVO_DATA& input, TAVO_DATA& output);
  // Learns one example by back-propagation with momentum; `Continue` 0 first draws new weights
  // and restarts LearnedCount. A network of fewer than two layers learns nothing. The error of a
  // hidden neuron j is the sum over every neuron m of the layer above, in index order, of
  // Delta(m) × Weights(m)[j] and then Delta(m) × BiasWeight(m): each neuron above adds its bias
  // weight times its Delta as well as the weight that links it to j, as the worked example of
  // back-propagation requires, all with the weights of before the step.
  void Learn(const TAVO_DATA& input, const TAVO_DATA& target, std::int32_t Continue);

  // Compute and Learn on plain arrays of `inputCount` and `targetCount` values, for callers
  // that keep their own vectors; same rules, and nothing is allocated per call.
  void ComputeValues(const double* input, std::int32_t inputCount);
  void LearnValues(const double* input, std::int32_t inputCount, const double* target,
                   std::int32_t targetCount, std::int32_t Continue);
  // LearnValues with the factors of `rule` instead of the defaults, and with `Continue` 0 drawing
  // the new weights from `weights` (as RandomizeWeights does); every path gives the same bits
  // for the same rule, and the default rule gives exactly the bits of LearnValues.
  void LearnValues(const double* input, std::int32_t inputCount, const double* target,
                   std::int32_t targetCount, std::int32_t Continue, const LearningRule& rule,
                   WeightStream& weights);
  // The same, drawing from this thread's default stream.
  void LearnValues(const double* input, std::int32_t inputCount, const double* target,
                   std::int32_t targetCount, std::int32_t Continue, const LearningRule& rule);

  // Forward pass on a vector text; `output` becomes the outputs' vector text (FormatReal
  // fields), or the empty text for a network without layers.
  void ComputeText(std::string_view input, std::string& output);
  // One learning step on an input and a target vector text; see Learn for `Continue`.
  void LearnText(std::string_view input, std::string_view target, std::int32_t Continue);
  // LearnText with the factors of `rule`, drawing from `weights` (see LearnValues).
  void LearnText(std::string_view input, std::string_view target, std::int32_t Continue,
                 const LearningRule& rule, WeightStream& weights);

 private:
  // Build's work, drawing from the stream it bound.
  void BuildLayers(std::string_view topology, std::int64_t maxBytes);

  // True when Build made the window's default shape, 4-5-2, which the vector paths pass with a
  // kernel of its own: chosen once here, not at every pass. A caller that gives the layers or
  // rows of such a network anew (TAVO_LAYER::Init, TAVO_NEURON::Init) keeps their sizes, or
  // builds it again.
  bool defaultShape_ = false;
};

// Calls `visit(layerIndex, neuron)` for every neuron of `network`, layer by layer from the input
// layer and in index order within a layer; `Network` may be const.
template <class Network, class Visit>
void ForEachNeuron(Network& network, Visit visit) {
  for (std::int32_t l = 0; l < network.LayerCount; ++l) {
    auto& layer = network.Layers[l];
    for (std::int32_t n = 0; n < layer.NeuronCount; ++n) visit(l, layer.Neurons[n]);
  }
}

// Returns 1 / (1 + e^(s - x)); an overflowing exponential gives 0.0.
double Sigmoid(double x, double s);

// Draws one starting weight, a non-zero multiple of 0.001 between -0.999 and 0.999, from the
// stream handed to the Build or the fresh start running on this thread, and otherwise from the
// thread's default stream. That stream is WeightStream's default, one per thread, and nothing
// reseeds it: whoever wants repeatable weights hands a stream in.
double RandomWeight();

// Bytes of neurons and weight arrays that Build would allocate for `topology`, and its weights;
// both saturate instead of overflowing.
struct NetworkSize {
  std::int64_t Weights = 0;
  std::int64_t Bytes = 0;
};
NetworkSize MeasureTopology(std::string_view topology);

// True when Build makes of `topology` a network that computes: at least two layers, each with a
// neuron ("abc", "", "4--2" and "4-0-2" do not). Build itself builds what it can of any text.
bool BuildsNetworkWithOutputs(std::string_view topology);

// True when `topology` is written strictly: layer sizes from 1 up in decimal digits, without a
// leading zero, joined by single '-', nothing else. Build reads laxer texts; a command that
// names a network and a strict reading of a file want this one.
bool IsStrictTopology(std::string_view topology);

// The weights of a strictly written `topology` that has a layer beyond the 2^31 - 1 neurons
// Build reads it as, every layer counted in full as MeasureTopology counts, saturating at
// 2^64 - 1: what a refusal of such a network names. Nothing for any other text, whose weights
// MeasureTopology (and Build's NetworkTooLargeError) count.
std::optional<std::uint64_t> WeightsBeyondBuild(std::string_view topology);

// The code paths of the passes. All give the same bits: every sum is taken in the order the
// learning rule states, and no multiplication is fused with an addition.
enum class ComputePath : std::uint8_t {
  Baseline,  // plain code for any x86-64 or other processor
  Avx2,      // four neurons at a time in AVX2 registers
  Avx512,    // as Avx2 with 32 registers, and the learning step eight weights to a register
};

// The path the passes take: the widest the processor has, unless the environment variable
// TAVO_COMPUTE_PATH, read once before the first pass, is "baseline" or "avx2".
ComputePath ActiveComputePath();
// True for a value of TAVO_COMPUTE_PATH that chooses a path ("baseline", "avx2") and for the empty
// text; for any other value the passes quietly take the widest path, so a caller may refuse it.
bool IsComputePathName(std::string_view name);
// Makes every later pass take `path`; returns false, changing nothing, when the processor
// lacks it.
bool SelectComputePath(ComputePath path);
