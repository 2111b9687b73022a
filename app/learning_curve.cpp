#include "app/learning_curve.h"

#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPen>
#include <QScatterSeries>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <string>

#include "fields/field_codec.h"

namespace {

const QColor kHitColour(0x00, 0x72, 0xB2);
const QColor kDirectionColour(0x00, 0x9E, 0x73);
const QColor kErrorColour(0xD5, 0x5E, 0x00);
// Beyond this many points the markers on the lines would only blur them.
constexpr std::size_t kMostMarkedPoints = 60;

// A count held in a double, grouped when it is a whole number that fits.
QString Grouped(double value) {
  if (std::isfinite(value) && std::abs(value) < 9e15 && value == std::round(value)) {
    return QString::fromStdString(GroupThousands(static_cast<std::int64_t>(value)));
  }
  return QString::fromStdString(FormatGeneral(value));
}

QString Percent(double share) {
  if (std::isnan(share)) return QStringLiteral("–");
  return QString::number(share * 100.0, 'f', 1) + QStringLiteral(" %");
}

// The smallest of 1, 2, 2.5 and 5 times a power of ten that is at least `value`.
double NiceCeiling(double value) {
  if (!(value > 0.0) || !std::isfinite(value)) return 1.0;
  const double power = std::pow(10.0, std::floor(std::log10(value)));
  for (const double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    if (factor * power >= value * (1.0 - 1e-12)) return factor * power;
  }
  return 10.0 * power;
}

QLineSeries* MakeLine(const QString& name, const QColor& colour, Qt::PenStyle style) {
  auto* series = new QLineSeries;
  series->setName(name);
  QPen pen(colour, 2.0, style);
  series->setPen(pen);
  series->setColor(colour);
  series->setMarkerSize(6.0);
  return series;
}

}  // namespace

QString ScoreLine(const CurvePoint& point) {
  const SteeringScore& s = point.Score;
  QString line = QStringLiteral("Naučené vzory: %1  ·  zásah %2  ·  směr %3  ·  chyba %4")
                     .arg(Grouped(point.Examples), Percent(s.HitRate), Percent(s.DirectionAccuracy),
                          std::isnan(s.Mse) ? QStringLiteral("–") : QString::number(s.Mse, 'f', 4));
  if (!std::isnan(s.MedianTicks)) {
    line += QStringLiteral("  ·  medián tahů k cíli %1").arg(QString::number(s.MedianTicks));
  }
  return line;
}

QString PointCard(const CurvePoint& point) {
  const SteeringScore& s = point.Score;
  QStringList lines;
  lines << QStringLiteral("Naučené vzory: %1").arg(Grouped(point.Examples));
  lines << QStringLiteral("Zásah: %1 (%2 z %3 her)")
               .arg(Percent(s.HitRate), Grouped(s.Hits), Grouped(s.Episodes));
  lines << QStringLiteral("Medián tahů k cíli: %1")
               .arg(std::isnan(s.MedianTicks) ? QStringLiteral("–")
                                              : QString::number(s.MedianTicks));
  lines << QStringLiteral("Průměrná vzdálenost při minutí: %1 px")
               .arg(std::isnan(s.MeanMissDistance)
                        ? QStringLiteral("–")
                        : QString::fromStdString(FormatReal(s.MeanMissDistance)));
  const double right =
      std::isnan(s.DirectionAccuracy) ? 0.0 : std::round(s.DirectionAccuracy * s.Examples);
  lines << QStringLiteral("Směr: %1 (%2 z %3 vzorů)")
               .arg(Percent(s.DirectionAccuracy), Grouped(right), Grouped(s.Examples));
  lines << QStringLiteral("Chyba (střední kvadratická): %1")
               .arg(std::isnan(s.Mse) ? QStringLiteral("–")
                                      : QString::fromStdString(FormatReal(s.Mse)));
  return lines.join(QLatin1Char('\n'));
}

