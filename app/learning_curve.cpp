#include "app/learning_curve.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QHelpEvent>
#include <QKeyEvent>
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

#include "app/application.h"
#include "app/texts.h"
#include "fields/field_codec.h"
#include "run/view_model.h"
#include "run/view_texts.h"

namespace {

const QColor kHitColour(0x00, 0x72, 0xB2);
const QColor kDirectionColour(0x00, 0x9E, 0x73);
const QColor kErrorColour(0xD5, 0x5E, 0x00);
// Beyond this many points the markers on the lines would only blur them.
constexpr std::size_t kMostMarkedPoints = 60;
// Earlier runs are drawn in greys, each with a dash of its own, so they stay behind the current
// run and apart from each other.
const QColor kEarlierColours[] = {QColor(0x70, 0x70, 0x70), QColor(0x99, 0x99, 0x99),
                                  QColor(0xBB, 0xBB, 0xBB)};
const Qt::PenStyle kEarlierStyles[] = {Qt::DashLine, Qt::DotLine, Qt::DashDotLine};
const QColor kAbandonedColour(0x00, 0x72, 0xB2, 0x60);
const QColor kRuleColour(0x60, 0x30, 0x90);
// How near the pointer must come to a point for a click to take it, in pixels.
constexpr double kClickReach = 12.0;

// The chart as one part for a screen reader: its viewport, which Qt lists as a part of its own
// with the same name, stays out.
const char* const kWholeChart = "tavoWholeChart";

class WholeChartAccessible : public QAccessibleWidget {
 public:
  explicit WholeChartAccessible(QWidget* chart) : QAccessibleWidget(chart, QAccessible::Chart) {}
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int /*index*/) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface* /*child*/) const override { return -1; }
};

QAccessibleInterface* WholeChartFactory(const QString& /*key*/, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget == nullptr || !widget->property(kWholeChart).toBool()) return nullptr;
  return new WholeChartAccessible(widget);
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

