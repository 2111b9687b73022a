// What the network view window works out without a toolkit: how much scoring a network of a
// given size can afford, the learning curve's points, the steering field on its grid, and the
// reading of a typed run seed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/network.h"
#include "run/playfield.h"
#include "run/steering_score.h"

// Weights and bias weights of every neuron after the input layer: the work of one forward pass.
std::int64_t PassWork(const TAVO_NETWORK& network);

// Weight passes that one score may take at most (about a second on a slow machine, and far less
// as a rule, since most episodes end early).
inline constexpr std::int64_t kScoreWork = std::int64_t{1} << 30;

// The score options for `network`: the defaults while their worst case stays within kScoreWork,
// fewer episodes and examples (at least 20 and 200) for a larger network, and nothing when even
// those would take longer (a network of more than about 88 000 weights).
std::optional<ScoreOptions> PreviewScoreOptions(const TAVO_NETWORK& network);

// The smallest of 1, 2, 2.5 and 5 times a power of ten that is at least `value`; 1 for a value
// that is not positive and finite.
double NiceCeiling(double value);

// The top of the learning curve's examples axis for points up to `most` examples (at least
// 100): the smallest of 1, 1.5, 2, 2.5, 3, 4, 5, 6 and 8 times a power of ten that leaves the
// latest point a little room, so the axis ends at most about a third beyond the data and its
// fifths stay round numbers.
double ExamplesAxisTop(double most);

// Examples between the scored points of a long batch with `options`: the nice number (see
// NiceCeiling) at which even the slowest score, every episode played to its last tick, takes at
// most a fifth of the batch's work, an example being learned in about three passes' work.
std::int64_t ScoreInterval(const ScoreOptions& options);

// The colour, 0xRRGGBB, in which the diagram and the neurons' maps show an output of `output`:
// viridis, dark violet at 0 to yellow at 1; values outside 0 to 1 take the nearer end, not a
// number the middle.
std::uint32_t OutputRgb(double output);

// Pixels between the points of the steering field's grid.
inline constexpr std::int32_t kFieldSpacing = 24;
// Weight passes that one drawing of the steering field may take at most.
inline constexpr std::int64_t kFieldWork = std::int64_t{1} << 28;

// One arrow of the steering field: the grid point and the step the network takes from there.
struct FieldArrow {
  double X = 0.0;
  double Y = 0.0;
  double StepX = 0.0;
  double StepY = 0.0;
};

// The grid points along a field of `size` pixels: the middles of the whole cells of `spacing`
// pixels, centred on the field (609 and 24 give 16, 40, ..., 592); one point in the middle of a
// field narrower than a cell, none for a size or spacing below 1.
std::vector<std::int32_t> GridPoints(std::int32_t size, std::int32_t spacing);

// True when the steering field of `network` stays within kFieldWork.
bool FieldAffordable(const TAVO_NETWORK& network);

// The step `network` would take, as the play tick asks it, with the agent at every grid point
// and the target at (targetX, targetY). The network's last pass (Net and Output) is left as it
// was; the weights are never touched.
std::vector<FieldArrow> SteeringField(TAVO_NETWORK& network, bool fourInputs,
                                      const PlayGeometry& geometry, double targetX, double targetY,
                                      std::int32_t spacing = kFieldSpacing);

// How a list of arrows on the playfield is painted: its colour (0xRRGGBB) and opacity (0 to 1),
// and the width of its lines in pixels.
struct ArrowStyle {
  std::uint32_t Rgb = 0;
  double Alpha = 1.0;
  double Width = 1.2;
};
// The steering field: pale enough to read on the teal playfield and to leave the squares
// standing out.
inline constexpr ArrowStyle kFieldArrowStyle{0xE8FFF8, 200 / 255.0, 1.2};
// The learner's demonstrations: warm, so that they stand apart from the network's field.
inline constexpr ArrowStyle kDemonstrationArrowStyle{0xFFD640, 230 / 255.0, 1.2};

// One arrow as it is painted, in playfield pixels: a line from (FromX, FromY) to the tip
// (ToX, ToY) and a filled head, the triangle of the tip, (LeftX, LeftY) and (RightX, RightY);
// or, for a step too short to show its way (or not a number), a filled dot of DotRadius at
// (FromX, FromY), with DotRadius 0 for an arrow.
struct ArrowShape {
  double FromX = 0.0;
  double FromY = 0.0;
  double ToX = 0.0;
  double ToY = 0.0;
  double LeftX = 0.0;
  double LeftY = 0.0;
  double RightX = 0.0;
  double RightY = 0.0;
  double DotRadius = 0.0;
};

// The ring around the spot where the agent stalled, in playfield pixels: its centre and radius,
// its colour (0xRRGGBB), the width of its line and its dashes and gaps in pixels.
struct StallRing {
  double X = 0.0;
  double Y = 0.0;
  double Radius = 0.0;
  std::uint32_t Rgb = 0;
  double Width = 0.0;
  std::vector<double> Dash;
};

// The shapes that paint `arrows` (grid points and steps in playfield pixels), each from the
// middle of its pixel, two pixels of arrow per pixel of step.
std::vector<ArrowShape> ArrowShapes(const std::vector<FieldArrow>& arrows);

// The ring that marks an agent stalled at playfield pixel (x, y).
StallRing StallRingAt(double x, double y);

// Reads a run seed typed by the user: decimal digits only, blanks around them allowed, from 0 to
// 18446744073709551615; anything else gives nothing.
std::optional<std::uint64_t> ReadSeed(std::string_view text);

// An item of the network diagram: neuron `Neuron` of layer `Layer` (Input -1), or the connection
// into it from neuron `Input` of the layer before.
struct DiagramPlace {
  std::int32_t Layer = 0;
  std::int32_t Neuron = 0;
  std::int32_t Input = -1;
  bool operator==(const DiagramPlace&) const = default;
};

// An arrow key pressed over the network diagram.
enum class DiagramKey { Left, Right, Up, Down };

// The item an arrow key moves to from `from` in a network of `sizes` neurons per layer, so that
// every weight can be reached without a mouse: up and down go through a layer's neurons, or
// through the connections into one neuron; left and right go from a neuron to the connection
// straight across (into it from the neuron of the same place before, or out of it to the neuron
// of the same place after, the nearest where a layer is shorter) and from a connection to the
// neuron at that end. With nothing selected any arrow takes the first input neuron. Nothing where
// there is no item that way, and for an item the network lacks.
std::optional<DiagramPlace> NextDiagramItem(const std::vector<std::int32_t>& sizes,
                                            const std::optional<DiagramPlace>& from,
                                            DiagramKey key);

// Playfield pixels the target moves by an arrow key, and with Shift.
inline constexpr std::int32_t kTargetKeyStep = 8;
inline constexpr std::int32_t kTargetKeyLargeStep = 64;

// Where an arrow key takes the target at (x, y): `dx` and `dy` (-1, 0 or 1) steps of
// kTargetKeyStep, or of kTargetKeyLargeStep when `large`, kept on the playfield of `geometry` as
// a click there could put it (a place that is not a number counts as 0).
struct FieldPixel {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  bool operator==(const FieldPixel&) const = default;
};
FieldPixel TargetAfterKey(const PlayGeometry& geometry, double x, double y, std::int32_t dx,
                          std::int32_t dy, bool large);
