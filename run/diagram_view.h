// What the network diagram shows, as a list of shapes and texts that every front end paints (Qt's
// painter, the page's canvas, the picture saved as SVG): layers as columns of neurons filled by
// their output, connections coloured by the sign of their weight and drawn by strength, the marks
// of a focus, a selection, a step of "Krok za krokem" and the keyboard's item, the neurons' maps,
// the labels, and what is under a point.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/network.h"
#include "run/neuron_maps.h"
#include "run/view_model.h"

// Colours of the diagram, 0xRRGGBB: connections with a positive and a negative weight (blue and
// vermillion, apart for colour-blind eyes too), what a step marks (bluish green), what the user
// selected (the agent's magenta), ink, muted ink, outlines and the background.
inline constexpr std::uint32_t kPositiveWeightRgb = 0x0072B2;
inline constexpr std::uint32_t kNegativeWeightRgb = 0xD55E00;
inline constexpr std::uint32_t kMarkedRgb = 0x009E73;
inline constexpr std::uint32_t kSelectedRgb = 0xD000D0;
inline constexpr std::uint32_t kInkRgb = 0x202020;
inline constexpr std::uint32_t kMutedInkRgb = 0x606060;
inline constexpr std::uint32_t kOutlineRgb = 0x303030;
inline constexpr std::uint32_t kBackgroundRgb = 0xFFFFFF;
// The pen of the outline round a neuron's map, in pixels (in kOutlineRgb).
inline constexpr double kMapOutlineWidth = 0.5;

// Where the legend of the diagram goes: painted in a band at the foot of the area (the window),
// or apart from it, the area's foot keeping room for the weight's card instead (the page).
enum class DiagramLegend { Painted, Apart };

// What the diagram is drawn from. Places are those of DiagramPlace (Input -1 for a neuron).
struct DiagramInput {
  // The network shown (not owned; null or without layers for none).
  const TAVO_NETWORK* Network = nullptr;
  // The area in pixels, the height of a line of text and the size of text against the default.
  double Left = 0.0;
  double Top = 0.0;
  double Width = 0.0;
  double Height = 0.0;
  double Line = 15.0;
  double TextScale = 1.0;
  DiagramLegend Legend = DiagramLegend::Painted;
  // Whether the neurons' maps are switched on (room is kept for them) and whether `Maps` are
  // there to draw; maps that do not fit the network's shape are not drawn.
  bool MapsOn = false;
  const NeuronMaps* Maps = nullptr;
  std::optional<DiagramPlace> Focus;
  std::optional<DiagramPlace> Selected;
  std::optional<DiagramPlace> Hover;
  // The item the arrow keys came to, before Enter selects it.
  std::optional<DiagramPlace> Cursor;
  std::vector<DiagramPlace> Marked;
  std::vector<std::string> InputNames;
  std::vector<std::string> OutputNames;
};

// A straight line from (X1, Y1) to (X2, Y2) of `Width` pixels in `Rgb` at opacity `Alpha`, with
// round ends or flat ones, solid or dashed (5 pixels on, 3 off).
struct DiagramLine {
  double X1 = 0.0;
  double Y1 = 0.0;
  double X2 = 0.0;
  double Y2 = 0.0;
  std::uint32_t Rgb = 0;
  double Alpha = 1.0;
  double Width = 1.0;
  bool Round = false;
  bool Dashed = false;
};

// A circle of radius `R` round (X, Y), filled with `Fill` when `Filled`, outlined in `Stroke`
// with a pen of `StrokeWidth` pixels.
struct DiagramCircle {
  double X = 0.0;
  double Y = 0.0;
  double R = 0.0;
  bool Filled = false;
  std::uint32_t Fill = 0;
  std::uint32_t Stroke = 0;
  double StrokeWidth = 1.0;
};

enum class DiagramAlign { Left, Centre, Right };

// A line of text whose middle is at height Y and which starts at, is centred on or ends at X. When
// `Short` is not empty and `Text` is wider than `Room` pixels, `Short` is drawn instead.
struct DiagramText {
  double X = 0.0;
  double Y = 0.0;
  DiagramAlign Align = DiagramAlign::Left;
  std::uint32_t Rgb = kInkRgb;
  std::string Text;
  std::string Short;
  double Room = 0.0;
};

