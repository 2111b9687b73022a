// The network as an ONNX model, for running it outside TavoMove (ONNX Runtime and the like).
//
// The model takes one input, "inputs", of doubles of shape [N, I]: N rows of the I values the
// input layer takes, for any N. It gives one output, "outputs", of shape [N, O]: for each row the
// outputs of the last layer, as Compute gives them for that row. Each layer after the input layer
// is three nodes: MatMul by "layerL.weights" ([previous layer's size, layer's size], column j
// holding neuron j's weights), Sub of "layerL.bias_weights" (the bias input -1 times each bias
// weight, added as the engine adds it) and Sigmoid. A network of one layer gives its inputs back
// (Identity). Everything is in double precision, IR version 7, default domain opset 13.
#pragma once

#include <stdexcept>
#include <string>

#include "engine/network.h"

// Raised for a network that has no model: one without layers, or with a layer without neurons
// (whose successor would multiply by nothing). what() says which.
class OnnxExportError : public std::invalid_argument {
 public:
  // Makes the error with the reason `what`.
  explicit OnnxExportError(const std::string& what);
};

// Why `network` has no model (OnnxExportError's reason), or "" when it has one; cheap, so a
// command can refuse an export before any work.
std::string OnnxModelRefusal(const TAVO_NETWORK& network);

// The ONNX model of `network` as serialised bytes (the protobuf ModelProto). A neuron with fewer
// weights than its layer has inputs reads zero weights for the rest, as the forward pass ignores
// those inputs; weights beyond the inputs are left out. Throws OnnxExportError as said above.
std::string OnnxModel(const TAVO_NETWORK& network);

// Writes OnnxModel(network) to `fileName` through ReplaceFileContent, so a failed write leaves
// the file that was there as it was. Throws OnnxExportError before touching the file, or
// FileWriteError ("Unable to write to <fileName>").
void SaveOnnx(const std::string& fileName, const TAVO_NETWORK& network);
