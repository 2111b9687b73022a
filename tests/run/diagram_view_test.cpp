#include "run/diagram_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/network.h"

namespace {

// A 318 x 296 area with 15-pixel lines leaves the neurons a 200 x 200 plot from (64, 29): 64 and
// 54 pixels aside, 29 above, 67 below for the legend's band.
DiagramInput Area(const TAVO_NETWORK& network, double width = 318.0, double height = 296.0) {
  DiagramInput input;
  input.Network = &network;
  input.Width = width;
  input.Height = height;
  input.Line = 15.0;
  return input;
}

// 2-3-1 with the weights of the first hidden neuron and of the output set by hand; the rest 0.
struct Small {
  WeightStream weights{1};
  TAVO_NETWORK network;
  Small() {
    network.Build("2-3-1", weights);
    for (std::int32_t l = 1; l < network.LayerCount; ++l) {
      for (std::int32_t j = 0; j < network.Layers[l].NeuronCount; ++j) {
        for (std::int32_t k = 0; k <= network.Layers[l].Neurons[j].InputCount; ++k) {
          network.Layers[l].Neurons[j].Weights[k] = 0.0;
        }
      }
    }
    auto& a = network.Layers[1].Neurons[0].Weights;
    a[0] = 1.0;
    a[1] = -0.25;
    auto& b = network.Layers[1].Neurons[1].Weights;
    b[0] = 0.5;
    b[1] = std::numeric_limits<double>::quiet_NaN();
    auto& c = network.Layers[1].Neurons[2].Weights;
    c[0] = -std::numeric_limits<double>::infinity();
    c[1] = 0.0625;
    auto& out = network.Layers[2].Neurons[0].Weights;
    out[0] = 0.01;
    out[1] = -0.5;
    out[2] = 1e-300;
  }
};

const DiagramLine* LineOf(const DiagramScene& scene, const DiagramPlace& connection) {
  for (std::size_t i = 0; i < scene.Connections.size(); ++i) {
    const DiagramConnection& d = scene.Connections[i];
    if (!(d.Item == connection)) continue;
    for (const DiagramLine& line : scene.Lines) {
      if (line.X1 == d.X1 && line.Y1 == d.Y1 && line.X2 == d.X2 && line.Y2 == d.Y2) return &line;
    }
  }
  return nullptr;
}

TEST(DiagramView, LaysOutColumnsOfASmallNetwork) {
  Small s;
  const DiagramScene scene = BuildDiagram(Area(s.network));
  ASSERT_EQ(scene.Columns.size(), 3u);
  // Columns 100 pixels apart; 54 between neurons at most, each column centred on y 129; the
  // radius 16 % of a step, at most 13.
  const struct {
    double x, top;
    std::int32_t shown;
  } expected[] = {{64, 75, 2}, {164, 48, 3}, {264, 102, 1}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(scene.Columns[i].X, expected[i].x);
    EXPECT_DOUBLE_EQ(scene.Columns[i].Top, expected[i].top);
    EXPECT_DOUBLE_EQ(scene.Columns[i].Spacing, 54.0);
    EXPECT_DOUBLE_EQ(scene.Columns[i].Radius, 13.0);
    EXPECT_EQ(scene.Columns[i].Shown, expected[i].shown);
  }
  EXPECT_EQ(scene.TotalConnections, 9);
  EXPECT_EQ(scene.Connections.size(), 9u);
  EXPECT_FALSE(scene.NeuronsHidden);
  EXPECT_FALSE(scene.Capped);
  EXPECT_EQ(scene.Caption, "Spojení: všech 9");
  EXPECT_DOUBLE_EQ(scene.LegendTop, 296.0 - 44.0 + 4.0);
  // Six neurons, each filled and outlined; no ring without a focus, selection or pointer.
  EXPECT_EQ(scene.Circles.size(), 6u);
  EXPECT_TRUE(scene.Marks.empty());
}

TEST(DiagramView, DrawsConnectionsByStrengthLevel) {
  Small s;
  const DiagramScene scene = BuildDiagram(Area(s.network));
  // Against the largest finite magnitude 1: level = floor(sqrt(share) * 8), at most 7; a level's
  // strength (level + 0.5) / 8 gives width 0.5 + 2.8 strength and alpha (70 + 185 strength) / 255
  // (nine lines are few, so neither is thinned). Not a number is the weakest, infinity the
  // strongest.
  const struct {
    DiagramPlace item;
    std::uint32_t rgb;
    double width;
    double alpha;
  } cases[] = {
      {{1, 0, 0}, kPositiveWeightRgb, 3.125, 243.4375 / 255},  // 1: level 7
      {{1, 0, 1}, kNegativeWeightRgb, 2.075, 174.0625 / 255},  // -0.25: level 4
      {{1, 1, 0}, kPositiveWeightRgb, 2.425, 197.1875 / 255},  // 0.5: level 5
      {{1, 1, 1}, kPositiveWeightRgb, 0.675, 81.5625 / 255},   // NaN: level 0
      {{1, 2, 0}, kNegativeWeightRgb, 3.125, 243.4375 / 255},  // -inf: level 7
      {{1, 2, 1}, kPositiveWeightRgb, 1.375, 127.8125 / 255},  // 0.0625: level 2
      {{2, 0, 0}, kPositiveWeightRgb, 0.675, 81.5625 / 255},   // 0.01: level 0
      {{2, 0, 1}, kNegativeWeightRgb, 2.425, 197.1875 / 255},  // -0.5: level 5
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.item.Layer << "-" << c.item.Neuron << "-" << c.item.Input);
    const DiagramLine* line = LineOf(scene, c.item);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->Rgb, c.rgb);
    EXPECT_DOUBLE_EQ(line->Width, c.width);
    EXPECT_NEAR(line->Alpha, c.alpha, 1e-12);
  }
  // From the weakest to the strongest, so that strong lines lie on top.
  for (std::size_t i = 1; i < scene.Lines.size(); ++i) {
    EXPECT_LE(scene.Lines[i - 1].Width, scene.Lines[i].Width);
  }
}

