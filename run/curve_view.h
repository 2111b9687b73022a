// The learning curve as both front ends paint it: every series as plain arrays with its name,
// colour, dash and marks, the axes' tops, the snapshot shown marked, and the point under a
// pointer with its card. Qt Charts and uPlot only hand these arrays to their charts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "run/session.h"
#include "run/steering_score.h"

// What a series of the curve stands for.
enum class CurveLine {
  Earlier,      // the hit rate of an earlier run (scored, not abandoned)
  Abandoned,    // the hit rate of the current run's abandoned branch
  Hits,         // the current run's hit rate
  Directions,   // the current run's direction accuracy
  Errors,       // the current run's mean squared error, on the error axis
  RuleChanges,  // where the learning rule changed, on the examples axis
  Shown,        // the snapshot shown, on its hit rate
};

// How the points of a series are marked.
enum class CurveMark { Dot, Triangle, Ring };

// One series of the curve, ready to paint.
struct CurveSeries {
  CurveLine Line = CurveLine::Hits;
  // The legend's entry; empty for a series the legend leaves out.
  std::string Name;
  // The colour as 0xRRGGBB and its opacity from 0 to 1.
  std::uint32_t Rgb = 0;
  double Alpha = 1.0;
  // The line's width in pixels, or for rings the ring's; triangles and rings are never joined.
  double Width = 0.0;
  // Dashes and gaps in pixels, from the start; empty for a solid line.
  std::vector<double> Dash;
  // The points' marks and their diameter in pixels; 0 for none.
  CurveMark Mark = CurveMark::Dot;
  double MarkSize = 0.0;
  // Drawn against the error axis, not the percent axis.
  bool ErrorAxis = false;
  // The run it belongs to (0 the current one, 1 the most recent earlier run) and, for an earlier
  // run, its number in the session, by which the legend hides it.
  std::size_t Run = 0;
  std::uint32_t Number = 0;
  // An earlier run hidden by its legend entry: kept in the legend, struck through, not drawn.
  bool Hidden = false;
  // The points: examples learned and the value (percent or error); none that is not a number.
  std::vector<double> X;
  std::vector<double> Y;
  // The snapshot of each point; empty for the rule changes.
  std::vector<std::uint64_t> Ids;
};

// The whole curve of a session.
struct CurveView {
  // In the order they are drawn: the earlier runs (most recent first), the abandoned branch, the
  // current run's hit rate, direction and error, the rule changes, the snapshot shown.
  std::vector<CurveSeries> Series;
  // The examples axis from 0 to ExamplesTop, labelled at its fifths.
  double ExamplesTop = 100.0;
  std::vector<double> ExamplesTicks;
  std::vector<std::string> ExamplesLabels;
  // The percent axis with a little room beyond 0 and 100, ticks every 20.
  double PercentBottom = -4.0;
  double PercentTop = 104.0;
  std::vector<double> PercentTicks;
  // The error axis from 0 to ErrorTop, ticked at its fifths.
  double ErrorTop = 0.05;
  std::vector<double> ErrorTicks;
  // The current run's scored points that are not abandoned, from the first to the latest.
  std::vector<CurvePoint> Points;
  // The line above the curve and the legend's tooltip of the earlier runs (empty without them).
  std::string ScoreLine;
  std::string EarlierTip;
};

// The curve of `histories` with the snapshot `shown` marked, and the earlier runs whose numbers
// are in `hidden` kept in the legend but not drawn; without the score line.
CurveView MakeCurveView(const RunHistories& histories, const std::optional<ShownSnapshot>& shown,
                        const std::set<std::uint32_t>& hidden = {});
// The curve of `session`'s histories and what it shows, with the score line above it.
CurveView MakeCurveView(const RunSession& session, const std::set<std::uint32_t>& hidden = {});

// The plot area of a painted curve in pixels, in which a pointer is taken.
struct CurvePlot {
  double Left = 0.0;
  double Top = 0.0;
  double Width = 0.0;
  double Height = 0.0;
};

// Pixels along the examples axis within which a click takes the point nearest to it.
inline constexpr double kCurveClickReach = 48.0;

// The point under a pointer: its run and snapshot, its card, and the marks that show which
// figures the card gives.
struct CurvePick {
  std::size_t Run = 0;
  std::uint64_t Id = 0;
  std::string Card;
  // Where a click takes this point: the pointer is within kCurveClickReach of it.
  bool Clickable = false;
  double Examples = 0.0;
  // Values marked on the percent axis and the error axis.
  std::vector<double> PercentMarks;
  std::optional<double> ErrorMark;
};

// The point of `view` (of `histories`) nearest to the pointer at (x, y) on `plot`: along the
// examples axis first and, among points of one count, nearest on the plot by hit rate; nothing
// off the plot or without points drawn.
std::optional<CurvePick> PickCurvePoint(const RunHistories& histories, const CurveView& view,
                                        const CurvePlot& plot, double x, double y);

// The card of the point of snapshot `id` of run `run` (0 the current one), as PickCurvePoint
// gives it; empty for a snapshot that is not scored or not there.
std::string CurveCardOf(const RunHistories& histories, std::size_t run, std::uint64_t id);
