// The learning curve: hit rate, direction accuracy and error against the examples learned, with
// the latest scores in one line above it and the exact figures of the point under the pointer.
#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>
#include <vector>

#include "run/view_model.h"

class QChart;
class QChartView;
class QLineSeries;
class QScatterSeries;
class QValueAxis;

// The scores of one point as the line above the curve shows them.
QString ScoreLine(const CurvePoint& point);
// The exact figures of one point, one per line, as the card under the pointer shows them.
QString PointCard(const CurvePoint& point);

// A Qt Charts view of the curve of one run, from its first point to its latest.
class LearningCurve : public QWidget {
 public:
  // Makes an empty curve inside `parent`.
  explicit LearningCurve(QWidget* parent = nullptr);

  // Empties the curve for a new run.
  void Restart();
  // Appends a point; its figures that are not a number leave a gap in their line.
  void Add(const CurvePoint& point);
  // The points from the first to the latest.
  const std::vector<CurvePoint>& Points() const { return points_; }

  // Shows the card of the point nearest to `position` (in the chart view's pixels) when it lies
  // on the plot, and returns its text; returns an empty text, hiding the card, elsewhere.
  QString ShowCardAt(const QPoint& position);

  // The line of the latest scores above the curve.
  QLabel* LabelSkore;
  // The chart, for tests and screenshots.
  QChartView* View;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FitAxes();

  std::vector<CurvePoint> points_;
  QChart* chart_;
  QLineSeries* hits_;
  QLineSeries* directions_;
  QLineSeries* errors_;
  QScatterSeries* markedRates_;
  QScatterSeries* markedError_;
  QValueAxis* examplesAxis_;
  QValueAxis* percentAxis_;
  QValueAxis* errorAxis_;
};