// A neuron's map drawn as a square of `Side` pixels from (X, Y), outlined.
struct DiagramMap {
  double X = 0.0;
  double Y = 0.0;
  double Side = 0.0;
  std::int32_t Layer = 0;
  std::int32_t Neuron = 0;
};

// A layer drawn as a column: its first `Shown` neurons at X, from Top down, `Spacing` apart.
struct DiagramColumn {
  std::int32_t Layer = 0;
  std::int32_t Shown = 0;
  double X = 0.0;
  double Top = 0.0;
  double Spacing = 0.0;
  double Radius = 0.0;
};

// A connection drawn, from the centre of its input neuron to that of its neuron.
struct DiagramConnection {
  DiagramPlace Item;
  double X1 = 0.0;
  double Y1 = 0.0;
  double X2 = 0.0;
  double Y2 = 0.0;
};

// Everything the diagram shows, to be painted in this order: the background, `Lines` (the
// connections, faded first and then from the weakest to the strongest), `Marks`, `Circles`,
// `Maps` (with `Circles` before them), then `Texts`.
struct DiagramScene {
  std::vector<DiagramColumn> Columns;
  std::vector<DiagramConnection> Connections;
  std::vector<DiagramLine> Lines;
  std::vector<DiagramLine> Marks;
  std::vector<DiagramCircle> Circles;
  std::vector<DiagramMap> Maps;
  std::vector<DiagramText> Texts;
  // A number that changes whenever a line of `Lines` would be drawn differently.
  std::uint64_t LinesKey = 0;
  // Connections in the whole network, whether a layer or a neuron is left out, whether only the
  // strongest connections are drawn, and the legend's line that says so.
  std::int64_t TotalConnections = 0;
  bool NeuronsHidden = false;
  bool Capped = false;
  std::string Caption;
  // The side of the maps drawn beside each layer's neurons (0 for none), and the top of the
  // painted legend's band.
  std::vector<double> MapSides;
  double LegendTop = 0.0;
};

// At most this many layers, neurons per layer and connections (the strongest, plus those of the
// focused neuron) are drawn, so that a large network stays quick.
inline constexpr std::int32_t kDiagramMaxColumns = 24;
inline constexpr std::int32_t kDiagramMaxNeurons = 64;
inline constexpr std::int32_t kDiagramMaxConnections = 1000;

// True when `place` is a neuron or a connection that `network` has.
bool DiagramHas(const TAVO_NETWORK* network, const DiagramPlace& place);

// True when `maps` fit the shape of `network`, so that each can be drawn beside its neuron.
bool MapsFit(const NeuronMaps& maps, const TAVO_NETWORK& network);

// The diagram of `input`; reads the network and never changes it.
DiagramScene BuildDiagram(const DiagramInput& input);
// The same into `scene`, whose room is kept for the next time (a diagram is built at every tick).
void BuildDiagram(const DiagramInput& input, DiagramScene& scene);

// The item under (x, y) in `scene` for `network`: a neuron within reach of its circle, else the
// nearest drawn connection within a few pixels, else nothing.
std::optional<DiagramPlace> DiagramItemAt(const DiagramScene& scene, const TAVO_NETWORK* network,
                                          double x, double y);

// The centre of a neuron drawn in `scene`; nothing when it is not drawn.
struct DiagramPoint {
  double X = 0.0;
  double Y = 0.0;
};
std::optional<DiagramPoint> DiagramCentre(const DiagramScene& scene, std::int32_t layer,
                                          std::int32_t neuron);

// Where the card of what the pointer rests on goes, `width` by `height` pixels, for the pointer at
// `pointer` in the area from (left, top) to (right, bottom): below and right of the pointer, to its
// left where the area ends on the right, up where it ends below, never past its top left.
DiagramPoint HoverCardPlace(DiagramPoint pointer, double width, double height, double left,
                            double top, double right, double bottom);

// Whether the card of `hover` is shown while `selected` is selected: not for the selected weight,
// whose own card stands beside it already.
bool HoverCardShown(const std::optional<DiagramPlace>& hover,
                    const std::optional<DiagramPlace>& selected);
