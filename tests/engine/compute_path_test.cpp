// The baseline and the AVX2 path of the passes give the same bits, over long runs and over
// layer widths that use every grouping of neurons; the public Sigmoid is the pass's own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/network.h"
#include "fields/number_chars.h"
#include "tests/engine/path_support.h"

namespace {

// Learns `steps` examples of the steering task from weights of a fixed seed on `path`, after
// `edit` has changed the network as built.
std::vector<std::uint64_t> Train(ComputePath path, const char* topology, int steps,
                                 void (*edit)(TAVO_NETWORK&) = nullptr) {
  EXPECT_TRUE(SelectComputePath(path));
  WeightStream weights(20261216);
  TAVO_NETWORK net;
  net.Build(topology, weights);
  if (edit != nullptr) edit(net);
  const int inputs = net.Layers[0].NeuronCount;
  const int outputs = net.Layers[net.LayerCount - 1].NeuronCount;
  std::mt19937_64 rng(99);
  std::uniform_int_distribution<int> position(0, 608);
  std::vector<double> in(static_cast<std::size_t>(inputs));
  std::vector<double> target(static_cast<std::size_t>(outputs));
  for (int s = 0; s < steps; ++s) {
    for (double& v : in) v = position(rng) / 609.0;
    for (int i = 0; i < outputs; ++i) target[i] = in[i % inputs] <= in[(i + 2) % inputs];
    net.LearnValues(in.data(), inputs, target.data(), outputs, 1);
  }
  return NetworkBits(net);
}

TEST_F(ComputePathTest, EveryPathGivesTheSameBitsOverALongRun) {
  const auto paths = VectorPaths();
  if (paths.empty()) GTEST_SKIP() << "the processor has no vector path";
  // The window's default has a kernel of its own on the vector paths.
  for (const char* topology : {"4-16-16-2", "4-5-2"}) {
    SCOPED_TRACE(topology);
    const auto baseline = Train(ComputePath::Baseline, topology, 200000);
    for (const ComputePath path : paths) {
      SCOPED_TRACE(static_cast<int>(path));
      const auto vector = Train(path, topology, 200000);
      ASSERT_EQ(baseline.size(), vector.size());
      EXPECT_TRUE(baseline == vector);
    }
  }
}

TEST_F(ComputePathTest, EveryPathGivesTheSameBitsForEveryWidth) {
  const auto paths = VectorPaths();
  if (paths.empty()) GTEST_SKIP() << "the processor has no vector path";
  // Groups of 16, 8 and 4 neurons and the neurons left over; rows of 64 inputs (blocks of 32
  // and 16 columns), of 29 (blocks of 8 and 4 and single columns) and of 1; an empty layer; the
  // window's default; layers too large to be walked by columns, which take at most 8 neurons at
  // a time forward and stream their rows back in registers: rows of 300 and of 301 inputs (the
  // last weights one by one), 263 neurons (a group of 4 and 3 left over); and a layer too large
  // for eight weights to a register, streamed four to one.
  const struct {
    const char* topology;
    int steps;
  } cases[] = {{"4-5-2", 3000},      {"4-29-13-7", 3000}, {"3-1-40-3", 3000}, {"7-64-9-4", 3000},
               {"2-x-6-5", 3000},    {"1-1-1", 3000},     {"5-33-17", 3000},  {"4-300-300-2", 100},
               {"3-301-263-2", 100}, {"2-733-731-3", 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.topology);
    const auto baseline = Train(ComputePath::Baseline, c.topology, c.steps);
    for (const ComputePath path : paths) {
      SCOPED_TRACE(static_cast<int>(path));
      EXPECT_TRUE(baseline == Train(path, c.topology, c.steps));
    }
  }
}

// Gives neuron `j` of layer `l` a row of its own of `inputs` weights, and sets them and its bias
// weight over Init's draws, so every run gets the same.
void GiveRow(TAVO_NETWORK& net, int l, int j, int inputs) {
  TAVO_NEURON& neuron = net.Layers[l].Neurons[j];
  neuron.Init(inputs);
  for (int k = 0; k < inputs; ++k) neuron.Weights[k] = 0.001 * (k % 17 - 8);
  neuron.BiasWeight = 0.25;
}

TEST_F(ComputePathTest, EveryPathGivesTheSameBitsForRowsOfMixedLengths) {
  const auto paths = VectorPaths();
  if (paths.empty()) GTEST_SKIP() << "the processor has no vector path";
  // A row shorter than the layer below and one longer (its extra weights unused), in a layer
  // walked by columns and in one streamed row by row, which then may not take the paths of
  // full rows; and a longer row alone, which leaves the streamed layer's rows full.
  const struct {
    const char* topology;
    void (*edit)(TAVO_NETWORK&);
  } cases[] = {{"4-29-13-7",
                [](TAVO_NETWORK& net) {
                  GiveRow(net, 2, 5, 11);
                  GiveRow(net, 2, 9, 40);
                }},
               {"3-301-263-2",
                [](TAVO_NETWORK& net) {
                  GiveRow(net, 2, 100, 150);
                  GiveRow(net, 2, 7, 400);
                }},
               {"3-301-263-2", [](TAVO_NETWORK& net) { GiveRow(net, 2, 7, 400); }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.topology);
    const auto baseline = Train(ComputePath::Baseline, c.topology, 100, c.edit);
    for (const ComputePath path : paths) {
      SCOPED_TRACE(static_cast<int>(path));
      EXPECT_TRUE(baseline == Train(path, c.topology, 100, c.edit));
    }
  }
}

TEST_F(ComputePathTest, SigmoidIsTheOutputOfThePass) {
  // Net values near 0, in the saturated range, and beyond the fast exponential's range.
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> spread(-40.0, 40.0);
  for (const ComputePath path : {ComputePath::Baseline, ComputePath::Avx2, ComputePath::Avx512}) {
    if (!SelectComputePath(path)) continue;
    TAVO_NETWORK net;
    net.Build("3-8");
    for (int round = 0; round < 20000; ++round) {
      const double scale = round % 100 == 0 ? 100.0 : 1.0;
      for (int j = 0; j < 8; ++j) {
        TAVO_NEURON& n = net.Layers[1].Neurons[j];
        for (int k = 0; k < 3; ++k) n.Weights[k] = spread(rng) * scale;
        n.BiasWeight = spread(rng);
      }
      const double in[] = {spread(rng) / 40, spread(rng) / 40, 1.0};
      net.ComputeValues(in, 3);
      for (int j = 0; j < 8; ++j) {
        const TAVO_NEURON& n = net.Layers[1].Neurons[j];
        ASSERT_EQ(BitCast<std::uint64_t>(Sigmoid(n.Net, 0.0)), BitCast<std::uint64_t>(n.Output))
            << "Net " << n.Net;
      }
    }
  }
}

TEST_F(ComputePathTest, TheEnvironmentChoosesThePathAndTheBaselineIsAlwaysThere) {
  const char* chosen = std::getenv("TAVO_COMPUTE_PATH");
  const std::string_view name = chosen == nullptr ? "" : chosen;
  if (name == "baseline") {
    EXPECT_EQ(ActiveComputePath(), ComputePath::Baseline);
  } else if (name == "avx2") {
    EXPECT_NE(ActiveComputePath(), ComputePath::Avx512);
  }
  EXPECT_TRUE(SelectComputePath(ComputePath::Baseline));
  EXPECT_EQ(ActiveComputePath(), ComputePath::Baseline);
}

}  // namespace
