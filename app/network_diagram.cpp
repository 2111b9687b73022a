/*
 * Draws a neural network as lines, circles, maps and texts, and finds the item under a point. The
 * setters only store state. Paint hands that state to BuildDiagram, which fills scene_, and then
 * draws from the scene in layers: connections, marks, circles, maps, texts, legend, hover card.
 * ItemAt, NeuronCentre, MapSideOf and IsDrawn read the same scene_, so they answer for the latest
 * Paint, not for a setter called since. On raster painters the connections are kept in the image
 * layer_ and the neuron maps in mapImages_, each redrawn only when its key changes.
 */
#include "app/network_diagram.h"

#include <QBrush>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintEngine>
#include <QPen>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "app/application.h"
#include "app/texts.h"
#include "fields/field_codec.h"
#include "run/view_model.h"
#include "run/view_texts.h"

namespace {

// QColor made from a QRgb ignores the top byte and is opaque, so opacity has to be set separately,
// as PenOf does.
QColor Colour(std::uint32_t rgb) { return QColor(static_cast<QRgb>(rgb)); }

// Translates a widget-side item into the form the diagram functions take. Input is -1 for a
// neuron, which is how ItemOf tells the two kinds apart on the way back; an item of kind None
// becomes an empty optional.
std::optional<DiagramPlace> PlaceOf(const DiagramItem& item) {
  if (item.What == DiagramItem::Kind::None) return std::nullopt;
  return DiagramPlace{item.Layer, item.Neuron,
                      item.What == DiagramItem::Kind::Connection ? item.Input : -1};
}

// Inverse of PlaceOf: an empty place gives the default item, Input of 0 or more a connection, and
// a negative Input a neuron.
DiagramItem ItemOf(const std::optional<DiagramPlace>& place) {
  if (!place) return {};
  return {place->Input >= 0 ? DiagramItem::Kind::Connection : DiagramItem::Kind::Neuron,
          place->Layer, place->Neuron, place->Input};
}

QPen PenOf(const DiagramLine& line) {
  QColor colour = Colour(line.Rgb);
  if (line.Alpha < 1.0) colour.setAlphaF(static_cast<float>(line.Alpha));
  QPen pen(colour, line.Width, Qt::SolidLine, line.Round ? Qt::RoundCap : Qt::FlatCap);
  // Qt measures dash patterns in pen widths, so dividing by the width keeps dashes 5 and gaps 3
  // units long: at width 2 the pattern is 2.5 and 1.5.
  if (line.Dashed) pen.setDashPattern({5.0 / line.Width, 3.0 / line.Width});
  return pen;
}

// Rounds down; the library's floor is a call on the baseline x86-64 processor.
inline int Floor(double v) {
  // The cast truncates towards zero, so only negative fractions need the step down: -0.25 casts to
  // 0, which is greater, and gives -1. The value must fit an int.
  const int i = static_cast<int>(v);
  return i > v ? i - 1 : i;
}

// Draws a line of `width` pixels from `a` to `b` in `colour` at opacity `alpha` onto an opaque
// RGB32 image, antialiased by how much of each pixel the line covers across its run: every
// pixel is blended once per line, with no painter state.
void BlendLine(QImage& image, QPointF a, QPointF b, double width, QRgb colour, double alpha) {
  // A line steeper than 45 degrees has its axes swapped, so from here x is the major axis and the
  // slope stays between -1 and 1. Each step along x then touches only a short stretch of the minor
  // axis; blend swaps back when it addresses the pixel.
  const bool steep = std::abs(b.y() - a.y()) > std::abs(b.x() - a.x());
  if (steep) {
    a = a.transposed();
    b = b.transposed();
  }
  // The column loop runs towards larger x, so the ends are put in that order; a line looks the
  // same from either end.
  if (a.x() > b.x()) std::swap(a, b);
  const double run = b.x() - a.x();
  const double rise = b.y() - a.y();
  const double length = std::sqrt(run * run + rise * rise);
  // The negated comparisons also turn away NaN, which a plain "length <= 1e-9" would let through.
  // Past this test run is above zero, since it is at least as large as the rise, so the divisions
  // by it are defined.
  if (!(length > 1e-9) || !(length < 1e9)) return;
  const double slope = rise / run;
  // Half the thickness, measured along the minor axis.
  const double half = width * 0.5 * length / run;
  const int majorSize = steep ? image.height() : image.width();
  const int minorSize = steep ? image.width() : image.height();
  // The major axis is clipped to the image here, because blend checks only the minor one. A line
  // wholly outside leaves first greater than last and is dropped before anything is drawn.
  const int first = std::max(0, Floor(a.x()));
  const int last = std::min(majorSize - 1, Floor(b.x()));
  // Rows are addressed in whole pixels of 4 bytes, so the image must be in a 32-bit format.
  const auto stride = static_cast<std::ptrdiff_t>(image.bytesPerLine() / 4);
  auto* bits = reinterpret_cast<QRgb*>(image.bits());
  const int red = qRed(colour);
  const int green = qGreen(colour);
  const int blue = qBlue(colour);
  // Opacity in 256ths per unit of coverage.
  const double weight = alpha * 256.0;
  // Mixes the colour into one pixel, with k as the share in 256ths. At alpha 0.5 and full coverage
  // k is 128, so a red of 255 under a line red of 55 becomes 255 - 100 = 155; k of 256 gives the
  // line's colour exactly.
  const auto blend = [&](int x, int y, double coverage) {
    if (y < 0 || y >= minorSize) return;
    const int k = static_cast<int>(weight * coverage + 0.5);
    if (k <= 0) return;
    QRgb& pixel = steep ? bits[x * stride + y] : bits[y * stride + x];
    const int r = qRed(pixel);
    const int g = qGreen(pixel);
    const int bl = qBlue(pixel);
    pixel = qRgb(r + (((red - r) * k) >> 8), g + (((green - g) * k) >> 8),
                 bl + (((blue - bl) * k) >> 8));
  };
  // Spreads the line's thickness over the rows of one column, with `inside` as the part of the
  // column's width the line spans. For centre 10.5 and half 1.0 the line reaches from 9.5 to 11.5:
  // row 9 gets 0.5, row 10 gets 1 and row 11 gets 0.5.
  const auto column = [&](int x, double centre, double inside) {
    const double top = centre - half;
    const double bottom = centre + half;
    const int high = Floor(top);
    const int low = Floor(bottom);
    // A thin line may lie within a single row; it is then blended once with its whole thickness,
    // where the code below would blend that row twice.
    if (high == low) {
      blend(x, high, (bottom - top) * inside);
      return;
    }
    blend(x, high, (high + 1.0 - top) * inside);
    // Both bounds are clamped to the image, so a very thick or half-visible line does not loop
    // over rows that blend would reject.
    for (int y = std::max(high + 1, 0); y < low && y < minorSize; ++y) blend(x, y, inside);
    blend(x, low, (bottom - low) * inside);
  };
  // The two end columns hold only part of the line; those between step the centre along.
  const auto end = [&](int x) {
    const double inside = std::min(x + 1.0, b.x()) - std::max(static_cast<double>(x), a.x());
    // The centre is taken at the pixel's middle, clamped to the line's own span. For a line
    // starting at x 2.75, column 2 has an inside of 0.25 and is measured at 2.75, not at 2.5
    // before the start.
    const double middle = std::min(std::max(x + 0.5, a.x()), b.x());
    column(x, a.y() + (middle - a.x()) * slope, inside);
  };
  if (first > last) return;
  end(first);
  // first + 1.5 is the middle of the column after the first; the slope is then added once per
  // column instead of being multiplied out each time.
  double centre = a.y() + (first + 1.5 - a.x()) * slope;
  for (int x = first + 1; x < last; ++x, centre += slope) column(x, centre, 1.0);
  // A line within one column was already drawn by end(first); drawing it again would blend its
  // pixels twice.
  if (last > first) end(last);
}

}  // namespace

