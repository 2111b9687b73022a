#include "app/neuron_map_view.h"

#include <QPainter>

#include "run/neuron_maps.h"

namespace {

// Enough to read the map's colours and still see the playfield and the arrows through it.
constexpr std::uint8_t kMapAlpha = 150;

}  // namespace

NeuronMapView::NeuronMapView(QWidget* playfield) : QWidget(playfield) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setGeometry(playfield->rect());
  hide();
  lower();
}

void NeuronMapView::SetMap(const double* values, std::int32_t size) {
  image_ = QImage(size, size, QImage::Format_RGBA8888);
  MapColours(values, static_cast<std::size_t>(size) * static_cast<std::size_t>(size), kMapAlpha,
             image_.bits());
  update();
}

void NeuronMapView::paintEvent(QPaintEvent* /*event*/) {
  if (image_.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.drawImage(QRectF(rect()), image_);
}
