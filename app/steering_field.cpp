/*
 * Draws the arrows, and a dashed ring where a stall is marked, into an image once, then copies
 * from that image at each repaint. The setters store what to draw, and when it has to be redrawn
 * they drop the image and ask for an update; the next paint event finds the image null and fills
 * it anew. A changed widget size or pixel ratio also makes it draw again.
 */
#include "app/steering_field.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <cmath>
#include <utility>

namespace {

QColor ColourOf(std::uint32_t rgb, double alpha) {
  QColor colour{QRgb(rgb)};
  colour.setAlphaF(static_cast<float>(alpha));
  return colour;
}

}  // namespace

SteeringFieldView::SteeringFieldView(QWidget* playfield)
    : QWidget(playfield), style_(kFieldArrowStyle) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setGeometry(playfield->rect());
  hide();
  lower();
}

void SteeringFieldView::SetArrows(std::vector<FieldArrow> arrows) {
  arrows_ = std::move(arrows);
  drawn_ = QImage();
  update();
}

void SteeringFieldView::SetStyle(const ArrowStyle& style) {
  style_ = style;
  drawn_ = QImage();
  update();
}

void SteeringFieldView::SetStall(const std::optional<Stall>& stall) {
  // Two absent stalls count as the same, as do two at one X and Y, so repeating a mark keeps the
  // finished image.
  const bool same = stall.has_value() == stall_.has_value() &&
                    (!stall || (stall->X == stall_->X && stall->Y == stall_->Y));
  stall_ = stall;
  if (!same) {
    drawn_ = QImage();
    update();
  }
}

void SteeringFieldView::paintEvent(QPaintEvent* event) {
  const qreal scale = devicePixelRatioF();
  if (drawn_.isNull() || drawn_.size() != size() * scale) {
    drawn_ = QImage(size() * scale, QImage::Format_ARGB32_Premultiplied);
    // Set before painting, so that DrawArrows can work in widget units whatever the ratio.
    drawn_.setDevicePixelRatio(scale);
    drawn_.fill(Qt::transparent);
    DrawArrows();
  }
  QPainter painter(this);
  // The source rectangle counts image pixels, the target widget units: at a ratio of 2, the area
  // from (10, 20) is read from (20, 40).
  painter.drawImage(
      event->rect(), drawn_,
      QRectF(QPointF(event->rect().topLeft()) * scale, QSizeF(event->rect().size()) * scale));
}

void SteeringFieldView::DrawArrows() {
  QPainter painter(&drawn_);
  painter.setRenderHint(QPainter::Antialiasing, true);
  const QColor colour = ColourOf(style_.Rgb, style_.Alpha);
  painter.setPen(QPen(colour, style_.Width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(colour);
  for (const ArrowShape& a : ArrowShapes(arrows_)) {
    const QPointF from(a.FromX, a.FromY);
    // A positive dot radius means a dot alone, without shaft or tip.
    if (a.DotRadius > 0.0) {
      painter.drawEllipse(from, a.DotRadius, a.DotRadius);
      continue;
    }
    const QPointF to(a.ToX, a.ToY);
    painter.drawLine(from, to);
    QPainterPath tip;
    tip.moveTo(to);
    tip.lineTo(a.LeftX, a.LeftY);
    tip.lineTo(a.RightX, a.RightY);
    tip.closeSubpath();
    painter.drawPath(tip);
  }
  if (stall_) {
    const StallRing ring = StallRingAt(stall_->X, stall_->Y);
    QPen pen(ColourOf(ring.Rgb, 1.0), ring.Width);
    QList<qreal> dashes;
    // Qt measures dashes in pen widths: a length of 6 at width 2 is given as 3.
    for (double d : ring.Dash) dashes << d / ring.Width;
    pen.setDashPattern(dashes);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(pen);
    painter.drawEllipse(QPointF(ring.X, ring.Y), ring.Radius, ring.Radius);
  }
}
