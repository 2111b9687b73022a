/*
 * Works out numbers for the view and draws nothing itself. PassWork prices one forward pass, and
 * PreviewScoreOptions and FieldAffordable compare multiples of that price with fixed limits.
 * SteeringField asks the network for a step at the places GridPoints yields, and ArrowShapes turns
 * those steps into lines, heads and dots. ScoreInterval rounds through NiceCeiling, while the key
 * handlers map a place and a direction to the next place. No state is kept between calls.
 */
#include "run/view_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "fields/strict_number.h"

namespace {

constexpr std::int32_t kFewestEpisodes = 20;
constexpr std::int32_t kFewestExamples = 200;

std::int64_t Passes(const ScoreOptions& options) {
  return std::int64_t{options.Episodes} * options.Ticks + options.Examples;
}

}  // namespace

// A 4-5-2 network costs 5 * (4 + 1) + 2 * (5 + 1) = 37. A negative InputCount counts as zero,
// leaving just the bias.
std::int64_t PassWork(const TAVO_NETWORK& network) {
  std::int64_t work = 0;
  ForEachNeuron(network, [&](std::int32_t layer, const TAVO_NEURON& neuron) {
    if (layer > 0) work += std::int64_t{std::max(neuron.InputCount, 0)} + 1;
  });
  return work;
}

std::optional<ScoreOptions> PreviewScoreOptions(const TAVO_NETWORK& network) {
  const std::int64_t work = std::max<std::int64_t>(PassWork(network), 1);
  ScoreOptions options;
  const std::int64_t full = Passes(options);
  if (full * work <= kScoreWork) return options;
  const double share = static_cast<double>(kScoreWork) / static_cast<double>(full * work);
  // Both counts shrink by the same share and are truncated, which by itself keeps the total within
  // kScoreWork. Ticks stays as it is, so episodes keep their full length.
  options.Episodes = std::max(kFewestEpisodes, static_cast<std::int32_t>(options.Episodes * share));
  options.Examples = std::max(kFewestExamples, static_cast<std::int32_t>(options.Examples * share));
  // The two minimums can lift the total back over the limit, hence this second test.
  if (Passes(options) * work > kScoreWork) return std::nullopt;
  return options;
}

double NiceCeiling(double value) {
  if (!(value > 0.0) || !std::isfinite(value)) return 1.0;
  const double power = std::pow(10.0, std::floor(std::log10(value)));
  for (const double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    // 300 has the power 100 and fails 1, 2 and 2.5 before 5 gives 500. The tiny tolerance keeps a
    // value that rounding left just above a step from jumping to the next.
    if (factor * power >= value * (1.0 - 1e-12)) return factor * power;
  }
  return 10.0 * power;
}

double ExamplesAxisTop(double most) {
  // Room is added before rounding up: 1000 becomes 1040 and the axis ends at 1500, while 0 or a
  // value that is not finite gives 100.
  const double value = std::isfinite(most) ? std::max(most * 1.04, 100.0) : 100.0;
  const double power = std::pow(10.0, std::floor(std::log10(value)));
  for (const double factor : {1.0, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0}) {
    if (factor * power >= value * (1.0 - 1e-12)) return factor * power;
  }
  return 10.0 * power;
}

std::int64_t ScoreInterval(const ScoreOptions& options) {
  // Scoring may take a quarter of the learning's work, which is a fifth of the whole.
  constexpr double kLearningPerScoring = 4.0;
  constexpr double kPassesPerExample = 3.0;
  const double passes = static_cast<double>(std::max<std::int64_t>(Passes(options), 1));
  // Learning n examples costs 3n passes, so one score is a quarter of that when n is 4/3 of its
  // passes: 30000 passes give 40000, rounded up to 50000.
  return static_cast<std::int64_t>(NiceCeiling(kLearningPerScoring * passes / kPassesPerExample));
}