// Keeps the pointer only, so the network must stay alive while it is set. The scene still shows
// the former network until the next Paint.
void NetworkDiagram::SetNetwork(const TAVO_NETWORK* network) { network_ = network; }

// The names are also kept as std::string, the form BuildDiagram and CardLines pass on, so they are
// converted once here and not at each paint.
void NetworkDiagram::SetNames(QStringList inputs, QStringList outputs) {
  inputNames_ = std::move(inputs);
  outputNames_ = std::move(outputs);
  inputs_.clear();
  outputs_.clear();
  for (const QString& name : inputNames_) inputs_.push_back(name.toStdString());
  for (const QString& name : outputNames_) outputs_.push_back(name.toStdString());
}

// The pointer position is kept with the item because PaintCard places the card by it; both are in
// the coordinates of the painted area.
void NetworkDiagram::SetHover(const DiagramItem& item, const QPointF& pointer) {
  hover_ = item;
  pointer_ = pointer;
}

// Only a neuron can hold the focus; passing a connection or an empty item clears it.
void NetworkDiagram::SetFocus(const DiagramItem& neuron) {
  focus_ = neuron.What == DiagramItem::Kind::Neuron ? neuron : DiagramItem{};
}

// False for an empty item and for one the present network does not have, such as a hover left over
// from a larger network.
bool NetworkDiagram::Valid(const DiagramItem& item) const {
  const auto place = PlaceOf(item);
  return place && DiagramHas(network_, *place);
}

