#include "app/network_diagram.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintEngine>
#include <QPen>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "app/application.h"
#include "app/texts.h"
#include "fields/field_codec.h"
#include "run/view_model.h"
#include "run/view_texts.h"

namespace {

const QColor kBackground(0xFF, 0xFF, 0xFF);
const QColor kInk(0x20, 0x20, 0x20);
const QColor kMutedInk(0x60, 0x60, 0x60);
const QColor kOutline(0x30, 0x30, 0x30);
// The agent's magenta marks what the user selected to change.
const QColor kSelectedColour(0xD0, 0x00, 0xD0);

// Levels of connection strength, each drawn with one pen.
constexpr int kLevels = 8;
// Up to this many connections are drawn at full width.
constexpr double kSparseConnections = 80.0;
// Alpha of a faded connection while a neuron has the focus.
constexpr int kFadedAlpha = 22;
// Largest gap between two neurons of a column, so that a short column stays compact.
constexpr double kMaxNeuronSpacing = 54.0;
// Neurons closer than this are not drawn one by one.
constexpr double kMinNeuronSpacing = 5.0;
// How near the pointer must come to a connection to hover it, in pixels.
constexpr double kConnectionReach = 4.0;

double DistanceToSegment(const QPointF& p, const QPointF& a, const QPointF& b) {
  const QPointF ab = b - a;
  const double length2 = QPointF::dotProduct(ab, ab);
  double t = length2 > 0.0 ? QPointF::dotProduct(p - a, ab) / length2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  const QPointF nearest = a + t * ab;
  return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
}

// The strength level of a weight of magnitude `magnitude` against the largest finite one.
int Level(double magnitude, double largest) {
  if (std::isnan(magnitude)) return 0;
  if (!(largest > 0.0) || std::isinf(magnitude)) return kLevels - 1;
  const double share = std::sqrt(std::min(magnitude / largest, 1.0));
  return std::min(kLevels - 1, static_cast<int>(share * kLevels));
}

// Rounds down; the library's floor is a call on the baseline x86-64 processor.
inline int Floor(double v) {
  const int i = static_cast<int>(v);
  return i > v ? i - 1 : i;
}

// Draws a line of `width` pixels from `a` to `b` in `colour` at opacity `alpha` onto an opaque
// RGB32 image, antialiased by how much of each pixel the line covers across its run: every
// pixel is blended once per line, with no painter state.
void BlendLine(QImage& image, QPointF a, QPointF b, double width, QRgb colour, double alpha) {
  const bool steep = std::abs(b.y() - a.y()) > std::abs(b.x() - a.x());
  if (steep) {
    a = a.transposed();
    b = b.transposed();
  }
  if (a.x() > b.x()) std::swap(a, b);
  const double run = b.x() - a.x();
  const double rise = b.y() - a.y();
  const double length = std::sqrt(run * run + rise * rise);
  if (!(length > 1e-9) || !(length < 1e9)) return;
  const double slope = rise / run;
  // Half the thickness, measured along the minor axis.
  const double half = width * 0.5 * length / run;
  const int majorSize = steep ? image.height() : image.width();
  const int minorSize = steep ? image.width() : image.height();
  const int first = std::max(0, Floor(a.x()));
  const int last = std::min(majorSize - 1, Floor(b.x()));
  const auto stride = static_cast<std::ptrdiff_t>(image.bytesPerLine() / 4);
  auto* bits = reinterpret_cast<QRgb*>(image.bits());
  const int red = qRed(colour);
  const int green = qGreen(colour);
  const int blue = qBlue(colour);
  // Opacity in 256ths per unit of coverage.
  const double weight = alpha * 256.0;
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
  const auto column = [&](int x, double centre, double inside) {
    const double top = centre - half;
    const double bottom = centre + half;
    const int high = Floor(top);
    const int low = Floor(bottom);
    if (high == low) {
      blend(x, high, (bottom - top) * inside);
      return;
    }
    blend(x, high, (high + 1.0 - top) * inside);
    for (int y = std::max(high + 1, 0); y < low && y < minorSize; ++y) blend(x, y, inside);
    blend(x, low, (bottom - low) * inside);
  };
  // The two end columns hold only part of the line; those between step the centre along.
  const auto end = [&](int x) {
    const double inside = std::min(x + 1.0, b.x()) - std::max(static_cast<double>(x), a.x());
    const double middle = std::min(std::max(x + 0.5, a.x()), b.x());
    column(x, a.y() + (middle - a.x()) * slope, inside);
  };
  if (first > last) return;
  end(first);
  double centre = a.y() + (first + 1.5 - a.x()) * slope;
  for (int x = first + 1; x < last; ++x, centre += slope) column(x, centre, 1.0);
  if (last > first) end(last);
}

}  // namespace

