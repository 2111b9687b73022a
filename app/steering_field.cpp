#include "app/steering_field.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <cmath>
#include <utility>

namespace {

// Pixels of arrow per pixel of step: a full step of five pixels each way is an arrow of ten.
constexpr double kArrowScale = 2.0;
// Pale enough to read on the teal playfield and to leave the squares standing out.
const QColor kArrowColour(0xE8, 0xFF, 0xF8, 200);
const QColor kStallColour(0xFF, 0x00, 0xFF);

}  // namespace

SteeringFieldView::SteeringFieldView(QWidget* playfield)
    : QWidget(playfield), colour_(kArrowColour) {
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

void SteeringFieldView::SetColour(const QColor& colour) {
  colour_ = colour;
  drawn_ = QImage();
  update();
}

void SteeringFieldView::SetStall(const std::optional<Stall>& stall) {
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
    drawn_.setDevicePixelRatio(scale);
    drawn_.fill(Qt::transparent);
    DrawArrows();
  }
  QPainter painter(this);
  painter.drawImage(
      event->rect(), drawn_,
      QRectF(QPointF(event->rect().topLeft()) * scale, QSizeF(event->rect().size()) * scale));
}

void SteeringFieldView::DrawArrows() {
  QPainter painter(&drawn_);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(colour_, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(colour_);
  for (const FieldArrow& a : arrows_) {
    const double dx = a.StepX * kArrowScale;
    const double dy = a.StepY * kArrowScale;
    const double length = std::hypot(dx, dy);
    const QPointF from(a.X + 0.5, a.Y + 0.5);
    if (!(length >= 1.0)) {
      // No step to speak of (or none that is a number): a dot.
      painter.drawEllipse(from, 1.2, 1.2);
      continue;
    }
    const QPointF to = from + QPointF(dx, dy);
    painter.drawLine(from, to);
    // A head of fixed size, so that short steps still show their way.
    const double ux = dx / length;
    const double uy = dy / length;
    const double head = std::min(4.0, length * 0.6);
    QPainterPath tip;
    tip.moveTo(to);
    tip.lineTo(to.x() - ux * head - uy * head * 0.55, to.y() - uy * head + ux * head * 0.55);
    tip.lineTo(to.x() - ux * head + uy * head * 0.55, to.y() - uy * head - ux * head * 0.55);
    tip.closeSubpath();
    painter.drawPath(tip);
  }
  if (stall_) {
    // A ring around the spot where the agent stands still, in the agent's own colour.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kStallColour, 2.0, Qt::DashLine));
    painter.drawEllipse(QPointF(stall_->X + 0.5, stall_->Y + 0.5), 17.0, 17.0);
  }
}
