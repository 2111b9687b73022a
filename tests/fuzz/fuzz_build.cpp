// Build on arbitrary topology texts, then ComputeText and LearnText on arbitrary vector texts:
// the network has the shape the reading rules give, or Build refuses it with its message when
// it passes the limit it is given (the target's small one, and kMaxNetworkBytes); ComputeText and
// LearnText give exactly what Compute and Learn give on vectors read field by field with GetField,
// and the output text holds one FormatReal field per output neuron.
//
// Input: four lines: the topology, the input text, the target text, and "0" to start learning
// afresh (anything else goes on).
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/network.h"
#include "fields/field_codec.h"
#include "fields/field_reader.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Networks above this many bytes are refused by Build, which keeps every input fast; the refusal
// is the same code for any limit, and kMaxNetworkBytes is checked as well beyond it.
constexpr std::int64_t kLimitBytes = std::int64_t{1} << 14;

constexpr std::uint64_t kSeed = 0x7A40;

// Past this many outputs the output text is checked field by field only; more would add nothing
// to the SetField comparison but time.
constexpr std::int32_t kSetFieldOutputs = 16;

// Field i of `text` read as GetField and the decimal reading give it, for i below `count`.
void ReadByIndex(std::string_view text, std::int32_t count, TAVO_DATA& vector) {
  vector.Resize(count);
  std::string field;
  for (std::int32_t i = 0; i < count; ++i) {
    GetField(text, '-', field, i, '"');
    vector.Set(i, ReadDecimalNumber(field));
  }
}

// Builds `topology` under the target's limit with the same weights every run.
void BuildFixed(TAVO_NETWORK& net, std::string_view topology) {
  WeightStream weights(kSeed);
  net.Build(topology, weights, kLimitBytes);
}

// Requires `build` to refuse `plan`'s network with its message and leave `net` empty.
template <typename BuildIt>
void RequireRefused(TAVO_NETWORK& net, const NetworkPlan& plan, BuildIt build) {
  net.Build("2-1");
  try {
    build();
    Require(false, "networks beyond the limit are refused");
  } catch (const std::length_error& e) {
    Require(e.what() == "network too large: " + FormatInteger(plan.weights) + " weights",
            "refusal names the weights:",
            std::string(e.what()) + ", expected " + FormatInteger(plan.weights));
  }
  Require(net.LayerCount == 0 && net.Layers == nullptr && net.SynapseCount == 0,
          "a refused network is empty");
}

std::int32_t SynapsesOf(const std::vector<std::int32_t>& sizes) {
  std::int64_t sum = 0;
  for (std::size_t i = 1; i < sizes.size(); ++i) {
    const std::int64_t term = std::int64_t{sizes[i]} * sizes[i - 1];
    if (__builtin_add_overflow(sum, term, &sum)) sum = term > 0 ? INT64_MAX : INT64_MIN;
  }
  return static_cast<std::int32_t>(sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : sum);
}

void RequireSameState(const TAVO_NETWORK& a, const TAVO_NETWORK& b, const char* what) {
  Require(a.LayerCount == b.LayerCount && SameDouble(a.LearnedCount, b.LearnedCount), what);
  for (std::int32_t l = 0; l < a.LayerCount; ++l) {
    for (std::int32_t j = 0; j < a.Layers[l].NeuronCount; ++j) {
      const TAVO_NEURON& x = a.Layers[l].Neurons[j];
      const TAVO_NEURON& y = b.Layers[l].Neurons[j];
      Require(SameDouble(x.Output, y.Output) && SameDouble(x.Net, y.Net), what);
      Require(SameDouble(x.Delta, y.Delta), what);
      if (l == 0) continue;
      for (std::int32_t k = 0; k < x.InputCount; ++k) {
        Require(SameDouble(x.Weights[k], y.Weights[k]), what);
        Require(SameDouble(x.DeltaWeights[k], y.DeltaWeights[k]), what);
      }
      Require(SameDouble(x.BiasWeight, y.BiasWeight), what);
      Require(SameDouble(x.BiasDeltaWeight, y.BiasDeltaWeight), what);
    }
  }
}