std::uint32_t OutputRgb(double output) {
  static constexpr std::array<std::uint32_t, 9> kViridis = {
      0x440154, 0x472D7B, 0x3B528B, 0x2C728E, 0x21918C, 0x28AE80, 0x5EC962, 0xADDC30, 0xFDE725};
  // Replaced before the clamp, which would let NaN through to the integer cast.
  if (std::isnan(output)) output = 0.5;
  const double at = std::clamp(output, 0.0, 1.0) * static_cast<double>(kViridis.size() - 1);
  // Stops at the last entry but one so that low + 1 exists: an output of 1 gives at = 8, low = 7
  // and t = 1, exactly the last colour.
  const auto low = std::min(static_cast<std::size_t>(at), kViridis.size() - 2);
  const double t = at - static_cast<double>(low);
  std::uint32_t rgb = 0;
  for (const int shift : {16, 8, 0}) {
    const auto a = static_cast<double>((kViridis[low] >> shift) & 0xFF);
    const auto b = static_cast<double>((kViridis[low + 1] >> shift) & 0xFF);
    rgb |= static_cast<std::uint32_t>(std::lround(a + (b - a) * t)) << shift;
  }
  return rgb;
}

std::vector<std::int32_t> GridPoints(std::int32_t size, std::int32_t spacing) {
  std::vector<std::int32_t> points;
  if (spacing < 1 || size < 1) return points;
  // One point in the middle of each whole cell, the cells centred on the field.
  const std::int32_t count = std::max(size / spacing, 1);
  // Leftover pixels are split between both ends: 100 and 24 give 4 cells, a margin of 2 and points
  // at 14, 38, 62 and 86.
  const std::int32_t first =
      size >= spacing ? (size - count * spacing) / 2 + spacing / 2 : size / 2;
  for (std::int32_t i = 0; i < count; ++i) points.push_back(first + i * spacing);
  return points;
}

bool FieldAffordable(const TAVO_NETWORK& network) {
  // The width stands for both sides of the grid. A field 609 wide means 25 * 25 = 625 passes,
  // which leaves room for 429496 weights.
  const std::vector<std::int32_t> points = GridPoints(kWindowGeometry.FieldWidth, kFieldSpacing);
  const auto passes = static_cast<std::int64_t>(points.size() * points.size());
  return PassWork(network) <= kFieldWork / passes;
}

std::vector<FieldArrow> SteeringField(TAVO_NETWORK& network, bool fourInputs,
                                      const PlayGeometry& geometry, double targetX, double targetY,
                                      std::int32_t spacing) {
  // Has to exist before the first AskNetwork and live until the return, because the passes in the
  // loop overwrite Net and Output.
  const PassSnapshot snapshot(network);
  const std::vector<std::int32_t> xs = GridPoints(geometry.FieldWidth, spacing);
  const std::vector<std::int32_t> ys = GridPoints(geometry.FieldHeight, spacing);
  std::vector<FieldArrow> arrows;
  arrows.reserve(xs.size() * ys.size());
  StepScratch scratch;
  for (const std::int32_t y : ys) {
    for (const std::int32_t x : xs) {
      const Positions at{static_cast<double>(x), static_cast<double>(y), targetX, targetY};
      const NetworkAnswer answer = AskNetwork(network, fourInputs, geometry, at, scratch);
      arrows.push_back({at.AgentX, at.AgentY, answer.StepX, answer.StepY});
    }
  }
  return arrows;
}

std::optional<std::uint64_t> ReadSeed(std::string_view text) {
  return ReadStrictWhole(text, 0, std::numeric_limits<std::uint64_t>::max(), {.Blanks = true});
}

