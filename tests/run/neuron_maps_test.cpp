#include "run/neuron_maps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "run/session.h"
#include "run/view_model.h"

namespace {

// A network of one neuron after the inputs, which passes on one input: weight 1 from input
// `from`, 0 from the others, bias weight 0; its output is the sigmoid of that input.
void OneNeuron(TAVO_NETWORK& net, const char* topology, std::int32_t from) {
  net.Build(topology);
  TAVO_NEURON& n = net.Layers[1].Neurons[0];
  for (std::int32_t k = 0; k < n.InputCount; ++k) n.Weights[k] = k == from ? 1.0 : 0.0;
  n.BiasWeight = 0.0;
}

double Sigmoid(double x) { return 1.0 / (1.0 + std::exp(-x)); }

// Four inputs: across the map the agent moves over the playfield, the target stands; two inputs:
// the offset runs over its whole range. Each cell is its middle, as a six-decimal input.
TEST(NeuronMaps, GiveEachNeuronsOutputOverTheGrid) {
  struct Case {
    const char* topology;
    bool fourInputs;
    std::int32_t from;  // the input passed on
    bool across;        // the input changes across the map (else down it, or not at all)
    bool still;         // the input stays what the target gives
  };
  const Case cases[] = {{"4-1", true, 0, true, false},
                        {"4-1", true, 1, false, false},
                        {"4-1", true, 2, false, true},
                        {"2-1", false, 0, true, false},
                        {"2-1", false, 1, false, false}};
  constexpr std::int32_t kSize = 8;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.topology << " input " << c.from);
    TAVO_NETWORK net;
    OneNeuron(net, c.topology, c.from);
    net.Layers[1].Neurons[0].Output = 0.25;  // the last pass, which the maps leave alone
    const NeuronMaps maps =
        ComputeNeuronMaps(net, c.fourInputs, kWindowGeometry, 304.5, 100.0, kSize);
    ASSERT_EQ(maps.Size, kSize);
    const double* map = maps.Map(1, 0);
    ASSERT_NE(map, nullptr);
    for (std::int32_t r = 0; r < kSize; ++r) {
      for (std::int32_t col = 0; col < kSize; ++col) {
        // The middle of the cell, which play's rounding to six decimals moves by less than 1e-6.
        const double middle = ((c.across ? col : r) + 0.5) / kSize;
        const double expected = c.still ? 304.5 / 609.0 : middle;
        EXPECT_NEAR(map[r * kSize + col], Sigmoid(expected), 1e-6);
      }
    }
    EXPECT_EQ(net.Layers[1].Neurons[0].Output, 0.25);
  }
}

// Every neuron's map in layer order, each the output the engine gives at that cell.
TEST(NeuronMaps, KeepTheNeuronsInLayerOrder) {
  TAVO_NETWORK net;
  WeightStream weights(3);
  net.Build("4-3-2", weights);
  const NeuronMaps maps = ComputeNeuronMaps(net, true, kWindowGeometry, 500.0, 20.0, 4);
  EXPECT_EQ(maps.Values.size(), 5u * 16u);
  EXPECT_EQ(maps.Map(0, 0), nullptr);
  EXPECT_EQ(maps.Map(2, 2), nullptr);
  EXPECT_EQ(maps.Map(3, 0), nullptr);
  // The cell of row 1, column 2: the agent at (2.5/4 × 609, 1.5/4 × 609), six decimals.
  const double in[4] = {0.625, 0.375, std::round(500.0 / 609.0 * 1e6) / 1e6,
                        std::round(20.0 / 609.0 * 1e6) / 1e6};
  net.ComputeValues(in, 4);
  for (std::int32_t l = 1; l < 3; ++l) {
    for (std::int32_t j = 0; j < net.Layers[l].NeuronCount; ++j) {
      EXPECT_EQ(maps.Map(l, j)[1 * 4 + 2], net.Layers[l].Neurons[j].Output) << l << " " << j;
    }
  }
  TAVO_NETWORK one;
  one.Build("4");
  EXPECT_TRUE(ComputeNeuronMaps(one, true, kWindowGeometry, 1.0, 1.0).Values.empty());
  EXPECT_TRUE(ComputeNeuronMaps(net, true, kWindowGeometry, 1.0, 1.0, 0).Values.empty());
}