// `in` holds the fields of `input` read one by one with GetField.
void CheckCompute(TAVO_NETWORK& net, std::string_view input, const TAVO_DATA& in) {
  std::string text = "old";
  net.ComputeText(input, text);
  Require(net.Busy == 0, "Busy cleared after ComputeText");
  if (net.LayerCount == 0) {
    Require(text.empty(), "an empty network answers with the empty text");
    return;
  }
  const TAVO_LAYER& last = net.Layers[net.LayerCount - 1];
  // Written as SetField writes each FormatReal output into the empty text; checked field by
  // field, and against SetField itself for up to kSetFieldOutputs outputs (writing each field
  // anew costs quadratic time).
  FieldReader reader(text, '-', '"');
  std::string field;
  std::string expected;
  for (std::int32_t i = 0; i < last.NeuronCount; ++i) {
    const double output = last.Neurons[i].Output;
    if (net.LayerCount > 1) {
      Require(std::isnan(output) || (output >= 0.0 && output <= 1.0),
              "a sigmoid output lies in [0, 1]");
    }
    Require(reader.Next(field) && field == FormatReal(output), "one FormatReal field per output");
    if (last.NeuronCount <= kSetFieldOutputs) SetField(expected, '-', FormatReal(output), i, '"');
  }
  Require(!reader.Next(field) || last.NeuronCount == 0, "no field after the last output");
  if (last.NeuronCount <= kSetFieldOutputs) {
    Require(text == expected, "the output text is SetField of each FormatReal output");
  }

  // The same pass on vectors read with GetField, field by field.
  std::vector<double> outputs;
  for (std::int32_t i = 0; i < last.NeuronCount; ++i) outputs.push_back(last.Neurons[i].Output);
  TAVO_DATA out(3);
  net.Compute(in, out);
  Require(out.Count == last.NeuronCount, "output vector sized to the last layer");
  for (std::int32_t i = 0; i < out.Count; ++i) {
    Require(SameDouble(out.Get(i), outputs[static_cast<std::size_t>(i)]),
            "ComputeText matches Compute");
  }
}

// `in` and `out` hold the fields of `input` and `target` read one by one with GetField.
void CheckLearn(TAVO_NETWORK& a, TAVO_NETWORK& b, std::string_view input, std::string_view target,
                const TAVO_DATA& in, const TAVO_DATA& out, std::int32_t Continue) {
  const double before = a.LearnedCount;
  WeightStream weightsA(kSeed + 1);
  a.LearnText(input, target, Continue, LearningRule{}, weightsA);
  if (a.LayerCount > 0) {
    WeightStream weightsB(kSeed + 1);
    b.LearnValues(in.Values.get(), in.Count, out.Values.get(), out.Count, Continue, LearningRule{},
                  weightsB);
  }
  Require(a.Busy == 0, "Busy cleared after LearnText");
  RequireSameState(a, b, "LearnText matches Learn");
  const double expected = a.LayerCount == 0   ? before
                          : a.LayerCount == 1 ? (Continue == 0 ? 0.0 : before)
                                              : (Continue == 0 ? 1.0 : before + 1.0);
  Require(a.LearnedCount == expected, "learned count");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = SplitLines(AsText(data, size), 4);
  const std::string_view topology = parts[0];
  const NetworkPlan plan = PlanFor(SizesOf(topology));

  TAVO_NETWORK net;
  if (plan.bytes > kLimitBytes) {
    RequireRefused(net, plan, [&] { BuildFixed(net, topology); });
    // Refused before anything is allocated, so the window's limit costs no more to check.
    if (plan.bytes > kMaxNetworkBytes) RequireRefused(net, plan, [&] { net.Build(topology); });
    return 0;
  }
  BuildFixed(net, topology);
  RequireWellFormed(net, plan.sizes, true);
  Require(net.SynapseCount == SynapsesOf(plan.sizes), "synapse count as read");
  Require(net.LearnedCount == 0.0, "a new network has learned nothing");

  // GetField finds each field from the start of the text, so the vectors are read once.
  TAVO_DATA in;
  TAVO_DATA out;
  if (net.LayerCount > 0) {
    ReadByIndex(parts[1], net.Layers[0].NeuronCount, in);
    ReadByIndex(parts[2], net.Layers[net.LayerCount - 1].NeuronCount, out);
  }
  CheckCompute(net, parts[1], in);

  // A twin in the same state, learning through Learn while `net` learns through LearnText.
  TAVO_NETWORK twin;
  BuildFixed(twin, topology);
  std::string ignored;
  twin.ComputeText(parts[1], ignored);
  const std::int32_t Continue = parts[3] == "0" ? 0 : 1;
  for (int step = 0; step < 2; ++step) {
    CheckLearn(net, twin, parts[1], parts[2], in, out, Continue);
  }
  CheckCompute(net, parts[1], in);
  return 0;
}