std::optional<DiagramPlace> NextDiagramItem(const std::vector<std::int32_t>& sizes,
                                            const std::optional<DiagramPlace>& from,
                                            DiagramKey key) {
  const auto layers = static_cast<std::int32_t>(sizes.size());
  const auto size = [&](std::int32_t layer) {
    return layer >= 0 && layer < layers ? std::max(sizes[static_cast<std::size_t>(layer)], 0) : 0;
  };
  if (!from) {
    if (size(0) == 0) return std::nullopt;
    return DiagramPlace{0, 0, -1};
  }
  const DiagramPlace at = *from;
  if (at.Neuron < 0 || at.Neuron >= size(at.Layer)) return std::nullopt;
  const bool connection = at.Input >= 0;
  if (connection && (at.Layer < 1 || at.Input >= size(at.Layer - 1))) return std::nullopt;
  // The place of `index` in a layer of `count` neurons: the same, or the last one.
  const auto across = [](std::int32_t index, std::int32_t count) {
    return std::min(index, count - 1);
  };
  DiagramPlace to = at;
  switch (key) {
    case DiagramKey::Up:
    case DiagramKey::Down: {
      const std::int32_t step = key == DiagramKey::Up ? -1 : 1;
      // A reference into `to`, so the step changes one index and keeps the rest; the ends do not
      // wrap around.
      std::int32_t& index = connection ? to.Input : to.Neuron;
      const std::int32_t count = connection ? size(at.Layer - 1) : size(at.Layer);
      index += step;
      if (index < 0 || index >= count) return std::nullopt;
      return to;
    }
    case DiagramKey::Left:
      if (connection) return DiagramPlace{at.Layer - 1, at.Input, -1};
      if (at.Layer < 1 || size(at.Layer - 1) == 0) return std::nullopt;
      return DiagramPlace{at.Layer, at.Neuron, across(at.Neuron, size(at.Layer - 1))};
    case DiagramKey::Right:
      if (connection) return DiagramPlace{at.Layer, at.Neuron, -1};
      if (size(at.Layer + 1) == 0) return std::nullopt;
      // In a 4-5-2 network, Right from neuron 4 of layer 1 selects its connection into neuron
      // min(4, 1) = 1 of layer 2. Left from that neuron selects input 1, so the way back can
      // differ.
      return DiagramPlace{at.Layer + 1, across(at.Neuron, size(at.Layer + 1)), at.Neuron};
  }
  return std::nullopt;
}

FieldPixel TargetAfterKey(const PlayGeometry& geometry, double x, double y, std::int32_t dx,
                          std::int32_t dy, bool large) {
  const std::int32_t step = large ? kTargetKeyLargeStep : kTargetKeyStep;
  const auto along = [step](double at, std::int32_t direction, std::int32_t size) {
    // Clamped while still a double, so a far-off place cannot overflow the cast. 100.4 and a small
    // step right give 108; 10 and a large step left give 0. The size must be at least 1.
    const double moved =
        std::round(std::isfinite(at) ? at : 0.0) + static_cast<double>(direction) * step;
    return static_cast<std::int32_t>(std::clamp(moved, 0.0, static_cast<double>(size - 1)));
  };
  return {along(x, dx, geometry.FieldWidth), along(y, dy, geometry.FieldHeight)};
}

std::vector<ArrowShape> ArrowShapes(const std::vector<FieldArrow>& arrows) {
  // Pixels of arrow per pixel of step: a full step of five pixels each way is an arrow of ten.
  constexpr double kArrowScale = 2.0;
  std::vector<ArrowShape> shapes;
  shapes.reserve(arrows.size());
  for (const FieldArrow& a : arrows) {
    ArrowShape shape;
    shape.FromX = shape.ToX = a.X + 0.5;
    shape.FromY = shape.ToY = a.Y + 0.5;
    const double dx = a.StepX * kArrowScale;
    const double dy = a.StepY * kArrowScale;
    const double length = std::hypot(dx, dy);
    // The negated test also catches NaN. A dot leaves its head corners at 0, so DotRadius has to
    // be looked at before a head is painted.
    if (!(length >= 1.0)) {
      shape.DotRadius = 1.2;
      shapes.push_back(shape);
      continue;
    }
    shape.ToX += dx;
    shape.ToY += dy;
    // A head of fixed size, so that short steps still show their way.
    const double ux = dx / length;
    const double uy = dy / length;
    const double head = std::min(4.0, length * 0.6);
    // (-uy, ux) points across the arrow. A step of (3, 4) gives length 10 and head 4, so the
    // corners lie 4 pixels behind the tip and 2.2 to either side.
    shape.LeftX = shape.ToX - ux * head - uy * head * 0.55;
    shape.LeftY = shape.ToY - uy * head + ux * head * 0.55;
    shape.RightX = shape.ToX - ux * head + uy * head * 0.55;
    shape.RightY = shape.ToY - uy * head - ux * head * 0.55;
    shapes.push_back(shape);
  }
  return shapes;
}

StallRing StallRingAt(double x, double y) {
  // Around the spot, in the agent's own colour.
  return {x + 0.5, y + 0.5, 17.0, 0xFF00FF, 2.0, {8.0, 4.0}};
}
