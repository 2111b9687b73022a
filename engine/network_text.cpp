#include <string>

#include "engine/network.h"
#include "fields/field_codec.h"

namespace {

// Fills `vector` from the fields of a vector text; missing or malformed fields read as 0.
void ReadVector(std::string_view text, TAVO_DATA& vector) {
  std::string field;
  for (std::int32_t i = 0; i < vector.Count; ++i) {
    GetField(text, '-', field, i, '"');
    vector.Set(i, ReadDecimalNumber(field));
  }
}

}  // namespace

void TAVO_NETWORK::ComputeText(std::string_view input, std::string& output) {
  output.clear();
  if (LayerCount <= 0) return;
  TAVO_DATA inputs(Layers[0].NeuronCount);
  TAVO_DATA outputs(Layers[LayerCount - 1].NeuronCount);
  ReadVector(input, inputs);
  Compute(inputs, outputs);
  // Same text as writing each field with SetField into an empty text: number texts never hold
  // a quote and are never empty, so a field is quoted exactly when it holds the separator.
  std::string number;
  for (std::int32_t i = 0; i < outputs.Count; ++i) {
    number.clear();
    AppendReal(number, outputs.Get(i));
    if (i > 0) output += '-';
    if (number.find('-') != std::string::npos) {
      output += '"';
      output += number;
      output += '"';
    } else {
      output += number;
    }
  }
}

void TAVO_NETWORK::LearnText(std::string_view input, std::string_view target,
                             std::int32_t Continue) {
  if (LayerCount <= 0) return;
  TAVO_DATA inputs(Layers[0].NeuronCount);
  TAVO_DATA targets(Layers[LayerCount - 1].NeuronCount);
  ReadVector(input, inputs);
  ReadVector(target, targets);
  Learn(inputs, targets, Continue);
}