// The maps of the network shown at a few cells, each against the engine's own forward pass with
// the inputs play gives for the agent in the middle of that cell (two inputs: the offset of the
// cell's middle, as six-decimal inputs).
void ExpectShownNetworksMaps(const NeuronMaps* maps, RunSession& run, bool fourInputs = true) {
  ASSERT_NE(maps, nullptr);
  TAVO_NETWORK& net = run.ShownNetwork();
  const Positions& at = run.Trainer().At;
  const std::int32_t size = maps->Size;
  for (const auto& [row, col] : {std::pair{0, 0}, std::pair{17, 40}, std::pair{63, 5}}) {
    SCOPED_TRACE(::testing::Message() << "cell " << row << ", " << col);
    double in[4] = {(col + 0.5) / size, (row + 0.5) / size};
    std::int32_t count = 2;
    if (fourInputs) {
      count = EncodeInputs(in, true, 609, 609, (col + 0.5) / size * 609.0,
                           (row + 0.5) / size * 609.0, at.TargetX, at.TargetY);
    }
    ReadAsTheTextWould(in, count);
    net.ComputeValues(in, count);
    for (std::int32_t l = 1; l < net.LayerCount; ++l) {
      for (std::int32_t j = 0; j < net.Layers[l].NeuronCount; ++j) {
        EXPECT_EQ(maps->Map(l, j)[row * size + col], net.Layers[l].Neurons[j].Output)
            << l << " " << j;
      }
    }
  }
}

// The shown maps follow the network shown (an edit, a snapshot stepped back to, the run as it is
// again) and the target, and a call that finds nothing changed computes nothing.
TEST(ShownMaps, FollowWhatTheSessionShows) {
  RunSession run;
  run.SetTopology("4-3-2");
  run.RepeatRun(11);
  bool start = false;
  run.LearnBatch(3000, start);
  run.LearnBatch(3000, start);
  ShownMaps shown;
  ExpectShownNetworksMaps(shown.Of(run), run);
  const std::uint64_t computed = shown.Computed();
  EXPECT_EQ(shown.Of(run), shown.Of(run));
  EXPECT_EQ(shown.Computed(), computed);

  const double before = shown.Of(run)->Map(1, 0)[0];
  ASSERT_TRUE(run.EditWeight({1, 0, -1}, 4.0, nullptr));
  ExpectShownNetworksMaps(shown.Of(run), run);
  EXPECT_NE(shown.Of(run)->Map(1, 0)[0], before);

  const double edited = shown.Of(run)->Map(1, 0)[0];
  ASSERT_TRUE(run.SelectAt(1));
  ASSERT_TRUE(run.Shown().has_value());
  ExpectShownNetworksMaps(shown.Of(run), run);
  EXPECT_NE(shown.Of(run)->Map(1, 0)[0], edited);

  run.SelectLatest();
  ExpectShownNetworksMaps(shown.Of(run), run);
  EXPECT_EQ(shown.Of(run)->Map(1, 0)[0], edited);

  run.MoveTarget(20, 580);
  ExpectShownNetworksMaps(shown.Of(run), run);
  EXPECT_EQ(shown.Computed(), computed + 4);

  // Two inputs see the offset only: a target moved leaves their maps as they were.
  run.SetTopology("2-3-2");
  run.Build();
  ExpectShownNetworksMaps(shown.Of(run), run, false);
  const std::uint64_t built = shown.Computed();
  run.MoveTarget(300, 40);
  shown.Of(run);
  EXPECT_EQ(shown.Computed(), built);
}

// A network too large to follow play gives no maps; a smaller one built after it does.
TEST(ShownMaps, LeaveOutANetworkTooLarge) {
  RunSession run;
  run.SetTopology("4-300-300-2");
  run.Build();
  ShownMaps shown;
  EXPECT_EQ(shown.Of(run), nullptr);
  run.SetTopology("4-64-64-2");
  run.Build();
  ASSERT_NE(shown.Of(run), nullptr);
  EXPECT_EQ(shown.Of(run)->Values.size(), (64u + 64u + 2u) * 64u * 64u);
}

// The colour of each output: the ends and the knots of the ramp as they are, halfway between two
// knots their mean rounded, and what lies outside at the nearer end.
TEST(ShownMaps, ColourOutputsAsTheDiagramDoes) {
  const struct {
    double output;
    std::uint32_t rgb;
  } cases[] = {{0.0, 0x440154},  {1.0, 0xFDE725}, {0.5, 0x21918C},          {0.125, 0x472D7B},
               {-3.0, 0x440154}, {7.0, 0xFDE725}, {std::nan(""), 0x21918C}, {0.0625, 0x461768}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(OutputRgb(c.output), c.rgb);
  }
  const double values[2] = {0.0, 1.0};
  std::uint8_t rgba[8] = {};
  MapColours(values, 2, 128, rgba);
  const std::uint8_t expected[8] = {0x44, 0x01, 0x54, 128, 0xFD, 0xE7, 0x25, 128};
  EXPECT_TRUE(std::equal(rgba, rgba + 8, expected));
}

}  // namespace
