// Helpers shared by the fuzz targets: failing loudly, splitting an input into lines, and the
// checks that every network must pass whatever built it.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/network.h"
#include "fields/field_codec.h"
#include "fields/field_reader.h"

// Stops the run with `what` (and `detail`, when given) when a property does not hold, so
// libFuzzer keeps the input.
inline void Require(bool holds, const char* what, std::string_view detail = {}) {
  if (holds) return;
  std::fprintf(stderr, "property failed: %s %.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

// The same double, bit for bit up to NaN payloads: -0.0 differs from 0.0 and NaN equals NaN.
inline bool SameDouble(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

// The fuzzer's bytes as a text.
inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Cuts `count` lines off the front of `text`; the last part keeps the rest, line breaks and all.
// Missing lines are empty, so every input splits.
inline std::vector<std::string_view> SplitLines(std::string_view text, std::size_t count) {
  std::vector<std::string_view> parts;
  for (std::size_t i = 0; i + 1 < count; ++i) {
    const std::size_t lineBreak = text.find('\n');
    parts.push_back(text.substr(0, lineBreak));
    text = lineBreak == std::string_view::npos ? std::string_view() : text.substr(lineBreak + 1);
  }
  parts.push_back(text);
  return parts;
}

// True for a weight that the engine may have drawn: a non-zero multiple of 0.001 up to 0.999.
inline bool IsDrawnWeight(double w) {
  const double m = std::round(std::fabs(w) * 1000.0);
  return m >= 1.0 && m <= 999.0 && std::fabs(std::fabs(w) - m * 0.001) < 1e-12;
}

// What a topology asks for, worked out from its layer sizes without building anything.
struct NetworkPlan {
  std::vector<std::int32_t> sizes;
  // Weights of all non-empty layers, as Build's refusal message counts them; saturates.
  std::int64_t weights = 0;
  // Bytes of layers, neurons and weight arrays together, as kMaxNetworkBytes limits them;
  // saturates.
  std::int64_t bytes = 0;
};

// Worked out without the optimizer: clang 14 at -O1 and above miscompiles this loop once it is
// inlined (it drops the test of the previous layer's size and counts a layer after a negative
// size as fed by it), whatever form the sums take. Summed in 128 bits, where no sum of int32
// products can overflow, and saturated at the end.
#pragma clang optimize off
inline NetworkPlan PlanFor(std::vector<std::int32_t> sizes) {
  __extension__ typedef __int128 Wide;
  Wide weights = 0;
  Wide bytes = 0;
  Wide previous = 1;
  for (const std::int32_t size : sizes) {
    const Wide n = size;
    bytes += sizeof(TAVO_LAYER);
    if (n > 0) bytes += n * sizeof(TAVO_NEURON);
    if (n > 0 && previous > 0) {
      weights += n * previous;
      bytes += n * previous * 16;
    }
    previous = n;
  }
  NetworkPlan plan;
  plan.weights = weights > INT64_MAX ? INT64_MAX : static_cast<std::int64_t>(weights);
  plan.bytes = bytes > INT64_MAX ? INT64_MAX : static_cast<std::int64_t>(bytes);
  plan.sizes = std::move(sizes);
  return plan;
}
#pragma clang optimize on

// The layer sizes that Build reads from a topology text: counting stops at the first field
// that is empty after trimming.
inline std::vector<std::int32_t> SizesOf(std::string_view topology) {
  std::vector<std::int32_t> sizes;
  FieldReader reader(topology, '-', '"');
  std::string field;
  while (reader.Next(field)) {
    bool blank = true;
    for (const char c : field) blank = blank && static_cast<unsigned char>(c) <= 32;
    if (blank) break;
    sizes.push_back(ReadWholeNumber(field));
  }
  return sizes;
}

// Checks the ownership and shape rules of a built network against the layer sizes it was
// built from, and that every weight is one the engine draws (unless `drawn` is false).
inline void RequireWellFormed(const TAVO_NETWORK& net, const std::vector<std::int32_t>& sizes,
                              bool drawn) {
  Require(net.LayerCount == static_cast<std::int32_t>(sizes.size()), "layer count");
  Require((net.Layers == nullptr) == (net.LayerCount == 0), "layers array present when counted");
  Require(net.Busy == 0, "Busy cleared");
  std::int32_t previous = 1;
  for (std::int32_t l = 0; l < net.LayerCount; ++l) {
    const TAVO_LAYER& layer = net.Layers[l];
    const std::int32_t size = sizes[static_cast<std::size_t>(l)];
    Require(layer.NeuronCount == (size > 0 ? size : 0), "layer size");
    Require((layer.Neurons == nullptr) == (layer.NeuronCount == 0), "neurons present when counted");
    for (std::int32_t j = 0; j < layer.NeuronCount; ++j) {
      const TAVO_NEURON& n = layer.Neurons[j];
      Require(n.InputCount == (previous > 0 ? previous : 0), "input count of the layer before");
      Require((n.Weights == nullptr) == (n.InputCount == 0), "weights present when counted");
      Require((n.DeltaWeights == nullptr) == (n.InputCount == 0), "delta weights with weights");
      if (!drawn) continue;
      for (std::int32_t k = 0; k < n.InputCount; ++k) {
        Require(IsDrawnWeight(n.Weights[k]), "drawn weight");
        Require(n.DeltaWeights[k] == 0.0, "zero momentum term after Build");
      }
      Require(IsDrawnWeight(n.BiasWeight), "drawn bias weight");
    }
    previous = layer.NeuronCount;
  }
}