TEST(DiagramView, FocusFadesOtherConnectionsAndSelectionIsMarked) {
  Small s;
  DiagramInput input = Area(s.network);
  input.Focus = DiagramPlace{1, 0, -1};
  input.Selected = DiagramPlace{2, 0, 1};
  input.Hover = DiagramPlace{0, 1, -1};
  input.Marked = {{1, 2, -1}, {1, 1, 0}};
  const DiagramScene scene = BuildDiagram(input);
  // Into and out of the focused neuron: 1.2 + 2.8 strength; the others faded at 0.8.
  EXPECT_DOUBLE_EQ(LineOf(scene, {1, 0, 0})->Width, 3.825);
  EXPECT_DOUBLE_EQ(LineOf(scene, {2, 0, 0})->Width, 1.375);
  EXPECT_DOUBLE_EQ(LineOf(scene, {1, 1, 0})->Width, 0.8);
  EXPECT_NEAR(LineOf(scene, {1, 1, 0})->Alpha, 22.0 / 255, 1e-12);
  // The marked connection, then the selected one, over the lines.
  ASSERT_EQ(scene.Marks.size(), 2u);
  EXPECT_EQ(scene.Marks[0].Rgb, kMarkedRgb);
  EXPECT_DOUBLE_EQ(scene.Marks[0].Y1, 102.0);
  EXPECT_DOUBLE_EQ(scene.Marks[0].Y2, 129.0);
  EXPECT_EQ(scene.Marks[1].Rgb, kSelectedRgb);
  EXPECT_DOUBLE_EQ(scene.Marks[1].Width, 3.0);
  EXPECT_DOUBLE_EQ(scene.Marks[1].Y1, 129.0);
  EXPECT_DOUBLE_EQ(scene.Marks[1].X2, 264.0);
  // Rings just outside a neuron of radius 13: the focus's, the marked neuron's, the pointer's.
  const auto ringAt = [&scene](double x, double y) -> const DiagramCircle* {
    for (const DiagramCircle& c : scene.Circles) {
      if (!c.Filled && c.X == x && c.Y == y) return &c;
    }
    return nullptr;
  };
  ASSERT_NE(ringAt(164, 75), nullptr);
  EXPECT_DOUBLE_EQ(ringAt(164, 75)->R, 15.0);
  EXPECT_EQ(ringAt(164, 75)->Stroke, kInkRgb);
  ASSERT_NE(ringAt(164, 183), nullptr);
  EXPECT_DOUBLE_EQ(ringAt(164, 183)->R, 15.25);
  EXPECT_EQ(ringAt(164, 183)->Stroke, kMarkedRgb);
  ASSERT_NE(ringAt(64, 156), nullptr);
  EXPECT_DOUBLE_EQ(ringAt(64, 156)->R, 14.5);
  EXPECT_EQ(scene.Circles.size(), 9u);
}