// Returns (-1, -1) when the scene has no such neuron, so callers must test for it before using the
// point.
QPointF NetworkDiagram::NeuronCentre(std::int32_t layer, std::int32_t neuron) const {
  const auto centre = DiagramCentre(scene_, layer, neuron);
  return centre ? QPointF(centre->X, centre->Y) : QPointF(-1.0, -1.0);
}

// With a painter, lines are drawn in scene coordinates with the full pen. With null they go into
// layer_ in device pixels: for origin (10, 20) and scale 2, the point (15, 25) lands on (10, 10).
// That route passes on width, colour and opacity, but not the dash or cap.
void NetworkDiagram::PaintConnections(double scale, const QPointF& origin, QPainter* lines) {
  for (const DiagramLine& line : scene_.Lines) {
    const QPointF from(line.X1, line.Y1);
    const QPointF to(line.X2, line.Y2);
    if (lines != nullptr) {
      lines->setPen(PenOf(line));
      lines->drawLine(from, to);
      continue;
    }
    BlendLine(layer_, (from - origin) * scale, (to - origin) * scale, line.Width * scale,
              static_cast<QRgb>(line.Rgb), line.Alpha);
  }
}

// The source is asked anew at each Paint. Pictures made from the former source are dropped here,
// along with the record of what they were made from.
void NetworkDiagram::SetMaps(std::function<DiagramMaps()> source) {
  mapsSource_ = std::move(source);
  mapImages_.clear();
  mapImagesOf_ = {};
}

double NetworkDiagram::MapSideOf(std::int32_t layer) const {
  const auto& sides = scene_.MapSides;
  return layer >= 0 && static_cast<std::size_t>(layer) < sides.size()
             ? sides[static_cast<std::size_t>(layer)]
             : 0.0;
}

