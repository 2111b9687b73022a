#include <string>
#include <vector>

#include "engine/network.h"
#include "fields/field_codec.h"
#include "fields/field_reader.h"

namespace {

// Reads the first `count` fields of a vector text into `values` in one pass; missing or
// malformed fields read as 0. Kept per thread so a text step allocates nothing once warm.
struct TextScratch {
  std::string number;
  std::vector<double> inputs;
  std::vector<double> targets;
};

thread_local TextScratch gText;

void ReadVector(std::string_view text, std::int32_t count, std::vector<double>& values) {
  values.resize(static_cast<std::size_t>(count));
  FieldReader reader(text, '-', '"');
  std::string_view field;
  for (std::size_t i = 0; i < values.size(); ++i) {
    reader.Next(field);
    values[i] = ReadDecimalNumber(field);
  }
}

}  // namespace

void TAVO_NETWORK::ComputeText(std::string_view input, std::string& output) {
  if (LayerCount <= 0) {
    output.clear();
    return;
  }
  TextScratch& s = gText;
  // The input is read before the output is cleared: a caller may pass one string as both.
  ReadVector(input, Layers[0].NeuronCount, s.inputs);
  output.clear();
  ComputeValues(s.inputs.data(), Layers[0].NeuronCount);
  // Same text as writing each output with SetField into an empty text: number texts are never
  // empty, so no trailing field is stripped.
  const TAVO_LAYER& last = Layers[LayerCount - 1];
  for (std::int32_t i = 0; i < last.NeuronCount; ++i) {
    s.number.clear();
    AppendReal(s.number, last.Neurons[i].Output);
    if (i > 0) output += '-';
    AppendStoredField(output, s.number, '-', '"');
  }
}

namespace {

// Reads an example's input and target texts into `s` at the sizes of the first and last layers;
// false for a network without layers, which learns nothing.
bool ReadExample(const TAVO_NETWORK& net, std::string_view input, std::string_view target,
                 TextScratch& s) {
  if (net.LayerCount <= 0) return false;
  ReadVector(input, net.Layers[0].NeuronCount, s.inputs);
  ReadVector(target, net.Layers[net.LayerCount - 1].NeuronCount, s.targets);
  return true;
}

std::int32_t Count(const std::vector<double>& values) {
  return static_cast<std::int32_t>(values.size());
}

}  // namespace

void TAVO_NETWORK::LearnText(std::string_view input, std::string_view target,
                             std::int32_t Continue) {
  TextScratch& s = gText;
  if (!ReadExample(*this, input, target, s)) return;
  LearnValues(s.inputs.data(), Count(s.inputs), s.targets.data(), Count(s.targets), Continue);
}

void TAVO_NETWORK::LearnText(std::string_view input, std::string_view target, std::int32_t Continue,
                             const LearningRule& rule, WeightStream& weights) {
  TextScratch& s = gText;
  if (!ReadExample(*this, input, target, s)) return;
  LearnValues(s.inputs.data(), Count(s.inputs), s.targets.data(), Count(s.targets), Continue, rule,
              weights);
}