QColor OutputColour(double output) { return QColor(static_cast<QRgb>(OutputRgb(output))); }

void NetworkDiagram::SetNetwork(const TAVO_NETWORK* network) {
  network_ = network;
  countedLayers_ = nullptr;
}

void NetworkDiagram::SetNames(QStringList inputs, QStringList outputs) {
  inputNames_ = std::move(inputs);
  outputNames_ = std::move(outputs);
}

void NetworkDiagram::SetHover(const DiagramItem& item, const QPointF& pointer) {
  hover_ = item;
  pointer_ = pointer;
}

void NetworkDiagram::SetFocus(const DiagramItem& neuron) {
  focus_ = neuron.What == DiagramItem::Kind::Neuron ? neuron : DiagramItem{};
}

bool NetworkDiagram::Valid(const DiagramItem& item) const {
  if (network_ == nullptr || item.What == DiagramItem::Kind::None) return false;
  if (item.Layer < 0 || item.Layer >= network_->LayerCount) return false;
  const TAVO_LAYER& layer = network_->Layers[item.Layer];
  if (item.Neuron < 0 || item.Neuron >= layer.NeuronCount) return false;
  if (item.What == DiagramItem::Kind::Neuron) return true;
  if (item.Layer < 1) return false;
  const std::int32_t inputs =
      std::min(layer.Neurons[item.Neuron].InputCount, network_->Layers[item.Layer - 1].NeuronCount);
  return item.Input >= 0 && item.Input < inputs;
}

const NetworkDiagram::Column* NetworkDiagram::ColumnOf(std::int32_t layer) const {
  for (const Column& column : columns_) {
    if (column.Layer == layer) return &column;
  }
  return nullptr;
}

QPointF NetworkDiagram::NeuronCentre(std::int32_t layer, std::int32_t neuron) const {
  const Column* column = ColumnOf(layer);
  if (column == nullptr || neuron < 0 || neuron >= column->Shown) return {-1.0, -1.0};
  return {column->X, column->Top + (neuron + 0.5) * column->Spacing};
}

void NetworkDiagram::LayOut(const QRectF& plot) {
  columns_.clear();
  gapAfter_ = -1;
  neuronsHidden_ = false;
  const std::int32_t layers = network_ != nullptr ? network_->LayerCount : 0;
  if (layers <= 0) return;
  std::vector<std::int32_t> shownLayers;
  if (layers <= kMaxColumns) {
    for (std::int32_t l = 0; l < layers; ++l) shownLayers.push_back(l);
  } else {
    // The first and the last layers, with a gap for those between.
    for (std::int32_t l = 0; l < kMaxColumns / 2; ++l) shownLayers.push_back(l);
    for (std::int32_t l = layers - kMaxColumns / 2; l < layers; ++l) shownLayers.push_back(l);
    gapAfter_ = kMaxColumns / 2 - 1;
    neuronsHidden_ = true;
  }
  const auto places = static_cast<double>(shownLayers.size() + (gapAfter_ >= 0 ? 1 : 0));
  const double step = places > 1 ? plot.width() / (places - 1) : 0.0;
  const auto fitting =
      std::max<std::int32_t>(1, static_cast<std::int32_t>(plot.height() / kMinNeuronSpacing));
  double slot = 0;
  for (std::size_t i = 0; i < shownLayers.size(); ++i) {
    Column column;
    column.Layer = shownLayers[i];
    column.Shown =
        std::clamp(network_->Layers[column.Layer].NeuronCount, 0, std::min(kMaxNeurons, fitting));
    column.X = places > 1 ? plot.left() + slot * step : plot.center().x();
    column.Spacing =
        column.Shown > 0 ? std::min(plot.height() / column.Shown, kMaxNeuronSpacing) : 0.0;
    column.Top = plot.center().y() - column.Shown * column.Spacing / 2.0;
    columns_.push_back(column);
    if (column.Shown < network_->Layers[column.Layer].NeuronCount) neuronsHidden_ = true;
    slot += 1;
    if (static_cast<std::int32_t>(i) == gapAfter_) slot += 1;
  }
  radius_ = places > 1 ? step * 0.16 : 14.0;
}

