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
#include "run/diagram_view.h"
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

// The neurons' maps a diagram draws, and a number that changes whenever they are computed anew.
struct DiagramMaps {
  const NeuronMaps* Maps = nullptr;
  std::uint64_t Version = 0;
};

// Paints the diagram that run/diagram_view.h builds of a network, apart from any widget so that it
// can paint into an image. It reads the network afresh at every paint and never changes it.
class NetworkDiagram {
 public:
  static constexpr std::int32_t kMaxNeurons = kDiagramMaxNeurons;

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
  std::int32_t MapsDrawn() const { return static_cast<std::int32_t>(scene_.Maps.size()); }
  double MapSideOf(std::int32_t layer) const;
  // Whether the legend says how to select by mouse and keys (not in a picture saved).
  void SetHintShown(bool shown) { hintShown_ = shown; }

  // The card's lines for `item` with the network's values now; empty for None or an item that
  // the network no longer has.
  QStringList CardLines(const DiagramItem& item) const;
  // Connections drawn at the last paint, and connections in the whole network.
  std::int32_t ShownConnections() const {
    return static_cast<std::int32_t>(scene_.Connections.size());
  }
  std::int64_t TotalConnections() const { return scene_.TotalConnections; }
  // True when `connection` was drawn at the last paint.
  bool IsDrawn(const DiagramItem& connection) const;
  // The legend's line on how many connections are drawn.
  QString ConnectionsCaption() const;

 private:
  // Into the image of lines at `scale` from `origin`, or with `lines` when it is given.
  void PaintConnections(double scale, const QPointF& origin, QPainter* lines);
  void PaintMaps(QPainter& painter);
  void PaintLegend(QPainter& painter, const QRectF& band);
  void PaintCard(QPainter& painter, const QRectF& area);

  const TAVO_NETWORK* network_ = nullptr;
  QStringList inputNames_;
  QStringList outputNames_;
  std::vector<std::string> inputs_;
  std::vector<std::string> outputs_;
  DiagramItem hover_;
  DiagramItem focus_;
  DiagramItem selected_;
  std::vector<DiagramItem> marked_;
  QPointF pointer_;
  bool hintShown_ = true;

  DiagramScene scene_;
  QImage layer_;
  std::uint64_t layerKey_ = 0;

  std::function<DiagramMaps()> mapsSource_;
  // Each neuron's map as a picture, made when first drawn after the maps were computed anew.
  std::vector<QImage> mapImages_;
  DiagramMaps mapImagesOf_;
};
