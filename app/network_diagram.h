// The network diagram's layout and painting, apart from any widget: layers as columns of neurons
// filled by their output, connections coloured by the sign of their weight, the card of what the
// pointer rests on, a focused neuron, and a selected connection or neuron.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/network.h"
#include "run/neuron_maps.h"

// A place in the diagram: neuron `Neuron` of layer `Layer`, or the connection into it from
// neuron `Input` of the layer before.
struct DiagramItem {
  enum class Kind { None, Neuron, Connection };
  Kind What = Kind::None;
  std::int32_t Layer = -1;
  std::int32_t Neuron = -1;
  std::int32_t Input = -1;

  bool operator==(const DiagramItem&) const = default;
};

// The colour of a neuron whose output is `output` (viridis, dark violet at 0 to yellow at 1;
// values outside 0 to 1 take the nearer end, not a number the middle).
QColor OutputColour(double output);

// Colours of a connection with a positive and with a negative weight, apart for colour-blind
// eyes too (blue and vermillion).
inline const QColor kPositiveWeightColour(0x00, 0x72, 0xB2);
inline const QColor kNegativeWeightColour(0xD5, 0x5E, 0x00);
// The colour of what a step of "Krok za krokem" marks (bluish green).
inline const QColor kMarkedColour(0x00, 0x9E, 0x73);

// The neurons' maps a diagram draws, and a number that changes whenever they are computed anew.
struct DiagramMaps {
  const NeuronMaps* Maps = nullptr;
  std::uint64_t Version = 0;
};

// Lays out and paints a network, apart from any widget so that it can paint into an image. It
// reads the network afresh at every paint and never changes it. Large networks stay quick: at
// most kMaxColumns layers, kMaxNeurons neurons per layer and kMaxConnections connections (the
// strongest, plus those of the focused neuron) are drawn, and the legend says so.
class NetworkDiagram {
 public:
  static constexpr std::int32_t kMaxColumns = 24;
  static constexpr std::int32_t kMaxNeurons = 64;
  static constexpr std::int32_t kMaxConnections = 1000;

  // Shows `network` (not owned; may be null); it must outlive its showing.
  void SetNetwork(const TAVO_NETWORK* network);
  // Names written beside the input and the output neurons, from the first on.
  void SetNames(QStringList inputs, QStringList outputs);

  // Paints the whole diagram, its legend and the card of the hovered item into `area`; into a
  // painter of vectors (an SVG file) every connection as a line of its own.
  void Paint(QPainter& painter, const QRectF& area);

  // The item under `point` as last painted: a neuron within reach of its circle, else the
  // nearest drawn connection within a few pixels, else None.
  DiagramItem ItemAt(const QPointF& point) const;
  // Centre of a drawn neuron as last painted, or (-1, -1) when it is not drawn.
  QPointF NeuronCentre(std::int32_t layer, std::int32_t neuron) const;

  // The item whose card is shown at `pointer`; None hides the card.
  void SetHover(const DiagramItem& item, const QPointF& pointer);
  const DiagramItem& Hover() const { return hover_; }
  // The focused neuron, whose connections stand out while the rest fade; None for no focus.
  void SetFocus(const DiagramItem& neuron);
  const DiagramItem& Focus() const { return focus_; }
  // The selected connection or neuron, marked in the agent's colour; None for no selection.
  void SetSelected(const DiagramItem& item) { selected_ = item; }
  const DiagramItem& Selected() const { return selected_; }
  // The neurons and connections marked by a step of "Krok za krokem", in their own colour;
  // empty for none.
  void SetMarked(std::vector<DiagramItem> items) { marked_ = std::move(items); }
  const std::vector<DiagramItem>& Marked() const { return marked_; }
  // The network shown, or null.
  const TAVO_NETWORK* Network() const { return network_; }
  // True when `item` is a neuron or connection that the network has.
  bool Valid(const DiagramItem& item) const;
  // Where the diagram takes the neurons' maps from at every paint, to draw each beside its neuron
  // after the input layer; an empty source (the default) draws none. Maps that do not fit the
  // network's shape are not drawn.
  void SetMaps(std::function<DiagramMaps()> source);
  bool MapsOn() const { return static_cast<bool>(mapsSource_); }
  // Maps drawn beside their neurons at the last paint, and the side of those of layer `layer`
  // (0 for none).
  std::int32_t MapsDrawn() const { return mapsDrawn_; }
  double MapSideOf(std::int32_t layer) const;
  // Whether the legend says how to select by mouse and keys (not in a picture saved).
  void SetHintShown(bool shown) { hintShown_ = shown; }

  // The card's lines for `item` with the network's values now; empty for None or an item that
  // the network no longer has.
  QStringList CardLines(const DiagramItem& item) const;
  // Connections drawn at the last paint, and connections in the whole network.
  std::int32_t ShownConnections() const { return static_cast<std::int32_t>(drawn_.size()); }
  std::int64_t TotalConnections() const { return total_; }
  // True when `connection` was drawn at the last paint.
  bool IsDrawn(const DiagramItem& connection) const;
  // The legend's line on how many connections are drawn.
  QString ConnectionsCaption() const;

 private:
  struct Column {
    std::int32_t Layer = 0;
    std::int32_t Shown = 0;
    double X = 0.0;
    double Top = 0.0;
    double Spacing = 0.0;
  };
  struct Drawn {
    QPointF From;
    QPointF To;
    DiagramItem Item;
  };

  void LayOut(const QRectF& area);
  void ChooseConnections();
  std::uint64_t LinesKey(double scale, const QPointF& origin) const;
  // Into the image of lines at `scale` from `origin`, or with `lines` when it is given.
  void PaintConnections(double scale, const QPointF& origin, QPainter* lines);
  void PaintNeurons(QPainter& painter);
  void PaintMaps(QPainter& painter);
  void PaintLabels(QPainter& painter);
  void PaintLegend(QPainter& painter, const QRectF& band);
  void PaintCard(QPainter& painter, const QRectF& area);
  const Column* ColumnOf(std::int32_t layer) const;

  const TAVO_NETWORK* network_ = nullptr;
  QStringList inputNames_;
  QStringList outputNames_;
  DiagramItem hover_;
  DiagramItem focus_;
  DiagramItem selected_;
  std::vector<DiagramItem> marked_;
  QPointF pointer_;
  bool hintShown_ = true;

  // The network's shape when `total_` was counted: its layer array and layer sizes.
  const TAVO_LAYER* countedLayers_ = nullptr;
  std::vector<std::int32_t> countedSizes_;
  std::int64_t total_ = 0;

  std::vector<Column> columns_;
  std::int32_t gapAfter_ = -1;
  // Whether a layer or a neuron is left out, and whether the strongest were chosen.
  bool neuronsHidden_ = false;
  bool capped_ = false;
  double radius_ = 0.0;
  double captionTop_ = 0.0;
  QRectF plot_;
  QImage layer_;
  std::uint64_t layerKey_ = 0;
  std::vector<Drawn> drawn_;
  std::vector<std::pair<double, Drawn>> candidates_;

  std::function<DiagramMaps()> mapsSource_;
  // Each neuron's map as a picture, made when first drawn after the maps were computed anew.
  std::vector<QImage> mapImages_;
  DiagramMaps mapImagesOf_;
  std::int32_t mapsDrawn_ = 0;
  // The side of the outputs' maps drawn at the last paint, and of each layer's; 0 for none.
  double mapSide_ = 0.0;
  std::vector<double> mapSides_;
};