void NetworkDiagram::ChooseConnections() {
  candidates_.clear();
  drawn_.clear();
  const bool focused = Valid(focus_);
  for (std::size_t c = 1; c < columns_.size(); ++c) {
    const Column& from = columns_[c - 1];
    const Column& to = columns_[c];
    if (to.Layer != from.Layer + 1) continue;
    const TAVO_LAYER& layer = network_->Layers[to.Layer];
    for (std::int32_t j = 0; j < to.Shown; ++j) {
      const TAVO_NEURON& neuron = layer.Neurons[j];
      const std::int32_t inputs = std::min(neuron.InputCount, from.Shown);
      const QPointF end(to.X, to.Top + (j + 0.5) * to.Spacing);
      for (std::int32_t k = 0; k < inputs; ++k) {
        const double magnitude = std::abs(neuron.Weights[k]);
        const bool mine = focused && ((to.Layer == focus_.Layer && j == focus_.Neuron) ||
                                      (from.Layer == focus_.Layer && k == focus_.Neuron));
        // The focused neuron's connections are always drawn, whatever their strength.
        const double key = mine ? HUGE_VAL : std::isnan(magnitude) ? 0.0 : magnitude;
        candidates_.push_back({key,
                               {QPointF(from.X, from.Top + (k + 0.5) * from.Spacing), end,
                                DiagramItem{DiagramItem::Kind::Connection, to.Layer, j, k}}});
      }
    }
  }
  const auto stronger = [](const auto& a, const auto& b) { return a.first > b.first; };
  capped_ = candidates_.size() > static_cast<std::size_t>(kMaxConnections);
  if (capped_) {
    std::nth_element(candidates_.begin(), candidates_.begin() + kMaxConnections, candidates_.end(),
                     stronger);
    candidates_.resize(kMaxConnections);
  }
  drawn_.reserve(candidates_.size());
  for (const auto& candidate : candidates_) drawn_.push_back(candidate.second);
}

std::uint64_t NetworkDiagram::LinesKey(double scale, const QPointF& origin) const {
  // FNV-1a over everything that decides a line's pixels.
  std::uint64_t key = 0xCBF29CE484222325ull;
  const auto mix = [&key](const auto& value) {
    unsigned char bytes[sizeof(value)];
    std::memcpy(bytes, &value, sizeof(value));
    for (const unsigned char byte : bytes) key = (key ^ byte) * 0x100000001B3ull;
  };
  mix(scale);
  mix(origin.x());
  mix(origin.y());
  mix(focus_.Layer);
  mix(focus_.Neuron);
  for (const Drawn& d : drawn_) {
    mix(d.From.x());
    mix(d.From.y());
    mix(d.To.x());
    mix(d.To.y());
    mix(network_->Layers[d.Item.Layer].Neurons[d.Item.Neuron].Weights[d.Item.Input]);
  }
  return key;
}