LearningCurve::LearningCurve(QWidget* parent) : QWidget(parent) {
  LabelSkore = new QLabel(QStringLiteral("Zatím bez hodnocení"), this);
  LabelSkore->setTextInteractionFlags(Qt::TextSelectableByMouse);

  chart_ = new QChart;
  chart_->setFont(font());
  chart_->setAnimationOptions(QChart::NoAnimation);
  chart_->setBackgroundRoundness(0.0);
  chart_->setMargins(QMargins(4, 4, 4, 4));
  chart_->legend()->setAlignment(Qt::AlignTop);
  chart_->legend()->setFont(font());

  hits_ = MakeLine(QStringLiteral("Zásah (%)"), kHitColour, Qt::SolidLine);
  directions_ = MakeLine(QStringLiteral("Směr (%)"), kDirectionColour, Qt::SolidLine);
  errors_ = MakeLine(QStringLiteral("Chyba"), kErrorColour, Qt::DashLine);
  markedRates_ = new QScatterSeries;
  markedError_ = new QScatterSeries;
  for (QScatterSeries* marked : {markedRates_, markedError_}) {
    marked->setMarkerSize(11.0);
    marked->setColor(QColor(0xFF, 0xFF, 0xFF, 0));
    marked->setBorderColor(QColor(0x20, 0x20, 0x20));
  }
  for (QXYSeries* series :
       std::initializer_list<QXYSeries*>{hits_, directions_, errors_, markedRates_, markedError_}) {
    chart_->addSeries(series);
  }
  for (QXYSeries* marked : std::initializer_list<QXYSeries*>{markedRates_, markedError_}) {
    for (QLegendMarker* marker : chart_->legend()->markers(marked)) marker->setVisible(false);
  }

  const auto axis = [this](const QString& title, const char* format) {
    auto* made = new QValueAxis;
    made->setTitleText(title);
    made->setLabelFormat(QString::fromLatin1(format));
    made->setLabelsFont(font());
    QFont titleFont = font();
    titleFont.setBold(false);
    made->setTitleFont(titleFont);
    return made;
  };
  examplesAxis_ = axis(QStringLiteral("Naučené vzory"), "%.0f");
  percentAxis_ = axis(QStringLiteral("Zásah a směr (%)"), "%.0f");
  errorAxis_ = axis(QStringLiteral("Chyba"), "%.3f");
  percentAxis_->setRange(0.0, 100.0);
  percentAxis_->setTickCount(6);
  examplesAxis_->setTickCount(6);
  errorAxis_->setTickCount(6);
  chart_->addAxis(examplesAxis_, Qt::AlignBottom);
  chart_->addAxis(percentAxis_, Qt::AlignLeft);
  chart_->addAxis(errorAxis_, Qt::AlignRight);
  for (QXYSeries* series :
       std::initializer_list<QXYSeries*>{hits_, directions_, errors_, markedRates_, markedError_}) {
    series->attachAxis(examplesAxis_);
    series->attachAxis(series == errors_ || series == markedError_ ? errorAxis_ : percentAxis_);
  }

  View = new QChartView(chart_, this);
  View->setRenderHint(QPainter::Antialiasing);
  // Partial updates leave the markers of a cleared curve on some screens.
  View->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
  View->setMinimumHeight(180);
  View->viewport()->setMouseTracking(true);
  View->viewport()->installEventFilter(this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(LabelSkore);
  layout->addWidget(View, 1);
  FitAxes();
}

void LearningCurve::Restart() {
  points_.clear();
  for (QXYSeries* series :
       std::initializer_list<QXYSeries*>{hits_, directions_, errors_, markedRates_, markedError_}) {
    series->clear();
  }
  LabelSkore->setText(QStringLiteral("Zatím bez hodnocení"));
  QToolTip::hideText();
  FitAxes();
}

void LearningCurve::Add(const CurvePoint& point) {
  points_.push_back(point);
  const SteeringScore& s = point.Score;
  if (!std::isnan(s.HitRate)) hits_->append(point.Examples, s.HitRate * 100.0);
  if (!std::isnan(s.DirectionAccuracy)) {
    directions_->append(point.Examples, s.DirectionAccuracy * 100.0);
  }
  if (!std::isnan(s.Mse)) errors_->append(point.Examples, s.Mse);
  const bool marked = points_.size() <= kMostMarkedPoints;
  for (QLineSeries* series : {hits_, directions_, errors_}) series->setPointsVisible(marked);
  LabelSkore->setText(ScoreLine(point));
  FitAxes();
}

void LearningCurve::FitAxes() {
  double most = 0.0;
  double worst = 0.0;
  for (const CurvePoint& p : points_) {
    if (std::isfinite(p.Examples)) most = std::max(most, p.Examples);
    if (std::isfinite(p.Score.Mse)) worst = std::max(worst, p.Score.Mse);
  }
  examplesAxis_->setRange(0.0, NiceCeiling(std::max(most * 1.04, 100.0)));
  errorAxis_->setRange(0.0, NiceCeiling(std::max(worst * 1.1, 0.05)));
}

QString LearningCurve::ShowCardAt(const QPoint& position) {
  const QPointF at = chart_->mapFromScene(View->mapToScene(position));
  if (points_.empty() || !chart_->plotArea().contains(at)) {
    markedRates_->clear();
    markedError_->clear();
    QToolTip::hideText();
    return {};
  }
  const double examples = chart_->mapToValue(at, hits_).x();
  const auto nearest = std::min_element(
      points_.begin(), points_.end(), [examples](const CurvePoint& a, const CurvePoint& b) {
        return std::abs(a.Examples - examples) < std::abs(b.Examples - examples);
      });
  const SteeringScore& s = nearest->Score;
  QList<QPointF> rates;
  if (!std::isnan(s.HitRate)) rates << QPointF(nearest->Examples, s.HitRate * 100.0);
  if (!std::isnan(s.DirectionAccuracy)) {
    rates << QPointF(nearest->Examples, s.DirectionAccuracy * 100.0);
  }
  markedRates_->replace(rates);
  markedError_->clear();
  if (!std::isnan(s.Mse)) markedError_->append(nearest->Examples, s.Mse);
  const QString card = PointCard(*nearest);
  QToolTip::showText(View->viewport()->mapToGlobal(position), card, View);
  return card;
}

bool LearningCurve::eventFilter(QObject* watched, QEvent* event) {
  if (watched == View->viewport()) {
    if (event->type() == QEvent::MouseMove) {
      ShowCardAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    } else if (event->type() == QEvent::Leave) {
      markedRates_->clear();
      markedError_->clear();
      QToolTip::hideText();
    }
  }
  return QWidget::eventFilter(watched, event);
}
