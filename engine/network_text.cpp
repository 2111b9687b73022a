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

void TAVO_NETWORK::LearnText(std::string_view input, std::string_view target,
                             std::int32_t Continue) {
  if (LayerCount <= 0) return;
  TextScratch& s = gText;
  const std::int32_t inputs = Layers[0].NeuronCount;
  const std::int32_t outputs = Layers[LayerCount - 1].NeuronCount;
  ReadVector(input, inputs, s.inputs);
  ReadVector(target, outputs, s.targets);
  LearnValues(s.inputs.data(), inputs, s.targets.data(), outputs, Continue);
}

void TAVO_NETWORK::LearnText(std::string_view input, std::string_view target,
                             std::int32_t Continue, const LearningRule& rule) {
  if (LayerCount <= 0) return;
  TextScratch& s = gText;
  const std::int32_t inputs = Layers[0].NeuronCount;
  const std::int32_t outputs = Layers[LayerCount - 1].NeuronCount;
  ReadVector(input, inputs, s.inputs);
  ReadVector(target, outputs, s.targets);
  LearnValues(s.inputs.data(), inputs, s.targets.data(), outputs, Continue, rule);
}
