// Shared by the tests that run the passes on every path: the paths the processor has, a fixture
// that puts the path back, and a network's numbers as bits.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/network.h"
#include "fields/number_chars.h"

// Puts the path back as it was, whatever a test selected.
class ComputePathTest : public ::testing::Test {
 protected:
  void TearDown() override { SelectComputePath(saved_); }

  // The vector paths this processor has; each must give the baseline's bits.
  static std::vector<ComputePath> VectorPaths() {
    std::vector<ComputePath> paths;
    const ComputePath before = ActiveComputePath();
    for (const ComputePath path : {ComputePath::Avx2, ComputePath::Avx512}) {
      if (SelectComputePath(path)) paths.push_back(path);
    }
    SelectComputePath(before);
    return paths;
  }

  // The baseline, then every vector path the processor has.
  static std::vector<ComputePath> EveryPath() {
    std::vector<ComputePath> paths{ComputePath::Baseline};
    for (const ComputePath path : VectorPaths()) paths.push_back(path);
    return paths;
  }

 private:
  ComputePath saved_ = ActiveComputePath();
};

// Every number the passes leave in the network, as bits.
inline std::vector<std::uint64_t> NetworkBits(const TAVO_NETWORK& net) {
  std::vector<std::uint64_t> bits;
  const auto add = [&](double v) { bits.push_back(BitCast<std::uint64_t>(v)); };
  for (int l = 0; l < net.LayerCount; ++l) {
    for (int j = 0; j < net.Layers[l].NeuronCount; ++j) {
      const TAVO_NEURON& n = net.Layers[l].Neurons[j];
      for (int k = 0; k < n.InputCount; ++k) {
        add(n.Weights[k]);
        add(n.DeltaWeights[k]);
      }
      for (double v : {n.BiasWeight, n.BiasDeltaWeight, n.Delta, n.Net, n.Output}) add(v);
    }
  }
  add(net.LearnedCount);
  return bits;
}