TEST(DiagramView, HitTestFindsNeuronsThenTheNearestConnection) {
  Small s;
  const DiagramScene scene = BuildDiagram(Area(s.network));
  const struct {
    double x, y;
    std::optional<DiagramPlace> item;
  } cases[] = {
      {164, 75, DiagramPlace{1, 0, -1}},
      {180, 75, DiagramPlace{1, 0, -1}},   // radius 13 and 3 of reach
      {114, 88.5, DiagramPlace{1, 0, 0}},  // halfway from (64, 102) to (164, 75)
      {114, 92, DiagramPlace{1, 0, 0}},    // within 4 pixels of it
      {300, 280, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(DiagramItemAt(scene, &s.network, c.x, c.y), c.item);
  }
  EXPECT_EQ(DiagramItemAt(scene, nullptr, 164, 75), std::nullopt);
}

TEST(DiagramView, NamesAndMapsKeepTheirRoom) {
  Small s;
  DiagramInput input = Area(s.network);
  input.InputNames = {"X", "Y"};
  input.OutputNames = {"dX"};
  const auto textOf = [](const DiagramScene& scene, const std::string& text) {
    for (const DiagramText& t : scene.Texts) {
      if (t.Text == text) return t;
    }
    return DiagramText{};
  };
  {
    const DiagramScene scene = BuildDiagram(input);
    EXPECT_DOUBLE_EQ(textOf(scene, "Y").X, 64.0 - 13.0 - 6.0);
    EXPECT_DOUBLE_EQ(textOf(scene, "Y").Y, 156.0);
    EXPECT_EQ(textOf(scene, "Y").Align, DiagramAlign::Right);
    EXPECT_DOUBLE_EQ(textOf(scene, "dX").X, 264.0 + 13.0 + 6.0);
    // The heading falls back to the count where it is wider than the step less 6 pixels.
    const DiagramText& heading = scene.Texts.front();
    EXPECT_DOUBLE_EQ(heading.Y, 6.0 + 7.5);
    EXPECT_DOUBLE_EQ(heading.Room, 94.0);
    EXPECT_EQ(heading.Short, "2");
  }
  // Maps on: 48 pixels more room on the right, so steps of 76; a map's side is 30 % of a step
  // (22.8), beside the neuron of radius 12.16, and the outputs' names move past it.
  NeuronMaps maps;
  maps.Size = 2;
  maps.Layers = {2, 3, 1};
  maps.Values.assign(16, 0.5);
  input.MapsOn = true;
  input.Maps = &maps;
  const DiagramScene scene = BuildDiagram(input);
  ASSERT_EQ(scene.Maps.size(), 4u);
  const DiagramMap& out = scene.Maps.back();
  EXPECT_EQ(out.Layer, 2);
  EXPECT_DOUBLE_EQ(out.Side, 22.8);
  EXPECT_DOUBLE_EQ(out.X, 216.0 + 12.16 + 3.0);
  EXPECT_DOUBLE_EQ(out.Y, 129.0 - 11.4);
  EXPECT_DOUBLE_EQ(textOf(scene, "dX").X, 216.0 + 12.16 + 6.0 + 22.8);
  ASSERT_EQ(scene.MapSides.size(), 3u);
  EXPECT_DOUBLE_EQ(scene.MapSides[1], 22.8);
  // Maps of another shape are not drawn, but their room stays.
  maps.Layers = {2, 4, 1};
  EXPECT_TRUE(BuildDiagram(input).Maps.empty());
  EXPECT_DOUBLE_EQ(BuildDiagram(input).Columns.back().X, 216.0);
}

TEST(DiagramView, LargeNetworksHideNeuronsLayersAndWeakConnections) {
  WeightStream weights(1);
  {
    // 40 neurons fit 200 pixels 5 apart: 60 are left out and said so.
    TAVO_NETWORK network;
    network.Build("1-100-1", weights);
    const DiagramScene scene = BuildDiagram(Area(network));
    EXPECT_EQ(scene.Columns[1].Shown, 40);
    EXPECT_DOUBLE_EQ(scene.Columns[1].Spacing, 5.0);
    EXPECT_DOUBLE_EQ(scene.Columns[1].Radius, 2.0);
    EXPECT_EQ(scene.Connections.size(), 80u);
    EXPECT_EQ(scene.TotalConnections, 200);
    EXPECT_TRUE(scene.NeuronsHidden);
    EXPECT_FALSE(scene.Capped);
    bool more = false;
    for (const DiagramText& t : scene.Texts) more |= t.Text == "+60" && t.Y == 29.0 + 200 + 2 + 7.5;
    EXPECT_TRUE(more);
  }
  {
    // 4 224 connections: the 1 000 strongest, and every one of the focused neuron.
    TAVO_NETWORK network;
    network.Build("1-64-64-1", weights);
    DiagramInput input = Area(network, 318.0, 420.0);
    input.Focus = DiagramPlace{1, 5, -1};
    const DiagramScene scene = BuildDiagram(input);
    EXPECT_EQ(scene.Columns[1].Shown, 64);
    EXPECT_EQ(scene.Connections.size(), 1000u);
    EXPECT_EQ(scene.TotalConnections, 4224);
    EXPECT_TRUE(scene.Capped);
    EXPECT_FALSE(scene.NeuronsHidden);
    int mine = 0;
    for (const DiagramConnection& d : scene.Connections) {
      mine += (d.Item.Layer == 1 && d.Item.Neuron == 5) || (d.Item.Layer == 2 && d.Item.Input == 5);
    }
    EXPECT_EQ(mine, 65);
  }
  {
    // 30 layers: the first and last twelve, a gap of one step for the six between.
    TAVO_NETWORK network;
    network.Build("1-1-1-1-1-1-1-1-1-1-1-1-1-1-1-1-1-1-1-1-1-1-1-1-1-1-1-1-1-1", weights);
    const DiagramScene scene = BuildDiagram(Area(network, 118.0 + 240.0));
    ASSERT_EQ(scene.Columns.size(), 24u);
    EXPECT_EQ(scene.Columns[11].Layer, 11);
    EXPECT_EQ(scene.Columns[12].Layer, 18);
    EXPECT_DOUBLE_EQ(scene.Columns[11].X, 64.0 + 11 * 10.0);
    EXPECT_DOUBLE_EQ(scene.Columns[12].X, 64.0 + 13 * 10.0);
    EXPECT_TRUE(scene.NeuronsHidden);
    // Connections between neighbouring columns only: 11 + 11 of 29.
    EXPECT_EQ(scene.Connections.size(), 22u);
    const DiagramText& note = scene.Texts.back();
    EXPECT_EQ(note.Text, "+6 vrstev");
    EXPECT_DOUBLE_EQ(note.X, 64.0 + 12 * 10.0);
  }
}

TEST(DiagramView, ThePageKeepsRoomForTheWeightsCard) {
  Small s;
  DiagramInput input = Area(s.network, 400.0, 300.0);
  input.Legend = DiagramLegend::Apart;
  input.TextScale = 1.25;
  input.Line = 19.0;
  const DiagramScene scene = BuildDiagram(input);
  // Margins of 80 and 68 (64 and 54 scaled, rounded), 33 above, 53 below: a 252 x 214 plot.
  EXPECT_DOUBLE_EQ(scene.Columns[0].X, 80.0);
  EXPECT_DOUBLE_EQ(scene.Columns[2].X, 332.0);
  EXPECT_DOUBLE_EQ(scene.Columns[1].Top, 33.0 + 107.0 - 81.0);
}

TEST(DiagramView, EmptyNetworkSaysSo) {
  TAVO_NETWORK network;
  DiagramInput input = Area(network);
  const DiagramScene scene = BuildDiagram(input);
  EXPECT_TRUE(scene.Columns.empty());
  ASSERT_EQ(scene.Texts.size(), 1u);
  EXPECT_EQ(scene.Texts[0].Text, "Síť je prázdná");
  EXPECT_DOUBLE_EQ(scene.Texts[0].X, 159.0);
  EXPECT_EQ(scene.Caption, "Spojení: žádná");
}

TEST(DiagramView, HoverCardStaysInTheArea) {
  const struct {
    DiagramPoint pointer;
    double x, y;
  } cases[] = {
      {{10, 10}, 26, 26},    // below right of the pointer
      {{250, 10}, 142, 26},  // to the left where the area ends
      {{10, 190}, 26, 150},  // up where it ends below
  };
  for (const auto& c : cases) {
    const DiagramPoint at = HoverCardPlace(c.pointer, 100, 50, 0, 0, 300, 200);
    EXPECT_DOUBLE_EQ(at.X, c.x);
    EXPECT_DOUBLE_EQ(at.Y, c.y);
  }
  // Never past the top left, even for a card taller than the area.
  EXPECT_DOUBLE_EQ(HoverCardPlace({50, 10}, 100, 300, 0, 0, 300, 200).Y, 0.0);
  EXPECT_FALSE(HoverCardShown(DiagramPlace{1, 0, 0}, DiagramPlace{1, 0, 0}));
  EXPECT_TRUE(HoverCardShown(DiagramPlace{0, 0, -1}, DiagramPlace{0, 0, -1}));
  EXPECT_FALSE(HoverCardShown(std::nullopt, std::nullopt));
}

}  // namespace