LearningCurve::LearningCurve(QWidget* parent) : QWidget(parent) {
  LabelSkore = new QLabel(Tq("Zatím bez hodnocení"), this);
  LabelSkore->setTextInteractionFlags(Qt::TextSelectableByMouse);
  LabelSkore->setAccessibleDescription(Tq("Skóre ukázané sítě"));

  chart_ = new QChart;
  chart_->setFont(font());
  chart_->setAnimationOptions(QChart::NoAnimation);
  chart_->setBackgroundRoundness(0.0);
  chart_->setMargins(QMargins(2, 2, 2, 2));
  chart_->legend()->setAlignment(Qt::AlignTop);
  chart_->legend()->setFont(font());

  hits_ = MakeLine(Tq("Zásah (%)"), kHitColour, Qt::SolidLine);
  directions_ = MakeLine(Tq(kDirectionSeries), kDirectionColour, Qt::SolidLine);
  errors_ = MakeLine(Tq(kErrorAxisTitle), kErrorColour, Qt::DashLine);
  abandoned_ = MakeLine(Tq(kAbandonedSeries), kAbandonedColour, Qt::DotLine);
  for (std::size_t i = 0; i < kEarlierRuns; ++i) {
    auto* line = MakeLine(QString(), kEarlierColours[i], kEarlierStyles[i]);
    line->setPen(QPen(kEarlierColours[i], 1.5, kEarlierStyles[i]));
    // A run of one batch is a point, not a line.
    line->setPointsVisible(true);
    line->setMarkerSize(5.0);
    earlierHits_.push_back(line);
  }
  ruleChanges_ = new QScatterSeries;
  ruleChanges_->setName(Tq(kRuleChangeSeries));
  ruleChanges_->setMarkerShape(QScatterSeries::MarkerShapeTriangle);
  ruleChanges_->setMarkerSize(10.0);
  ruleChanges_->setColor(kRuleColour);
  ruleChanges_->setBorderColor(kRuleColour);
  shown_ = new QScatterSeries;
  shown_->setMarkerSize(14.0);
  shown_->setColor(QColor(0xFF, 0xFF, 0xFF, 0));
  shown_->setBorderColor(QColor(0xFF, 0x00, 0xFF));
  shown_->setPen(QPen(QColor(0xFF, 0x00, 0xFF), 2.5));
  markedRates_ = new QScatterSeries;
  markedError_ = new QScatterSeries;
  for (QScatterSeries* marked : {markedRates_, markedError_}) {
    marked->setMarkerSize(11.0);
    marked->setColor(QColor(0xFF, 0xFF, 0xFF, 0));
    marked->setBorderColor(QColor(0x20, 0x20, 0x20));
  }
  std::vector<QXYSeries*> all;
  for (QLineSeries* earlier : earlierHits_) all.push_back(earlier);
  all.insert(all.end(), {abandoned_, hits_, directions_, errors_, ruleChanges_, shown_,
                         markedRates_, markedError_});
  for (QXYSeries* series : all) chart_->addSeries(series);
  for (QXYSeries* unnamed : {static_cast<QXYSeries*>(shown_), static_cast<QXYSeries*>(markedRates_),
                             static_cast<QXYSeries*>(markedError_)}) {
    for (QLegendMarker* marker : chart_->legend()->markers(unnamed)) marker->setVisible(false);
  }
  for (std::size_t i = 0; i < earlierHits_.size(); ++i) {
    for (QLegendMarker* marker : chart_->legend()->markers(earlierHits_[i])) {
      connect(marker, &QLegendMarker::clicked, this,
              [this, i] { SetEarlierVisible(i, !EarlierVisible(i)); });
    }
  }

  QFont titleFont = font();
  titleFont.setBold(false);
  examplesAxis_ = new QCategoryAxis;
  examplesAxis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  examplesAxis_->setTitleText(Tq(kExamplesAxisTitle));
  const auto axis = [&](const QString& title, const char* format) {
    auto* made = new QValueAxis;
    made->setTitleText(title);
    made->setLabelFormat(QString::fromLatin1(format));
    return made;
  };
  percentAxis_ = axis(Tq(kPercentAxisTitle), "%.0f");
  errorAxis_ = axis(Tq(kErrorAxisTitle), "%.3f");
  // The axes' numbers as Czech writes them ("0,200").
  chart_->setLocale(QLocale(QLocale::Czech, QLocale::CzechRepublic));
  chart_->setLocalizeNumbers(true);
  for (QAbstractAxis* a :
       std::initializer_list<QAbstractAxis*>{examplesAxis_, percentAxis_, errorAxis_}) {
    a->setLabelsFont(font());
    a->setTitleFont(titleFont);
  }
  // A little room beyond 0 and 100 %, so that the points there are drawn whole; the ticks stay
  // at 0, 20, ..., 100.
  percentAxis_->setRange(-4.0, 104.0);
  percentAxis_->setTickType(QValueAxis::TicksDynamic);
  percentAxis_->setTickAnchor(0.0);
  percentAxis_->setTickInterval(20.0);
  errorAxis_->setTickCount(6);
  chart_->addAxis(examplesAxis_, Qt::AlignBottom);
  chart_->addAxis(percentAxis_, Qt::AlignLeft);
  chart_->addAxis(errorAxis_, Qt::AlignRight);
  for (QXYSeries* series : all) {
    series->attachAxis(examplesAxis_);
    series->attachAxis(series == errors_ || series == markedError_ ? errorAxis_ : percentAxis_);
  }

  chart_->legend()->setShowToolTips(true);

  View = new QChartView(chart_, this);
  // Before anything asks for its accessible interface, which Qt then keeps.
  static const bool installed = [] {
    QAccessible::installFactory(WholeChartFactory);
    return true;
  }();
  (void)installed;
  View->setProperty(kWholeChart, true);
  View->setRenderHint(QPainter::Antialiasing);
  // Tab reaches the chart (where the arrows step through the history); its viewport hands the
  // focus on to it.
  View->setFocusPolicy(Qt::StrongFocus);
  View->setAccessibleName(Tq("Graf průběhu učení"));
  View->viewport()->setAccessibleName(View->accessibleName());
  // Partial updates leave the markers of a cleared curve on some screens.
  View->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
  View->setMinimumHeight(230);
  View->viewport()->setMouseTracking(true);
  View->viewport()->installEventFilter(this);
  View->installEventFilter(this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(LabelSkore);
  layout->addWidget(View, 1);
  FitAxes(0.0, 0.0);
}

void LearningCurve::ShowHistories(const RunSession& session) {
  const RunHistories& histories = session.Histories();
  const std::optional<ShownSnapshot>& shown = session.Shown();
  points_.clear();
  drawn_.clear();
  QList<QPointF> hits, directions, errors, abandoned, rules, marked;
  double most = 0.0;
  double worst = 0.0;
  const auto take = [&](std::size_t run, const RunHistory& history, const Snapshot& s) {
    Drawn d;
    d.Run = run;
    d.Id = s.Id;
    d.Point = {s.Examples, *s.Score};
    if (run > 0) d.Label = EarlierRunName(history);
    if (std::isfinite(s.Examples)) most = std::max(most, s.Examples);
    if (run == 0 && std::isfinite(s.Score->Mse)) worst = std::max(worst, s.Score->Mse);
    if (shown && shown->Run == run && shown->Id == s.Id) {
      if (!std::isnan(s.Score->HitRate)) marked << QPointF(s.Examples, s.Score->HitRate * 100.0);
    }
    drawn_.push_back(std::move(d));
  };

  const RunHistory& current = histories.Current();
  const LearningRule* previousRule = nullptr;
  double previousExamples = 0.0;
  for (const Snapshot& s : current.Snapshots()) {
    if (!s.Abandoned) {
      if (previousRule != nullptr && !(s.Rule == *previousRule)) {
        rules << QPointF(previousExamples, 0.0);
      }
      previousRule = &s.Rule;
      previousExamples = s.Examples;
    }
    if (!s.Score) continue;
    take(0, current, s);
    const SteeringScore& score = *s.Score;
    if (s.Abandoned) {
      if (!std::isnan(score.HitRate)) abandoned << QPointF(s.Examples, score.HitRate * 100.0);
      continue;
    }
    points_.push_back({s.Examples, score});
    if (!std::isnan(score.HitRate)) hits << QPointF(s.Examples, score.HitRate * 100.0);
    if (!std::isnan(score.DirectionAccuracy)) {
      directions << QPointF(s.Examples, score.DirectionAccuracy * 100.0);
    }
    if (!std::isnan(score.Mse)) errors << QPointF(s.Examples, score.Mse);
  }
  hits_->setName(QString::fromStdString(CurrentRunLabel(current)));
  hits_->replace(hits);
  directions_->replace(directions);
  errors_->replace(errors);
  abandoned_->replace(abandoned);
  abandoned_->setVisible(!abandoned.isEmpty());
  ruleChanges_->replace(rules);
  ruleChanges_->setVisible(!rules.isEmpty());
  const bool markers = points_.size() <= kMostMarkedPoints;
  for (QLineSeries* series : {hits_, directions_, errors_}) series->setPointsVisible(markers);

  earlier_.clear();
  earlierNames_.clear();
  for (std::size_t i = 0; i < earlierHits_.size(); ++i) {
    QLineSeries* line = earlierHits_[i];
    if (i >= histories.Earlier().size()) {
      line->clear();
      line->setVisible(false);
      for (QLegendMarker* m : chart_->legend()->markers(line)) m->setVisible(false);
      continue;
    }
    const RunHistory& history = histories.Earlier()[i];
    earlier_.push_back(history.Number());
    earlierNames_.append(QString::fromStdString(EarlierRunName(history)));
    line->setName(QString::fromStdString(EarlierRunLabel(history)));
    QList<QPointF> points;
    const bool visible = hidden_.count(earlier_.back()) == 0;
    for (const Snapshot& s : history.Snapshots()) {
      if (!s.Score || s.Abandoned || std::isnan(s.Score->HitRate)) continue;
      points << QPointF(s.Examples, s.Score->HitRate * 100.0);
      if (visible) take(i + 1, history, s);
    }
    line->replace(points);
    ShowEarlier(i, visible);
  }
  shown_->replace(marked);
  LabelSkore->setText(QString::fromStdString(ShownScoreLine(session)));
  // The scores first, then what the keys do there.
  const QString description =
      LabelSkore->text() + Tq(". Klávesy 1 až 3 skryjí či ukážou dřívější běhy.");
  View->setAccessibleDescription(description);
  View->viewport()->setAccessibleDescription(description);
  HideMarks();
  FitAxes(most, worst);
}

QString LearningCurve::EarlierRunsTip() const {
  if (earlierNames_.isEmpty()) return {};
  return Tq("Dřívější běhy (kliknutím či klávesou 1 až 3 se skryjí či ukážou):\n") +
         earlierNames_.join(QLatin1Char('\n'));
}

void LearningCurve::Render(QPainter& painter, const QRectF& target) {
  HideMarks();
  painter.setRenderHint(QPainter::Antialiasing);
  View->scene()->render(&painter, target, chart_->sceneBoundingRect(), Qt::IgnoreAspectRatio);
}

void LearningCurve::SetEarlierVisible(std::size_t index, bool visible) {
  if (index >= earlier_.size()) return;
  if (visible) {
    hidden_.erase(earlier_[index]);
  } else {
    hidden_.insert(earlier_[index]);
  }
  ShowEarlier(index, visible);
  // The points that a pointer may take follow at the next drawing; until then a hidden run's
  // points are skipped here.
  drawn_.erase(std::remove_if(drawn_.begin(), drawn_.end(),
                              [&](const Drawn& d) { return !visible && d.Run == index + 1; }),
               drawn_.end());
}

void LearningCurve::ShowEarlier(std::size_t index, bool visible) {
  QLineSeries* line = earlierHits_[index];
  line->setVisible(visible);
  for (QLegendMarker* m : chart_->legend()->markers(line)) {
    m->setVisible(true);
    // A hidden run keeps its entry, struck through, so that a click brings it back.
    QFont legendFont = font();
    legendFont.setStrikeOut(!visible);
    m->setFont(legendFont);
  }
}

bool LearningCurve::EarlierVisible(std::size_t index) const {
  return index < earlier_.size() && hidden_.count(earlier_[index]) == 0;
}

void LearningCurve::FitAxes(double most, double worst) {
  const double top = ExamplesAxisTop(most);
  // Labels of our own, so that counts are grouped as Czech writes them ("20 000").
  for (const QString& label : examplesAxis_->categoriesLabels()) examplesAxis_->remove(label);
  examplesAxis_->setStartValue(-top * 1e-9);
  for (int i = 0; i <= 5; ++i) {
    const double value = top * i / 5.0;
    examplesAxis_->append(Grouped(std::llround(value)), value);
  }
  examplesAxis_->setRange(0.0, top);
  errorAxis_->setRange(0.0, NiceCeiling(std::max(worst * 1.1, 0.05)));
}

void LearningCurve::HideMarks() {
  markedRates_->clear();
  markedError_->clear();
  QToolTip::hideText();
}

const LearningCurve::Drawn* LearningCurve::NearestAt(const QPoint& position) const {
  const QPointF at = chart_->mapFromScene(View->mapToScene(position));
  if (drawn_.empty() || !chart_->plotArea().contains(at)) return nullptr;
  const double examples = chart_->mapToValue(at, hits_).x();
  const Drawn* nearest = nullptr;
  double best = 0.0;
  // Along the examples axis first; among points of the same count (runs side by side), the one
  // nearest on the plot.
  for (const Drawn& d : drawn_) {
    const QPointF p = chart_->mapToPosition(
        QPointF(d.Point.Examples,
                std::isnan(d.Point.Score.HitRate) ? 0.0 : d.Point.Score.HitRate * 100.0),
        hits_);
    const double dx = std::abs(d.Point.Examples - examples);
    const double distance = dx * 1e6 + std::abs(p.y() - at.y());
    if (nearest == nullptr || distance < best) {
      nearest = &d;
      best = distance;
    }
  }
  return nearest;
}

QString LearningCurve::ShowCardAt(const QPoint& position) {
  const Drawn* nearest = NearestAt(position);
  if (nearest == nullptr) {
    HideMarks();
    return {};
  }
  const SteeringScore& s = nearest->Point.Score;
  const double x = nearest->Point.Examples;
  QList<QPointF> rates;
  if (!std::isnan(s.HitRate)) rates << QPointF(x, s.HitRate * 100.0);
  if (!std::isnan(s.DirectionAccuracy) && nearest->Run == 0) {
    rates << QPointF(x, s.DirectionAccuracy * 100.0);
  }
  markedRates_->replace(rates);
  markedError_->clear();
  if (!std::isnan(s.Mse) && nearest->Run == 0) markedError_->append(x, s.Mse);
  const QString card =
      QString::fromStdString(CurvePointCard(PointCard(nearest->Point), nearest->Label));
  QToolTip::showText(View->viewport()->mapToGlobal(position), card, View);
  return card;
}

QString LearningCurve::ShowTipAt(const QPoint& position) {
  // Over the legend, the earlier runs are named whole, with their seeds, however the pointer
  // came there. The card is not hidden first: hiding a tip and showing it again with the same
  // text left it to vanish a moment later, never to come back while the pointer stayed.
  const QString tip = EarlierRunsTip();
  if (!tip.isEmpty() &&
      chart_->legend()->sceneBoundingRect().contains(View->mapToScene(position))) {
    markedRates_->clear();
    markedError_->clear();
    QToolTip::showText(View->viewport()->mapToGlobal(position), tip, View);
    return tip;
  }
  return ShowCardAt(position);
}

bool LearningCurve::eventFilter(QObject* watched, QEvent* event) {
  if (watched == View && event->type() == QEvent::KeyPress) {
    // Keys 1 to 3 hide or show the earlier runs in the legend's order, as a click on an entry
    // does.
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key >= Qt::Key_1 && key < Qt::Key_1 + static_cast<int>(kEarlierRuns)) {
      const auto index = static_cast<std::size_t>(key - Qt::Key_1);
      if (index < earlier_.size()) SetEarlierVisible(index, !EarlierVisible(index));
      return true;
    }
  }
  if (watched == View->viewport()) {
    switch (event->type()) {
      case QEvent::MouseMove:
        ShowTipAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        break;
      case QEvent::ToolTip:
        // The pointer rests: the card stays instead of giving way to an empty tooltip.
        ShowTipAt(static_cast<QHelpEvent*>(event)->pos());
        return true;
      case QEvent::MouseButtonRelease: {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        const Drawn* nearest = NearestAt(at);
        if (nearest != nullptr && OnPointClicked) {
          const QPointF p = chart_->mapToPosition(QPointF(nearest->Point.Examples, 0.0), hits_);
          const QPointF pointer = chart_->mapFromScene(View->mapToScene(at));
          if (std::abs(p.x() - pointer.x()) <= kClickReach * 4) {
            OnPointClicked(nearest->Run, nearest->Id);
          }
        }
        break;
      }
      case QEvent::Leave:
        HideMarks();
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}
