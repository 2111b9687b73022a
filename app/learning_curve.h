// The learning curve: hit rate, direction accuracy and error against the examples learned, for
// the current run and, faintly, for up to three runs before it; the latest scores in one line
// above it, the exact figures of the point under the pointer, and the snapshot shown marked.
#pragma once

#include <QLabel>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "run/curve_view.h"
#include "run/history.h"
#include "run/session.h"

class QCategoryAxis;
class QChart;
class QChartView;
class QLineSeries;
class QScatterSeries;
class QValueAxis;

// A Qt Charts view of the histories of the current run and the runs before it.
class LearningCurve : public QWidget {
 public:
  // Makes an empty curve inside `parent`.
  explicit LearningCurve(QWidget* parent = nullptr);

  // Draws the scored snapshots of the session's histories, marking the snapshot shown when it is
  // one of them, with the scores of what is shown in the line above.
  void ShowHistories(const RunSession& session);
  // The current run's points that are drawn, from the first to the latest.
  const std::vector<CurvePoint>& Points() const { return view_.Points; }

  // Shows the card of the point nearest to `position` (in the chart view's pixels) when it lies
  // on the plot, and returns its text; returns an empty text, hiding the card, elsewhere.
  QString ShowCardAt(const QPoint& position);
  // ShowCardAt, and over the legend the earlier runs' tooltip; returns the text shown, or an
  // empty text where nothing is.
  QString ShowTipAt(const QPoint& position);
  // Called with the run (0 the current one) and the snapshot of a point clicked.
  std::function<void(std::size_t run, std::uint64_t id)> OnPointClicked;
  // Hides or shows the curve of earlier run `index` (0 the most recent), as a click on its
  // entry of the legend does, or key 1, 2 or 3 in the chart.
  void SetEarlierVisible(std::size_t index, bool visible);
  bool EarlierVisible(std::size_t index) const;

  // Paints the chart as it is shown, without the marks of a resting pointer, into `target` of
  // `painter` (an image or an SVG file).
  void Render(QPainter& painter, const QRectF& target);
  // The legend's tooltip: the earlier runs with their seeds; empty without earlier runs.
  QString EarlierRunsTip() const;

  // The line above the curve: the scores of the network shown.
  QLabel* LabelSkore;
  // The chart, for tests and screenshots.
  QChartView* View;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::optional<CurvePick> PickAt(const QPoint& position) const;
  // Paints view_ into the chart's series and axes.
  void PaintView();
  void ShowEarlier(std::size_t index, bool visible);
  void FitAxes();
  void HideMarks();

  // The session last drawn, whose cards the pointer reads, and the curve drawn of it.
  const RunSession* session_ = nullptr;
  CurveView view_;
  // Earlier runs hidden by a click on the legend, by their number in the session.
  std::set<std::uint32_t> hidden_;
  // The numbers of the earlier runs drawn, in the legend's order.
  std::vector<std::uint32_t> earlier_;

  QChart* chart_;
  QLineSeries* hits_;
  QLineSeries* directions_;
  QLineSeries* errors_;
  QLineSeries* abandoned_;
  std::vector<QLineSeries*> earlierHits_;
  QScatterSeries* ruleChanges_;
  QScatterSeries* shown_;
  QScatterSeries* markedRates_;
  QScatterSeries* markedError_;
  QCategoryAxis* examplesAxis_;
  QValueAxis* percentAxis_;
  QValueAxis* errorAxis_;
};