void NetworkDiagram::PaintMaps(QPainter& painter) {
  // Everything below dereferences network_ and the maps, so the scene may list maps only when both
  // are present.
  if (scene_.Maps.empty()) return;
  const NeuronMaps* maps = mapImagesOf_.Maps;
  // Where each layer's neurons start among the pictures.
  std::vector<std::size_t> first(static_cast<std::size_t>(network_->LayerCount) + 1, 0);
  // Layer 0 has no pictures, so layers 0 and 1 both start at 0. With three layers, the last two of
  // 5 and 2 neurons, first becomes 0, 0, 5, 7, and its last entry is the total.
  for (std::int32_t l = 1; l < network_->LayerCount; ++l) {
    first[static_cast<std::size_t>(l) + 1] =
        first[static_cast<std::size_t>(l)] +
        static_cast<std::size_t>(network_->Layers[l].NeuronCount);
  }
  const std::size_t neurons = first.back();
  if (mapImages_.size() != neurons) mapImages_.assign(neurons, QImage());
  const auto cells = static_cast<std::size_t>(maps->Size) * static_cast<std::size_t>(maps->Size);
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.setPen(QPen(Colour(kOutlineRgb), kMapOutlineWidth));
  painter.setBrush(Qt::NoBrush);
  for (const DiagramMap& map : scene_.Maps) {
    QImage& image = mapImages_[first[static_cast<std::size_t>(map.Layer)] +
                               static_cast<std::size_t>(map.Neuron)];
    // A picture is coloured when first needed and then reused; Paint empties the list when the
    // maps or their version change. At 4 bytes a pixel the rows have no padding, so all cells can
    // be written as one run.
    if (image.isNull()) {
      image = QImage(maps->Size, maps->Size, QImage::Format_RGBA8888);
      MapColours(maps->Map(map.Layer, map.Neuron), cells, 255, image.bits());
    }
    const QRectF box(map.X, map.Y, map.Side, map.Side);
    painter.drawImage(box, image);
    painter.drawRect(box);
  }
  painter.restore();
}

bool NetworkDiagram::IsDrawn(const DiagramItem& connection) const {
  const auto place = PlaceOf(connection);
  return std::any_of(scene_.Connections.begin(), scene_.Connections.end(),
                     [&place](const DiagramConnection& d) { return place && d.Item == *place; });
}

QString NetworkDiagram::ConnectionsCaption() const {
  return QString::fromStdString(scene_.Caption);
}

