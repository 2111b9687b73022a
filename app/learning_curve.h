// The learning curve: hit rate, direction accuracy and error against the examples learned, for
// the current run and, faintly, for up to three runs before it; the latest scores in one line
// above it, the exact figures of the point under the pointer, and the snapshot shown marked.
#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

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

  // Draws the scored snapshots of `histories`, marking `shown` when it is one of them.
  void ShowHistories(const RunHistories& histories, const std::optional<ShownSnapshot>& shown);
  // The current run's points that are drawn, from the first to the latest.
  const std::vector<CurvePoint>& Points() const { return points_; }

  // Shows the card of the point nearest to `position` (in the chart view's pixels) when it lies
  // on the plot, and returns its text; returns an empty text, hiding the card, elsewhere.
  QString ShowCardAt(const QPoint& position);
  // Called with the run (0 the current one) and the snapshot of a point clicked.
  std::function<void(std::size_t run, std::uint64_t id)> OnPointClicked;
  // Hides or shows the curve of earlier run `index` (0 the most recent), as a click on its
  // entry of the legend does.
  void SetEarlierVisible(std::size_t index, bool visible);
  bool EarlierVisible(std::size_t index) const;

  // The line of the latest scores above the curve.
  QLabel* LabelSkore;
  // The chart, for tests and screenshots.
  QChartView* View;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A point drawn, with the run and the snapshot it stands for.
  struct Drawn {
    std::size_t Run = 0;
    std::uint64_t Id = 0;
    CurvePoint Point;
    std::string Label;  // the run's topology and seed, for an earlier run
  };

  const Drawn* NearestAt(const QPoint& position) const;
  void ShowEarlier(std::size_t index, bool visible);
  void FitAxes(double most, double worst);
  void HideMarks();

  std::vector<CurvePoint> points_;
  std::vector<Drawn> drawn_;
  // Earlier runs hidden by a click on the legend, by topology and seed.
  std::set<std::pair<std::string, std::uint64_t>> hidden_;
  std::vector<std::pair<std::string, std::uint64_t>> earlier_;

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