void NetworkDiagram::PaintConnections(double scale, const QPointF& origin, QPainter* lines) {
  const bool focused = Valid(focus_);
  double largest = 0.0;
  for (const Drawn& d : drawn_) {
    const double w =
        std::abs(network_->Layers[d.Item.Layer].Neurons[d.Item.Neuron].Weights[d.Item.Input]);
    if (std::isfinite(w)) largest = std::max(largest, w);
  }
  // Many lines at once are drawn thinner and lighter, so that they do not merge into a block.
  const double density = std::clamp(
      std::sqrt(kSparseConnections / std::max<double>(1.0, static_cast<double>(drawn_.size()))),
      0.3, 1.0);
  // Faded lines first, then from the weakest to the strongest, so that strong ones lie on top.
  std::array<std::vector<const Drawn*>, 2 * kLevels + 1> order;
  for (const Drawn& d : drawn_) {
    const double w = network_->Layers[d.Item.Layer].Neurons[d.Item.Neuron].Weights[d.Item.Input];
    const bool mine =
        focused && ((d.Item.Layer == focus_.Layer && d.Item.Neuron == focus_.Neuron) ||
                    (d.Item.Layer == focus_.Layer + 1 && d.Item.Input == focus_.Neuron));
    const std::size_t slot =
        focused && !mine ? 0 : 1 + static_cast<std::size_t>(Level(std::abs(w), largest));
    order[slot].push_back(&d);
  }
  for (std::size_t slot = 0; slot < order.size(); ++slot) {
    const bool faded = slot == 0;
    const double strength = faded ? 0.0 : (static_cast<double>(slot - 1) + 0.5) / kLevels;
    const double alpha =
        faded ? kFadedAlpha / 255.0 : (70.0 + 185.0 * strength) / 255.0 * (0.4 + 0.6 * density);
    const double width =
        faded ? 0.8 : std::max(0.4, ((focused ? 1.2 : 0.5) + 2.8 * strength) * density);
    for (const Drawn* d : order[slot]) {
      const double w =
          network_->Layers[d->Item.Layer].Neurons[d->Item.Neuron].Weights[d->Item.Input];
      const QColor& colour = w < 0.0 ? kNegativeWeightColour : kPositiveWeightColour;
      if (lines != nullptr) {
        QColor seeThrough = colour;
        seeThrough.setAlphaF(static_cast<float>(alpha));
        lines->setPen(QPen(seeThrough, width, Qt::SolidLine, Qt::RoundCap));
        lines->drawLine(d->From, d->To);
        continue;
      }
      BlendLine(layer_, (d->From - origin) * scale, (d->To - origin) * scale, width * scale,
                colour.rgb(), alpha);
    }
  }
}

void NetworkDiagram::PaintNeurons(QPainter& painter) {
  const bool focused = Valid(focus_);
  for (const Column& column : columns_) {
    const TAVO_LAYER& layer = network_->Layers[column.Layer];
    const double r = std::clamp(std::min(column.Spacing * 0.36, radius_), 2.0, 13.0);
    painter.setPen(QPen(kOutline, r > 4.0 ? 1.0 : 0.5));
    for (std::int32_t j = 0; j < column.Shown; ++j) {
      const QPointF centre(column.X, column.Top + (j + 0.5) * column.Spacing);
      painter.setBrush(OutputColour(layer.Neurons[j].Output));
      painter.drawEllipse(centre, r, r);
    }
    const auto ring = [&](const DiagramItem& item, const QColor& colour, double width) {
      if (item.What != DiagramItem::Kind::Neuron || item.Layer != column.Layer ||
          item.Neuron >= column.Shown || !Valid(item)) {
        return;
      }
      painter.setBrush(Qt::NoBrush);
      painter.setPen(QPen(colour, width));
      const double outer = r + width / 2.0 + 1.0;
      painter.drawEllipse(QPointF(column.X, column.Top + (item.Neuron + 0.5) * column.Spacing),
                          outer, outer);
    };
    if (focused) ring(focus_, kInk, 2.0);
    for (const DiagramItem& item : marked_) ring(item, kMarkedColour, 2.5);
    ring(selected_, kSelectedColour, 2.5);
    ring(hover_, kMutedInk, 1.0);
  }
}

void NetworkDiagram::SetMaps(std::function<DiagramMaps()> source) {
  mapsSource_ = std::move(source);
  mapImages_.clear();
  mapImagesOf_ = {};
}

