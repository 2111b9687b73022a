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

QColor ColourOf(const CurveSeries& series) {
  QColor colour{QRgb(series.Rgb)};
  colour.setAlphaF(static_cast<float>(series.Alpha));
  return colour;
}

// Paints `series` as `line` shows it: its name, colour, dashes, marks and points.
void Paint(QXYSeries* line, const CurveSeries& series) {
  const QColor colour = ColourOf(series);
  if (!series.Name.empty()) line->setName(QString::fromStdString(series.Name));
  if (auto* scatter = qobject_cast<QScatterSeries*>(line)) {
    scatter->setMarkerShape(series.Mark == CurveMark::Triangle ? QScatterSeries::MarkerShapeTriangle
                                                               : QScatterSeries::MarkerShapeCircle);
    scatter->setMarkerSize(series.MarkSize);
    scatter->setBorderColor(colour);
    if (series.Mark == CurveMark::Ring) {
      scatter->setColor(QColor(0xFF, 0xFF, 0xFF, 0));
      scatter->setPen(QPen(colour, series.Width));
    } else {
      scatter->setColor(colour);
    }
  } else {
    QPen pen(colour, series.Width);
    if (!series.Dash.empty()) {
      // Qt counts dashes in widths of the pen.
      QList<qreal> dashes;
      for (double d : series.Dash) dashes << d / series.Width;
      pen.setDashPattern(dashes);
    }
    line->setPen(pen);
    line->setColor(colour);
    line->setPointsVisible(series.MarkSize > 0.0);
    if (series.MarkSize > 0.0) line->setMarkerSize(series.MarkSize);
  }
  QList<QPointF> points;
  for (std::size_t i = 0; i < series.X.size(); ++i) points << QPointF(series.X[i], series.Y[i]);
  line->replace(points);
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

  hits_ = new QLineSeries;
  directions_ = new QLineSeries;
  errors_ = new QLineSeries;
  abandoned_ = new QLineSeries;
  for (std::size_t i = 0; i < kEarlierRuns; ++i) earlierHits_.push_back(new QLineSeries);
  ruleChanges_ = new QScatterSeries;
  shown_ = new QScatterSeries;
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
  percentAxis_->setRange(view_.PercentBottom, view_.PercentTop);
  percentAxis_->setTickType(QValueAxis::TicksDynamic);
  percentAxis_->setTickAnchor(0.0);
  percentAxis_->setTickInterval(20.0);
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
  // The curve of a run with no points yet.
  view_ = MakeCurveView(RunHistories(), std::nullopt);
  PaintView();
}

void LearningCurve::ShowHistories(const RunSession& session) {
  session_ = &session;
  view_ = MakeCurveView(session, hidden_);
  PaintView();
  LabelSkore->setText(QString::fromStdString(view_.ScoreLine));
  // The scores first, then what the keys do there.
  const QString description =
      LabelSkore->text() + Tq(". Klávesy 1 až 3 skryjí či ukážou dřívější běhy.");
  View->setAccessibleDescription(description);
  View->viewport()->setAccessibleDescription(description);
}

void LearningCurve::PaintView() {
  earlier_.clear();
  std::size_t earlier = 0;
  for (const CurveSeries& series : view_.Series) {
    switch (series.Line) {
      case CurveLine::Earlier: {
        const std::size_t i = earlier++;
        earlier_.push_back(series.Number);
        Paint(earlierHits_[i], series);
        ShowEarlier(i, !series.Hidden);
        break;
      }
      case CurveLine::Abandoned:
        Paint(abandoned_, series);
        abandoned_->setVisible(!series.X.empty());
        break;
      case CurveLine::Hits:
        Paint(hits_, series);
        break;
      case CurveLine::Directions:
        Paint(directions_, series);
        break;
      case CurveLine::Errors:
        Paint(errors_, series);
        break;
      case CurveLine::RuleChanges:
        Paint(ruleChanges_, series);
        ruleChanges_->setVisible(!series.X.empty());
        break;
      case CurveLine::Shown:
        Paint(shown_, series);
        break;
    }
  }
  for (std::size_t i = earlier; i < earlierHits_.size(); ++i) {
    QLineSeries* line = earlierHits_[i];
    line->clear();
    line->setVisible(false);
    for (QLegendMarker* m : chart_->legend()->markers(line)) m->setVisible(false);
  }
  HideMarks();
  FitAxes();
}

QString LearningCurve::EarlierRunsTip() const { return QString::fromStdString(view_.EarlierTip); }

// Draws the chart's own rectangle of the scene, stretched to fill `target` whatever its
// proportions. The hover marks go first, or they would end up in the picture.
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
  // The points that a pointer may take, and the mark of the state shown, follow the legend.
  if (session_ != nullptr) ShowHistories(*session_);
}

void LearningCurve::ShowEarlier(std::size_t index, bool visible) {
  QLineSeries* line = earlierHits_[index];
  line->setVisible(visible);
  // Hiding a series hides its legend entry as well, so the entry is made visible again after the
  // line has been set.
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

void LearningCurve::FitAxes() {
  // Labels of our own, so that counts are grouped as Czech writes them ("20 000").
  for (const QString& label : examplesAxis_->categoriesLabels()) examplesAxis_->remove(label);
  examplesAxis_->setStartValue(-view_.ExamplesTop * 1e-9);
  for (std::size_t i = 0; i < view_.ExamplesTicks.size(); ++i) {
    examplesAxis_->append(QString::fromStdString(view_.ExamplesLabels[i]), view_.ExamplesTicks[i]);
  }
  examplesAxis_->setRange(0.0, view_.ExamplesTop);
  errorAxis_->setRange(0.0, view_.ErrorTop);
  errorAxis_->setTickCount(static_cast<int>(view_.ErrorTicks.size()));
}

void LearningCurve::HideMarks() {
  markedRates_->clear();
  markedError_->clear();
  QToolTip::hideText();
}

std::optional<CurvePick> LearningCurve::PickAt(const QPoint& position) const {
  if (session_ == nullptr) return std::nullopt;
  const QPointF at = chart_->mapFromScene(View->mapToScene(position));
  const QRectF plot = chart_->plotArea();
  return PickCurvePoint(session_->Histories(), view_,
                        {plot.left(), plot.top(), plot.width(), plot.height()}, at.x(), at.y());
}

QString LearningCurve::ShowCardAt(const QPoint& position) {
  const std::optional<CurvePick> pick = PickAt(position);
  if (!pick || pick->Card.empty()) {
    HideMarks();
    return {};
  }
  QList<QPointF> rates;
  for (double y : pick->PercentMarks) rates << QPointF(pick->Examples, y);
  markedRates_->replace(rates);
  markedError_->clear();
  if (pick->ErrorMark) markedError_->append(pick->Examples, *pick->ErrorMark);
  const QString card = QString::fromStdString(pick->Card);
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
        const std::optional<CurvePick> pick =
            PickAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (pick && pick->Clickable && OnPointClicked) OnPointClicked(pick->Run, pick->Id);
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
