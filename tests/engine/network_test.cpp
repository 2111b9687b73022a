#include "engine/network.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fields/number_chars.h"
#include "tests/skip_in_wasm.h"

namespace {

// Empty layers appear as 0, so the result tells a present but empty layer from one that was not
// created.
std::vector<int> LayerSizes(const TAVO_NETWORK& net) {
  std::vector<int> sizes;
  for (int l = 0; l < net.LayerCount; ++l) sizes.push_back(net.Layers[l].NeuronCount);
  return sizes;
}

// Checks the ownership invariants: arrays present exactly when their count is positive, and
// every neuron's inputs matching the layer before.
void ExpectWellFormed(const TAVO_NETWORK& net) {
  EXPECT_EQ(net.Layers == nullptr, net.LayerCount == 0);
  // Neurons of the input layer have one input each, as if a layer of one stood before them.
  int previous = 1;
  for (int l = 0; l < net.LayerCount; ++l) {
    const TAVO_LAYER& layer = net.Layers[l];
    EXPECT_EQ(layer.Neurons == nullptr, layer.NeuronCount == 0);
    for (int j = 0; j < layer.NeuronCount; ++j) {
      const TAVO_NEURON& n = layer.Neurons[j];
      EXPECT_EQ(n.InputCount, previous > 0 ? previous : 0);
      EXPECT_EQ(n.Weights == nullptr, n.InputCount == 0);
      EXPECT_EQ(n.DeltaWeights == nullptr, n.InputCount == 0);
    }
    previous = layer.NeuronCount;
  }
}

// The synapses field is the sum of the products of neighbouring sizes: 4-5-2 gives 4 * 5 + 5 * 2 =
// 30. The weights of the input layer are not part of it.
struct TopologyCase {
  const char* text;
  std::vector<int> sizes;
  int synapses;
};

// A blank field ends the list, so 4--2 keeps just the 4, while a field that is no number, such as
// x, makes an empty layer and reading goes on. The quoted -5 gives 4 * -5 + -5 * 2 = -30.
const TopologyCase kTopologies[] = {
    {"", {}, 0},
    {"-4-5", {}, 0},
    {"   ", {}, 0},
    {"4", {4}, 0},
    {"4-5-2", {4, 5, 2}, 30},
    {"2-3-3-2", {2, 3, 3, 2}, 21},
    {" 4 - 5 - 2 ", {4, 5, 2}, 30},
    {"4--2", {4}, 0},
    {"4- -2", {4}, 0},
    {"4-5-2-", {4, 5, 2}, 30},
    {"4-x-2", {4, 0, 2}, 0},
    {"4-5x-2", {4, 5, 2}, 30},
    {"\"4\"-\"5\"-\"2\"", {4, 5, 2}, 30},
    {"+4-+5-2", {4, 5, 2}, 30},
    // A quoted negative size gives an empty layer but still enters the synapse count as read.
    {"4-\"-5\"-2", {4, 0, 2}, -30},
    // Sizes that would overflow 32 bits: the product is taken without wrapping and clamped.
    {"\"-99999999999\"-\"-99999999999\"", {0, 0}, std::numeric_limits<int>::max()},
    {"1-\"-99999999999\"", {1, 0}, std::numeric_limits<int>::min()},
};

TEST(Build, ReadsTopologies) {
  for (const auto& c : kTopologies) {
    SCOPED_TRACE(c.text);
    TAVO_NETWORK net;
    net.Build(c.text);
    std::vector<int> expected = c.sizes;
    std::vector<int> actual = LayerSizes(net);
    // A layer of non-positive size is present but empty.
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(net.SynapseCount, c.synapses);
    EXPECT_EQ(net.LearnedCount, 0.0);
    EXPECT_EQ(net.Busy, 0);
    ExpectWellFormed(net);
  }
}

TEST(Build, GivesWeightsOfTheRightShapeAndRange) {
  TAVO_NETWORK net;
  net.Build("4-5-2");
  for (int l = 0; l < net.LayerCount; ++l) {
    for (int j = 0; j < net.Layers[l].NeuronCount; ++j) {
      const TAVO_NEURON& n = net.Layers[l].Neurons[j];
      EXPECT_EQ(n.InputCount, l == 0 ? 1 : net.Layers[l - 1].NeuronCount);
      for (int k = 0; k < n.InputCount; ++k) {
        EXPECT_NE(n.Weights[k], 0.0);
        // Weights are thousandths from 0.001 to 0.999 in either sign; 0 is never drawn.
        EXPECT_LE(std::fabs(n.Weights[k]), 0.999);
        // Momentum starts at 0, so the first learning step has no earlier change to carry on.
        EXPECT_EQ(n.DeltaWeights[k], 0.0);
      }
      EXPECT_NE(n.BiasWeight, 0.0);
      EXPECT_EQ(n.BiasDeltaWeight, 0.0);
      EXPECT_EQ(n.Net, 0.0);
      EXPECT_EQ(n.Output, 0.0);
      EXPECT_EQ(n.Delta, 0.0);
    }
  }
  // The layer after an empty one has neurons without input weights but with a bias weight.
  net.Build("4-x-2");
  EXPECT_EQ(net.Layers[2].Neurons[1].InputCount, 0);
  EXPECT_NE(net.Layers[2].Neurons[1].BiasWeight, 0.0);
}

TEST(Build, ReplacesTheWholePreviousNetwork) {
  TAVO_NETWORK net;
  net.Build("2-3-1");
  net.LearnedCount = 42.0;
  // 7.0 lies outside the range of drawn weights, so a value left over from the old network cannot
  // be mistaken for a new one.
  net.Layers[1].Neurons[0].Weights[0] = 7.0;
  net.Layers[1].Neurons[0].DeltaWeights[0] = 7.0;
  net.Build("2-3-1");
  EXPECT_EQ(net.LearnedCount, 0.0);
  EXPECT_NE(net.Layers[1].Neurons[0].Weights[0], 7.0);
  EXPECT_EQ(net.Layers[1].Neurons[0].DeltaWeights[0], 0.0);
}

// The count in the message adds the input layer's own weights to the synapses: 4-100000-100000-2
// gives 4 + 400000 + 10000000000 + 200000. Sizes beyond 32 bits are first cut to 2147483647, and a
// total beyond int64 stays at its maximum.
TEST(Build, RefusesNetworksTooLargeForMemoryAndStaysEmpty) {
  struct Case {
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"4-100000-100000-2", "network too large: 10000600004 weights"},
      {"99999999999", "network too large: 2147483647 weights"},
      {"4-99999999999-2", "network too large: 12884901886 weights"},
      // The byte count of the second layer passes the int64 range; it must saturate, not wrap.
      {"2147483647-2147483647", "network too large: 4611686016279904256 weights"},
      {"2147483647-2147483647-2147483647-2147483647",
       "network too large: 9223372036854775807 weights"},
      {std::string(10000, '9'), "network too large: 2147483647 weights"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    TAVO_NETWORK net;
    // A working network is built first, so the checks below show that a refusal also clears the
    // old one instead of keeping it.
    net.Build("4-5-2");
    try {
      net.Build(c.text);
      ADD_FAILURE() << "no exception";
    } catch (const std::length_error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(net.LayerCount, 0);
    EXPECT_EQ(net.Layers, nullptr);
    EXPECT_EQ(net.SynapseCount, 0);
    EXPECT_EQ(net.Busy, 0);
  }
}

// Build reads a layer beyond 2^31 - 1 neurons as that many; a refusal of such a topology names
// the weights of the layers as written (each input one, each other neuron one per neuron before).
TEST(WeightsBeyondBuild, CountsOnlyLayersBuildCannotReadInFull) {
  struct Case {
    std::string text;
    std::optional<std::uint64_t> weights;
  };
  const Case cases[] = {
      {"4-5-2", std::nullopt},
      {"2147483647-2", std::nullopt},  // within Build's reach: MeasureTopology counts it
      {"4-x-2", std::nullopt},
      {"2147483648", 2147483648u},
      {"2147483648-2", 6442450944u},  // 2^31 inputs, then 2 outputs of 2^31 weights
      {"4-99999999999-2", 4u + 399999999996u + 199999999998u},
      {"99999999999999999999999-2", std::numeric_limits<std::uint64_t>::max()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(WeightsBeyondBuild(c.text), c.weights);
  }
}

TEST(Build, ReadsALongTopologyInLinearTime) {
  // 100,000 one-neuron layers: reading every field from the start again would take minutes.
  std::string text;
  for (int i = 0; i < 100000; ++i) text += i ? "-1" : "1";
  TAVO_NETWORK net;
  net.Build(text);
  EXPECT_EQ(net.LayerCount, 100000);
  // Each of the 99999 neighbouring pairs contributes 1 * 1.
  EXPECT_EQ(net.SynapseCount, 99999);
}

TEST(RandomizeWeights, RedrawsEveryLayerButTheInputLayer) {
  TAVO_NETWORK net;
  net.Build("3-4-2");
  const double inputWeight = net.Layers[0].Neurons[0].Weights[0];
  const double inputBias = net.Layers[0].Neurons[0].BiasWeight;
  for (int l = 1; l < 3; ++l) {
    for (int j = 0; j < net.Layers[l].NeuronCount; ++j) {
      TAVO_NEURON& n = net.Layers[l].Neurons[j];
      for (int k = 0; k < n.InputCount; ++k) {
        // 5.0 cannot be drawn, so any weight that the redraw skipped fails the range check below.
        n.Weights[k] = 5.0;
        n.DeltaWeights[k] = 5.0;
      }
      n.BiasWeight = 5.0;
      n.BiasDeltaWeight = 5.0;
      n.Output = 5.0;
    }
  }
  net.RandomizeWeights();
  EXPECT_EQ(net.Layers[0].Neurons[0].Weights[0], inputWeight);
  EXPECT_EQ(net.Layers[0].Neurons[0].BiasWeight, inputBias);
  for (int l = 1; l < 3; ++l) {
    for (int j = 0; j < net.Layers[l].NeuronCount; ++j) {
      const TAVO_NEURON& n = net.Layers[l].Neurons[j];
      for (int k = 0; k < n.InputCount; ++k) {
        EXPECT_LE(std::fabs(n.Weights[k]), 0.999);
        EXPECT_EQ(n.DeltaWeights[k], 0.0);
      }
      EXPECT_LE(std::fabs(n.BiasWeight), 0.999);
      EXPECT_EQ(n.BiasDeltaWeight, 0.0);
      EXPECT_EQ(n.Output, 5.0);  // outputs are not weights
    }
  }

  TAVO_NETWORK single;
  single.Build("3");
  const double w = single.Layers[0].Neurons[2].Weights[0];
  // With the input layer alone there is nothing to redraw, and with no layers at all the call must
  // simply return.
  single.RandomizeWeights();
  EXPECT_EQ(single.Layers[0].Neurons[2].Weights[0], w);
  TAVO_NETWORK empty;
  empty.RandomizeWeights();
  EXPECT_EQ(empty.LayerCount, 0);
}

TEST(RandomWeight, DrawsNonZeroThousandthsBothWays) {
  WeightStream weights(12345);
  int negative = 0;
  int smallest = 0;
  int largest = 0;
  for (int i = 0; i < 200000; ++i) {
    const double w = weights.NextWeight();
    const double m = std::fabs(w) * 1000.0;
    ASSERT_NE(w, 0.0);
    ASSERT_LE(std::fabs(w), 0.999);
    // Multiplying by 1000 can leave a tiny rounding error, hence a tolerance instead of an exact
    // whole number.
    ASSERT_NEAR(m, std::round(m), 1e-9);
    negative += w < 0;
    smallest += std::round(m) == 1;
    largest += std::round(m) == 999;
  }
  // The seed is fixed, so these limits cannot fail by chance. The standard deviation of the sign
  // count is about 224, well inside 1500, and each of the 999 sizes is expected about 200 times,
  // so more than 100 shows that both ends of the range are reached.
  EXPECT_NEAR(negative, 100000, 1500);
  EXPECT_GT(smallest, 100);
  EXPECT_GT(largest, 100);
}

// Every weight and bias weight of `net`, as bits, folded into one FNV-1a hash.
std::uint64_t WeightHash(const TAVO_NETWORK& net) {
  std::uint64_t h = 1469598103934665603ull;
  // Takes a whole 64-bit value per step instead of single bytes, so the results are comparable
  // only with hashes made here. The order matters: input weights first, then the bias weight,
  // neuron by neuron.
  const auto add = [&](double v) { h = (h ^ BitCast<std::uint64_t>(v)) * 1099511628211ull; };
  for (int l = 0; l < net.LayerCount; ++l) {
    for (int j = 0; j < net.Layers[l].NeuronCount; ++j) {
      const TAVO_NEURON& n = net.Layers[l].Neurons[j];
      for (int k = 0; k < n.InputCount; ++k) add(n.Weights[k]);
      add(n.BiasWeight);
    }
  }
  return h;
}

// Recorded from the engine's weights before the stream was handed in, so that a seed of a
// recorded run still builds the same network.
struct RecordedBuild {
  const char* topology;
  std::uint64_t hash;
  // Catches a draw added or dropped after the last weight, which the hash alone would miss.
  std::uint64_t stateAfter;
};
const RecordedBuild kRecordedBuilds[] = {
    {"2-1", 0x45489eb99f90b234ull, 0x5c55827df306db03ull},
    {"4-5-2", 0xb46a5f71bf7ba6f9ull, 0x38454127b1cb728full},
    {"4-29-13-7", 0xf7fbdd817be976b7ull, 0xd4c7f9be290deb3bull},
    {"3-x-4", 0x684dafce60b9fbf5ull, 0x035e2aa2e919a429ull},
};

TEST(WeightStream, BuildDrawsTheRecordedWeights) {
  for (const RecordedBuild& c : kRecordedBuilds) {
    SCOPED_TRACE(c.topology);
    WeightStream weights(20261215);
    TAVO_NETWORK net;
    net.Build(c.topology, weights);
    EXPECT_EQ(WeightHash(net), c.hash);
    EXPECT_EQ(weights.State(), c.stateAfter);
  }
  WeightStream weights(20261215);
  TAVO_NETWORK net;
  net.Build("2-1", weights);
  // Compared exactly: a drawn weight has to be the same double as the decimal literal.
  EXPECT_EQ(net.Layers[0].Neurons[0].BiasWeight, -0.337);
  EXPECT_EQ(net.Layers[0].Neurons[1].Weights[0], -0.654);
  EXPECT_EQ(net.Layers[1].Neurons[0].Weights[1], 0.130);
}

TEST(WeightStream, BuildDrawsInTheOrderItsHeaderStates) {
  // "2-1": b b, b w, b w, then b, b w w; each constructor's bias is replaced.
  WeightStream weights(99);
  // The copy runs ahead on its own and shows the ten values that Build is about to draw from the
  // original.
  WeightStream copy = weights;
  std::vector<double> draws;
  for (int i = 0; i < 10; ++i) draws.push_back(copy.NextWeight());
  TAVO_NETWORK net;
  net.Build("2-1", weights);
  const TAVO_NEURON* in = net.Layers[0].Neurons.get();
  const TAVO_NEURON& out = net.Layers[1].Neurons[0];
  // Draws 0 and 1 are the constructors' bias weights for the two input neurons, which are
  // overwritten, and draw 6 is the same for the output neuron. That is why the indexes begin at 2
  // and skip 6.
  EXPECT_EQ(in[0].BiasWeight, draws[2]);
  EXPECT_EQ(in[0].Weights[0], draws[3]);
  EXPECT_EQ(in[1].BiasWeight, draws[4]);
  EXPECT_EQ(in[1].Weights[0], draws[5]);
  EXPECT_EQ(out.BiasWeight, draws[7]);
  EXPECT_EQ(out.Weights[0], draws[8]);
  EXPECT_EQ(out.Weights[1], draws[9]);
  // Equal states prove that Build made exactly ten draws.
  EXPECT_EQ(weights.State(), copy.State());

  // A refused build draws nothing.
  EXPECT_THROW(net.Build("4-1000-2", weights, 1000), std::length_error);
  EXPECT_EQ(weights.State(), copy.State());
}

TEST(WeightStream, FreshStartsDrawFromTheStreamHandedIn) {
  WeightStream a(5);
  WeightStream b(5);
  TAVO_NETWORK viaLearn;
  TAVO_NETWORK viaRandomize;
  viaLearn.Build("4-5-2", a);
  viaRandomize.Build("4-5-2", b);
  const double in[4] = {0.1, 0.2, 0.3, 0.4};
  const double target[2] = {1.0, 0.0};
  // Learning with 0 as the fifth argument must equal RandomizeWeights followed by a step with 1.
  // Both streams begin at seed 5 and have made the same draws up to here.
  viaLearn.LearnValues(in, 4, target, 2, 0, LearningRule{}, a);
  viaRandomize.RandomizeWeights(b);
  viaRandomize.LearnValues(in, 4, target, 2, 1);
  EXPECT_EQ(a.State(), b.State());
  EXPECT_EQ(WeightHash(viaLearn), WeightHash(viaRandomize));
  EXPECT_EQ(viaLearn.LearnedCount, 1.0);
}

TEST(WeightStream, WithoutAStreamEachThreadDrawsFromItsOwn) {
  TAVO_SKIP_IN_WASM("no threads without shared memory");
  // A thread's default stream starts as WeightStream's default, and a build handed a stream
  // leaves it untouched.
  std::vector<double> seen;
  // A new thread is needed because other builds on the test's own thread may already have advanced
  // its default stream. The values are collected here and checked after join, when no other thread
  // touches them.
  std::thread([&] {
    WeightStream handed(3);
    TAVO_NETWORK net;
    net.Build("4-5-2", handed);
    // This is the first draw from the thread's default stream, so it would differ if the build
    // above had used that stream.
    seen.push_back(RandomWeight());
    net.Build("2-1");
    seen.push_back(net.Layers[1].Neurons[0].Weights[1]);
  }).join();
  WeightStream expected;
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], expected.NextWeight());
  TAVO_NETWORK net;
  // The expected stream has made one draw by now, just as the thread's had before its second
  // build.
  net.Build("2-1", expected);
  EXPECT_EQ(seen[1], net.Layers[1].Neurons[0].Weights[1]);
}

TEST(Data, AbsorbsOutOfRangeIndexesAndBadCounts) {
  TAVO_DATA d(3);
  for (int i = 0; i < 3; ++i) d.Set(i, i + 0.5);
  // Writes just below and just above the valid range must be dropped; the reads that follow show
  // the neighbours unchanged and give 0 for the same two indexes.
  d.Set(-1, 9.0);
  d.Set(3, 9.0);
  EXPECT_EQ(d.Get(0), 0.5);
  EXPECT_EQ(d.Get(2), 2.5);
  EXPECT_EQ(d.Get(-1), 0.0);
  EXPECT_EQ(d.Get(3), 0.0);
  // A negative count is treated as zero: Count becomes 0, not -4, and the array is released.
  for (int count : {0, -4}) {
    d.Resize(count);
    EXPECT_EQ(d.Count, 0);
    EXPECT_EQ(d.Values, nullptr);
    EXPECT_EQ(d.Get(0), 0.0);
  }
}

}  // namespace