double NetworkDiagram::MapSideOf(std::int32_t layer) const {
  return layer >= 0 && static_cast<std::size_t>(layer) < mapSides_.size()
             ? mapSides_[static_cast<std::size_t>(layer)]
             : 0.0;
}

void NetworkDiagram::PaintMaps(QPainter& painter) {
  mapsDrawn_ = 0;
  mapSide_ = 0.0;
  mapSides_.clear();
  const DiagramMaps source = mapsSource_ ? mapsSource_() : DiagramMaps{};
  const NeuronMaps* maps = source.Maps;
  if (maps == nullptr || maps->Size < 1 ||
      maps->Layers.size() != static_cast<std::size_t>(network_->LayerCount)) {
    return;
  }
  for (std::int32_t l = 0; l < network_->LayerCount; ++l) {
    if (maps->Layers[static_cast<std::size_t>(l)] != network_->Layers[l].NeuronCount) return;
  }
  std::size_t neurons = 0;
  for (std::int32_t l = 1; l < network_->LayerCount; ++l) {
    neurons += static_cast<std::size_t>(network_->Layers[l].NeuronCount);
  }
  if (mapImagesOf_.Maps != maps || mapImagesOf_.Version != source.Version ||
      mapImages_.size() != neurons) {
    mapImages_.assign(neurons, QImage());
    mapImagesOf_ = source;
  }
  const double step = columns_.size() > 1 ? columns_[1].X - columns_[0].X : plot_.width();
  const auto cells = static_cast<std::size_t>(maps->Size) * static_cast<std::size_t>(maps->Size);
  std::size_t before = 0;
  std::int32_t counted = 1;
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.setPen(QPen(kOutline, 0.5));
  painter.setBrush(Qt::NoBrush);
  for (const Column& column : columns_) {
    if (column.Layer < 1) continue;
    for (; counted < column.Layer; ++counted) {
      before += static_cast<std::size_t>(network_->Layers[counted].NeuronCount);
    }
    // Beside the neuron, within its own row and short of the next column's neurons.
    const double side = std::min({column.Spacing * 0.92, step * 0.3, 44.0});
    if (side < 4.0) continue;
    if (column.Layer == network_->LayerCount - 1) mapSide_ = side;
    mapSides_.resize(static_cast<std::size_t>(network_->LayerCount), 0.0);
    mapSides_[static_cast<std::size_t>(column.Layer)] = side;
    const double r = std::clamp(std::min(column.Spacing * 0.36, radius_), 2.0, 13.0);
    for (std::int32_t j = 0; j < column.Shown; ++j) {
      QImage& image = mapImages_[before + static_cast<std::size_t>(j)];
      if (image.isNull()) {
        image = QImage(maps->Size, maps->Size, QImage::Format_RGBA8888);
        MapColours(maps->Map(column.Layer, j), cells, 255, image.bits());
      }
      const QRectF box(column.X + r + 3.0, column.Top + (j + 0.5) * column.Spacing - side / 2.0,
                       side, side);
      painter.drawImage(box, image);
      painter.drawRect(box);
      ++mapsDrawn_;
    }
  }
  painter.restore();
}