void NetworkDiagram::PaintLegend(QPainter& painter, const QRectF& band) {
  const QFontMetricsF metrics(painter.font());
  const double line = metrics.height();
  double x = band.left();
  const double y = band.top() + line / 2.0;
  // Writes a caption at the cursor x, centred on the row's middle y, and moves x past it with a
  // gap of 6, so the order of the calls below is the order on screen.
  const auto text = [&](const QString& caption, const QColor& colour) {
    painter.setPen(colour);
    const double width = metrics.horizontalAdvance(caption);
    painter.drawText(QRectF(x, y - line / 2.0, width + 2.0, line), Qt::AlignVCenter, caption);
    x += width + 6.0;
  };
  text(Tq("Výstup neuronu  0"), Colour(kInkRgb));
  // The gradient is in painter coordinates, so it must start at the same x as the bar drawn with
  // it and span the same 110 units.
  QLinearGradient ramp(x, 0, x + 110.0, 0);
  for (int i = 0; i <= 8; ++i) ramp.setColorAt(i / 8.0, Colour(OutputRgb(i / 8.0)));
  painter.setPen(QPen(Colour(kOutlineRgb), kMapOutlineWidth));
  painter.setBrush(ramp);
  painter.drawRect(QRectF(x, y - 5.0, 110.0, 10.0));
  x += 116.0;
  text(QStringLiteral("1"), Colour(kInkRgb));
  x += 18.0;
  const auto sample = [&](const QColor& colour, const QString& caption) {
    painter.setPen(QPen(colour, 3.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(x, y), QPointF(x + 22.0, y));
    x += 28.0;
    text(caption, Colour(kInkRgb));
  };
  text(Tq("Váha:"), Colour(kInkRgb));
  sample(Colour(kPositiveWeightRgb), Tq("kladná"));
  sample(Colour(kNegativeWeightRgb), Tq("záporná"));
  // The notes go where the band has no room for them, rather than run past its edge.
  const QString note = Tq("(šířka a sytost podle velikosti)");
  if (x + metrics.horizontalAdvance(note) <= band.right()) text(note, Colour(kMutedInkRgb));

  x = band.left();
  const double second = y + line + 4.0;
  painter.setPen(Colour(kInkRgb));
  QString caption = ConnectionsCaption();
  const QString hint = Tq(kDiagramLegendHint);
  // The hint is added only if it fits whole; the caption alone may still be too long and is then
  // shortened with an ellipsis.
  if (hintShown_ && metrics.horizontalAdvance(caption + hint) <= band.width()) caption += hint;
  painter.drawText(QRectF(x, second - line / 2.0, band.width(), line), Qt::AlignVCenter,
                   metrics.elidedText(caption, Qt::ElideRight, band.width()));
}

QStringList NetworkDiagram::CardLines(const DiagramItem& item) const {
  QStringList lines;
  // Must come first: the loop dereferences PlaceOf(item), which is empty for an item of kind None.
  if (!Valid(item)) return lines;
  for (const std::string& line : DiagramCard(*network_, *PlaceOf(item), inputs_, outputs_)) {
    lines << QString::fromStdString(line);
  }
  return lines;
}

void NetworkDiagram::PaintCard(QPainter& painter, const QRectF& area) {
  if (!HoverCardShown(PlaceOf(hover_), PlaceOf(selected_))) return;
  const QStringList lines = CardLines(hover_);
  if (lines.isEmpty()) return;
  const QFontMetricsF metrics(painter.font());
  const double line = metrics.height();
  double width = 0.0;
  for (const QString& text : lines) width = std::max(width, metrics.horizontalAdvance(text));
  const QSizeF size(width + 16.0, static_cast<double>(lines.size()) * line + 10.0);
  const DiagramPoint at = HoverCardPlace({pointer_.x(), pointer_.y()}, size.width(), size.height(),
                                         area.left(), area.top(), area.right(), area.bottom());
  const QRectF card(QPointF(at.X, at.Y), size);
  painter.setPen(QPen(Colour(kOutlineRgb), 1.0));
  painter.setBrush(QColor(0xFF, 0xFB, 0xE6, 240));
  painter.drawRoundedRect(card, 4.0, 4.0);
  painter.setPen(Colour(kInkRgb));
  for (qsizetype i = 0; i < lines.size(); ++i) {
    painter.drawText(
        QRectF(at.X + 8.0, at.Y + 5.0 + static_cast<double>(i) * line, width + 2.0, line),
        Qt::AlignVCenter | Qt::AlignLeft, lines[i]);
  }
}

void NetworkDiagram::Paint(QPainter& painter, const QRectF& area) {
  painter.setRenderHint(QPainter::Antialiasing, true);
  const QFontMetricsF metrics(painter.font());
  const double line = metrics.height();
  const DiagramMaps source = mapsSource_ ? mapsSource_() : DiagramMaps{};
  // Both pointer and version are compared, since maps recomputed in the same place change only the
  // version.
  if (mapImagesOf_.Maps != source.Maps || mapImagesOf_.Version != source.Version) {
    mapImages_.clear();
    mapImagesOf_ = source;
  }
  DiagramInput input;
  input.Network = network_;
  input.Left = area.left();
  input.Top = area.top();
  input.Width = area.width();
  input.Height = area.height();
  input.Line = line;
  input.MapsOn = MapsOn();
  input.Maps = source.Maps;
  input.Focus = PlaceOf(focus_);
  input.Selected = PlaceOf(selected_);
  input.Hover = PlaceOf(hover_);
  for (const DiagramItem& item : marked_) {
    if (const auto place = PlaceOf(item)) input.Marked.push_back(*place);
  }
  input.InputNames = inputs_;
  input.OutputNames = outputs_;
  BuildDiagram(input, scene_);

  // The connections go into an image of their own by a line routine of ours, several times
  // faster than the general painter for lines by the thousand. A play tick changes outputs but
  // no weight, so the image is drawn anew only when a line would change.
  // A painter that does not paint pixels (into an SVG file) gets every line as a line, so that
  // the picture stays sharp at any size.
  const QPaintEngine* engine = painter.paintEngine();
  if (engine != nullptr && engine->type() != QPaintEngine::Raster) {
    painter.fillRect(area, Colour(kBackgroundRgb));
    PaintConnections(1.0, QPointF(), &painter);
  } else {
    const qreal scale = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    // Rounded up so that the image covers a fractional edge: 100.5 units at scale 1.5 are 150.75
    // pixels and need 151.
    const QSize pixels(static_cast<int>(std::ceil(area.width() * scale)),
                       static_cast<int>(std::ceil(area.height() * scale)));
    std::uint64_t key = scene_.LinesKey;
    // Scale and origin are folded into the key because PaintConnections bakes them into the
    // pixels; a moved area or another screen scale therefore redraws the layer.
    for (const double v : {scale, area.left(), area.top()}) {
      std::uint64_t bits = 0;
      std::memcpy(&bits, &v, sizeof(bits));
      key = (key ^ bits) * 0x100000001B3ull;
    }
    if (layer_.size() != pixels || key != layerKey_) {
      if (layer_.size() != pixels) layer_ = QImage(pixels, QImage::Format_RGB32);
      layer_.setDevicePixelRatio(1.0);
      layer_.fill(Colour(kBackgroundRgb));
      PaintConnections(scale, area.topLeft(), nullptr);
      // With the ratio set, drawImage shows the device pixels at their logical size: 200 pixels at
      // scale 2 cover 100 units.
      layer_.setDevicePixelRatio(scale);
      layerKey_ = key;
    }
    painter.drawImage(area.topLeft(), layer_);
  }
  for (const DiagramLine& mark : scene_.Marks) {
    painter.setPen(PenOf(mark));
    painter.drawLine(QPointF(mark.X1, mark.Y1), QPointF(mark.X2, mark.Y2));
  }
  for (const DiagramCircle& circle : scene_.Circles) {
    painter.setPen(QPen(Colour(circle.Stroke), circle.StrokeWidth));
    painter.setBrush(circle.Filled ? QBrush(Colour(circle.Fill)) : QBrush(Qt::NoBrush));
    painter.drawEllipse(QPointF(circle.X, circle.Y), circle.R, circle.R);
  }
  PaintMaps(painter);
  for (const DiagramText& text : scene_.Texts) {
    QString shown = QString::fromStdString(text.Text);
    // The short form replaces a text wider than its room; a text without one is shown in full.
    if (!text.Short.empty() && metrics.horizontalAdvance(shown) > text.Room) {
      shown = QString::fromStdString(text.Short);
    }
    const double width = metrics.horizontalAdvance(shown) + 2.0;
    // X is the text's left edge, right edge or middle, depending on Align: for X 100 and width 42
    // the box starts at 100, 58 or 79.
    const double left = text.Align == DiagramAlign::Left    ? text.X
                        : text.Align == DiagramAlign::Right ? text.X - width
                                                            : text.X - width / 2.0;
    const Qt::Alignment align = text.Align == DiagramAlign::Left    ? Qt::AlignLeft
                                : text.Align == DiagramAlign::Right ? Qt::AlignRight
                                                                    : Qt::AlignHCenter;
    painter.setPen(Colour(text.Rgb));
    painter.drawText(QRectF(left, text.Y - line / 2.0, width, line), align | Qt::AlignVCenter,
                     shown);
  }
  if (network_ == nullptr || network_->LayerCount <= 0) return;
  // Room for the two rows of PaintLegend: at a line height of 16 the band is 38 high, with rows at
  // 0 to 16 and 20 to 36.
  const double legendHeight = 2.0 * line + 14.0;
  const QRectF band(area.left() + 10.0, scene_.LegendTop, area.width() - 20.0, legendHeight - 8.0);
  painter.setPen(QPen(QColor(0xDD, 0xDD, 0xDD), 1.0));
  painter.drawLine(QPointF(band.left(), band.top() - 4.0), QPointF(band.right(), band.top() - 4.0));
  PaintLegend(painter, band);
  // Drawn last so that the card covers whatever lies beneath the pointer.
  PaintCard(painter, area);
}

// The point is in the coordinates of the area given to Paint; where nothing is hit the result is
// an item of kind None.
DiagramItem NetworkDiagram::ItemAt(const QPointF& point) const {
  return ItemOf(DiagramItemAt(scene_, network_, point.x(), point.y()));
}