void NetworkDiagram::PaintLabels(QPainter& painter) {
  const QFontMetricsF metrics(painter.font());
  const double line = metrics.height();
  painter.setPen(kInk);
  const double step = columns_.size() > 1 ? columns_[1].X - columns_[0].X : 1e9;
  for (const Column& column : columns_) {
    const std::int32_t count = network_->Layers[column.Layer].NeuronCount;
    const bool last = column.Layer == network_->LayerCount - 1;
    QString caption =
        QString::fromStdString(ColumnHeading(column.Layer, network_->LayerCount, count));
    if (metrics.horizontalAdvance(caption) + 6 > step) caption = Grouped(count);
    const QRectF captionRect(column.X - step / 2.0, captionTop_, step, line);
    painter.drawText(captionRect, Qt::AlignHCenter | Qt::AlignBottom, caption);
    if (count > column.Shown) {
      const QRectF below(column.X - step / 2.0, column.Top + column.Shown * column.Spacing + 2.0,
                         step, line);
      painter.drawText(below, Qt::AlignHCenter | Qt::AlignTop,
                       QStringLiteral("+%1").arg(Grouped(count - column.Shown)));
    }
    const double r = std::clamp(std::min(column.Spacing * 0.36, radius_), 2.0, 13.0);
    const QStringList* names = column.Layer == 0 ? &inputNames_ : last ? &outputNames_ : nullptr;
    if (names == nullptr || column.Spacing < line) continue;
    for (std::int32_t j = 0; j < column.Shown && j < names->size(); ++j) {
      const double y = column.Top + (j + 0.5) * column.Spacing;
      const double width = metrics.horizontalAdvance(names->at(j)) + 2.0;
      const QRectF box = column.Layer == 0
                             ? QRectF(column.X - r - 6.0 - width, y - line / 2.0, width, line)
                             : QRectF(column.X + r + 6.0 + mapSide_, y - line / 2.0, width, line);
      painter.drawText(box, Qt::AlignVCenter | (column.Layer == 0 ? Qt::AlignRight : Qt::AlignLeft),
                       names->at(j));
    }
  }
  if (gapAfter_ >= 0) {
    const Column& before = columns_[static_cast<std::size_t>(gapAfter_)];
    const double x = before.X + step;
    const std::int32_t hidden = network_->LayerCount - static_cast<std::int32_t>(columns_.size());
    const QRectF box(x - step, plot_.center().y() - line, 2 * step, 2 * line);
    painter.setPen(kMutedInk);
    painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop,
                     QStringLiteral("…\n+%1 vrstev").arg(Grouped(hidden)));
  }
}

bool NetworkDiagram::IsDrawn(const DiagramItem& connection) const {
  return std::any_of(drawn_.begin(), drawn_.end(),
                     [&connection](const Drawn& d) { return d.Item == connection; });
}

QString NetworkDiagram::ConnectionsCaption() const {
  return QString::fromStdString(::ConnectionsCaption(static_cast<std::int64_t>(drawn_.size()),
                                                     total_, neuronsHidden_, capped_));
}

void NetworkDiagram::PaintLegend(QPainter& painter, const QRectF& band) {
  const QFontMetricsF metrics(painter.font());
  const double line = metrics.height();
  double x = band.left();
  const double y = band.top() + line / 2.0;
  const auto text = [&](const QString& caption, const QColor& colour) {
    painter.setPen(colour);
    const double width = metrics.horizontalAdvance(caption);
    painter.drawText(QRectF(x, y - line / 2.0, width + 2.0, line), Qt::AlignVCenter, caption);
    x += width + 6.0;
  };
  text(Tq("Výstup neuronu  0"), kInk);
  QLinearGradient ramp(x, 0, x + 110.0, 0);
  for (int i = 0; i <= 8; ++i) ramp.setColorAt(i / 8.0, OutputColour(i / 8.0));
  painter.setPen(QPen(kOutline, 0.5));
  painter.setBrush(ramp);
  painter.drawRect(QRectF(x, y - 5.0, 110.0, 10.0));
  x += 116.0;
  text(QStringLiteral("1"), kInk);
  x += 18.0;
  const auto sample = [&](const QColor& colour, const QString& caption) {
    painter.setPen(QPen(colour, 3.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(x, y), QPointF(x + 22.0, y));
    x += 28.0;
    text(caption, kInk);
  };
  text(Tq("Váha:"), kInk);
  sample(kPositiveWeightColour, Tq("kladná"));
  sample(kNegativeWeightColour, Tq("záporná"));
  // The notes go where the band has no room for them, rather than run past its edge.
  const QString note = Tq("(šířka a sytost podle velikosti)");
  if (x + metrics.horizontalAdvance(note) <= band.right()) text(note, kMutedInk);

  x = band.left();
  const double second = y + line + 4.0;
  painter.setPen(kInk);
  QString caption = ConnectionsCaption();
  const QString hint = Tq(kDiagramLegendHint);
  if (hintShown_ && metrics.horizontalAdvance(caption + hint) <= band.width()) caption += hint;
  painter.drawText(QRectF(x, second - line / 2.0, band.width(), line), Qt::AlignVCenter,
                   metrics.elidedText(caption, Qt::ElideRight, band.width()));
}

QStringList NetworkDiagram::CardLines(const DiagramItem& item) const {
  QStringList lines;
  if (!Valid(item)) return lines;
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
  for (const QString& name : inputNames_) inputs.push_back(name.toStdString());
  for (const QString& name : outputNames_) outputs.push_back(name.toStdString());
  const DiagramPlace place{item.Layer, item.Neuron,
                           item.What == DiagramItem::Kind::Connection ? item.Input : -1};
  for (const std::string& line : DiagramCard(*network_, place, inputs, outputs)) {
    lines << QString::fromStdString(line);
  }
  return lines;
}

void NetworkDiagram::PaintCard(QPainter& painter, const QRectF& area) {
  // The selected item's own card stands beside it already.
  if (hover_ == selected_ && selected_.Layer > 0) return;
  const QStringList lines = CardLines(hover_);
  if (lines.isEmpty()) return;
  const QFontMetricsF metrics(painter.font());
  const double line = metrics.height();
  double width = 0.0;
  for (const QString& text : lines) width = std::max(width, metrics.horizontalAdvance(text));
  const QSizeF size(width + 16.0, static_cast<double>(lines.size()) * line + 10.0);
  double x = pointer_.x() + 16.0;
  double y = pointer_.y() + 16.0;
  if (x + size.width() > area.right()) x = pointer_.x() - 8.0 - size.width();
  if (y + size.height() > area.bottom()) y = area.bottom() - size.height();
  x = std::max(x, area.left());
  y = std::max(y, area.top());
  const QRectF card(QPointF(x, y), size);
  painter.setPen(QPen(kOutline, 1.0));
  painter.setBrush(QColor(0xFF, 0xFB, 0xE6, 240));
  painter.drawRoundedRect(card, 4.0, 4.0);
  painter.setPen(kInk);
  for (qsizetype i = 0; i < lines.size(); ++i) {
    painter.drawText(QRectF(x + 8.0, y + 5.0 + static_cast<double>(i) * line, width + 2.0, line),
                     Qt::AlignVCenter | Qt::AlignLeft, lines[i]);
  }
}

void NetworkDiagram::Paint(QPainter& painter, const QRectF& area) {
  painter.setRenderHint(QPainter::Antialiasing, true);
  const QFontMetricsF metrics(painter.font());
  const double line = metrics.height();
  if (network_ == nullptr || network_->LayerCount <= 0) {
    painter.fillRect(area, kBackground);
    columns_.clear();
    drawn_.clear();
    total_ = 0;
    painter.setPen(kMutedInk);
    painter.drawText(area, Qt::AlignCenter, Tq(kEmptyNetworkText));
    return;
  }

  // The number of connections changes only with the network's shape.
  std::vector<std::int32_t> sizes(static_cast<std::size_t>(network_->LayerCount));
  for (std::int32_t l = 0; l < network_->LayerCount; ++l) {
    sizes[static_cast<std::size_t>(l)] = network_->Layers[l].NeuronCount;
  }
  if (countedLayers_ != network_->Layers.get() || countedSizes_ != sizes) {
    total_ = 0;
    for (std::int32_t l = 1; l < network_->LayerCount; ++l) {
      const TAVO_LAYER& layer = network_->Layers[l];
      const std::int32_t before = std::max(network_->Layers[l - 1].NeuronCount, 0);
      for (std::int32_t j = 0; j < layer.NeuronCount; ++j) {
        total_ += std::clamp(layer.Neurons[j].InputCount, 0, before);
      }
    }
    countedLayers_ = network_->Layers.get();
    countedSizes_ = std::move(sizes);
  }

  const double legendHeight = 2.0 * line + 14.0;
  const QRectF band(area.left() + 10.0, area.bottom() - legendHeight + 4.0, area.width() - 20.0,
                    legendHeight - 8.0);
  // With the maps on, the outputs' maps and names beside them keep within the area.
  const double mapRoom = MapsOn() ? 48.0 : 0.0;
  const QRectF plot = area.adjusted(64.0, line + 14.0, -54.0 - mapRoom, -legendHeight - line - 8.0);
  captionTop_ = area.top() + 6.0;
  plot_ = plot;
  LayOut(plot);
  ChooseConnections();
  // The connections go into an image of their own by a line routine of ours, several times
  // faster than the general painter for lines by the thousand. A play tick changes outputs but
  // no weight, so the image is drawn anew only when a line would change.
  // A painter that does not paint pixels (into an SVG file) gets every line as a line, so that
  // the picture stays sharp at any size.
  const QPaintEngine* engine = painter.paintEngine();
  if (engine != nullptr && engine->type() != QPaintEngine::Raster) {
    painter.fillRect(area, kBackground);
    PaintConnections(1.0, QPointF(), &painter);
  } else {
    const qreal scale = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels(static_cast<int>(std::ceil(area.width() * scale)),
                       static_cast<int>(std::ceil(area.height() * scale)));
    const std::uint64_t key = LinesKey(scale, area.topLeft());
    if (layer_.size() != pixels || key != layerKey_) {
      if (layer_.size() != pixels) layer_ = QImage(pixels, QImage::Format_RGB32);
      layer_.setDevicePixelRatio(1.0);
      layer_.fill(kBackground);
      PaintConnections(scale, area.topLeft(), nullptr);
      layer_.setDevicePixelRatio(scale);
      layerKey_ = key;
    }
    painter.drawImage(area.topLeft(), layer_);
  }
  if (!marked_.empty()) {
    painter.setPen(QPen(kMarkedColour, 2.5, Qt::SolidLine, Qt::RoundCap));
    for (const Drawn& d : drawn_) {
      if (std::find(marked_.begin(), marked_.end(), d.Item) != marked_.end()) {
        painter.drawLine(d.From, d.To);
      }
    }
  }
  if (selected_.What == DiagramItem::Kind::Connection && Valid(selected_)) {
    for (const Drawn& d : drawn_) {
      if (!(d.Item == selected_)) continue;
      painter.setPen(QPen(kSelectedColour, 3.0, Qt::SolidLine, Qt::RoundCap));
      painter.drawLine(d.From, d.To);
    }
  }
  PaintNeurons(painter);
  PaintMaps(painter);
  PaintLabels(painter);
  painter.setPen(QPen(QColor(0xDD, 0xDD, 0xDD), 1.0));
  painter.drawLine(QPointF(band.left(), band.top() - 4.0), QPointF(band.right(), band.top() - 4.0));
  PaintLegend(painter, band);
  PaintCard(painter, area);
}

DiagramItem NetworkDiagram::ItemAt(const QPointF& point) const {
  if (network_ == nullptr) return {};
  for (const Column& column : columns_) {
    const double r = std::clamp(std::min(column.Spacing * 0.36, radius_), 2.0, 13.0);
    if (std::abs(point.x() - column.X) > r + 3.0 || column.Shown <= 0) continue;
    const auto j = static_cast<std::int32_t>(std::floor((point.y() - column.Top) / column.Spacing));
    if (j < 0 || j >= column.Shown) continue;
    const QPointF centre(column.X, column.Top + (j + 0.5) * column.Spacing);
    if (std::hypot(point.x() - centre.x(), point.y() - centre.y()) <= r + 3.0) {
      return {DiagramItem::Kind::Neuron, column.Layer, j, -1};
    }
  }
  const Drawn* nearest = nullptr;
  double best = kConnectionReach;
  for (const Drawn& d : drawn_) {
    const double distance = DistanceToSegment(point, d.From, d.To);
    if (distance <= best) {
      best = distance;
      nearest = &d;
    }
  }
  return nearest != nullptr && Valid(nearest->Item) ? nearest->Item : DiagramItem{};
}
