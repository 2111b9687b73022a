/*
 * Turns the run histories into plain arrays for a chart and turns a pointer position on that chart
 * back into a snapshot. MakeCurveView walks the earlier runs and then the current one, filling the
 * series and noting the largest example count and error, from which it sets the axes at the end.
 * PickCurvePoint searches those series and passes the run and id it finds to CurveCardOf, which
 * reads the scores from the histories again. The view holds copies, so it must be rebuilt when the
 * histories change and be used with the histories it was made from.
 */
#include "run/curve_view.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "run/catalogue.h"
#include "run/history.h"
#include "run/view_model.h"
#include "run/view_texts.h"

namespace {

constexpr std::uint32_t kHitRgb = 0x0072B2;
constexpr std::uint32_t kDirectionRgb = 0x009E73;
constexpr std::uint32_t kErrorRgb = 0xD55E00;
constexpr std::uint32_t kRuleRgb = 0x603090;
// The agent's own colour, as the shown state is marked on the playfield's side too.
constexpr std::uint32_t kShownRgb = 0xFF00FF;
// The abandoned branch in the hit rate's colour, faint, so that it reads as a path not taken.
constexpr double kAbandonedAlpha = 0x60 / 255.0;
// Earlier runs are drawn in greys, each with a dash of its own, so they stay behind the current
// run and apart from each other.
constexpr std::uint32_t kEarlierRgbs[kEarlierRuns] = {0x707070, 0x999999, 0xBBBBBB};
// Indexed like kEarlierRgbs. If kEarlierRuns grows, entries not added here are empty, giving solid
// lines, and colours not added are black.
const std::vector<double> kEarlierDashes[kEarlierRuns] = {
    {6.0, 3.0}, {1.5, 3.0}, {6.0, 3.0, 1.5, 3.0}};
// Beyond this many points the marks on the lines would only blur them.
constexpr std::size_t kMostMarkedPoints = 60;

// Gives the common start of a series: two pixels wide, opaque, unmarked, on the percent axis and
// of run 0. Callers then change what differs.
CurveSeries Line(CurveLine line, std::string name, std::uint32_t rgb, std::vector<double> dash) {
  CurveSeries s;
  s.Line = line;
  s.Name = std::move(name);
  s.Rgb = rgb;
  s.Width = 2.0;
  s.Dash = std::move(dash);
  return s;
}

// Keeps X, Y and Ids equally long by dropping the whole point when its value is not a number.
// Series of one run may therefore differ in length, so match their points by id, not by index.
void Add(CurveSeries& series, double x, double y, std::uint64_t id) {
  if (std::isnan(y)) return;
  series.X.push_back(x);
  series.Y.push_back(y);
  series.Ids.push_back(id);
}

// With two earlier runs, run 2 is Earlier()[1] and run 3 gives null.
const RunHistory* HistoryOf(const RunHistories& histories, std::size_t run) {
  if (run == 0) return &histories.Current();
  if (run > histories.Earlier().size()) return nullptr;
  return &histories.Earlier()[run - 1];
}

}  // namespace

CurveView MakeCurveView(const RunHistories& histories, const std::optional<ShownSnapshot>& shown,
                        const std::set<std::uint32_t>& hidden) {
  CurveView view;
  double most = 0.0;
  double worst = 0.0;
  // Counts that are not finite are passed over, as they would spoil the axis top and its rounded
  // labels.
  const auto reach = [&](double examples) {
    if (std::isfinite(examples)) most = std::max(most, examples);
  };

  CurveSeries shownMark = Line(CurveLine::Shown, "", kShownRgb, {});
  shownMark.Width = 2.5;
  shownMark.Mark = CurveMark::Ring;
  shownMark.MarkSize = 14.0;
  // Call this for scored snapshots only, since it reads Score unchecked.
  const auto markShown = [&](std::size_t run, const Snapshot& s) {
    if (shown && shown->Run == run && shown->Id == s.Id) {
      Add(shownMark, s.Examples, s.Score->HitRate * 100.0, s.Id);
    }
  };

  // The second bound keeps i inside the colour and dash arrays.
  for (std::size_t i = 0; i < histories.Earlier().size() && i < kEarlierRuns; ++i) {
    const RunHistory& history = histories.Earlier()[i];
    CurveSeries earlier =
        Line(CurveLine::Earlier, EarlierRunLabel(history), kEarlierRgbs[i], kEarlierDashes[i]);
    earlier.Width = 1.5;
    // A run of one batch is a point, not a line.
    earlier.MarkSize = 5.0;
    earlier.Run = i + 1;
    earlier.Number = history.Number();
    // Hiding goes by the run's number because its position, kept in Run, shifts when a newer run
    // joins the earlier ones.
    earlier.Hidden = hidden.count(history.Number()) > 0;
    for (const Snapshot& s : history.Snapshots()) {
      if (!s.Score || s.Abandoned) continue;
      Add(earlier, s.Examples, s.Score->HitRate * 100.0, s.Id);
      // A hidden run still counts here, so hiding it does not rescale the examples axis.
      reach(s.Examples);
      if (!earlier.Hidden) markShown(i + 1, s);
    }
    view.Series.push_back(std::move(earlier));
  }

  const RunHistory& current = histories.Current();
  CurveSeries abandoned =
      Line(CurveLine::Abandoned, std::string(Tr(kAbandonedSeries)), kHitRgb, {2.0, 4.0});
  abandoned.Alpha = kAbandonedAlpha;
  CurveSeries hits = Line(CurveLine::Hits, CurrentRunLabel(current), kHitRgb, {});
  CurveSeries directions =
      Line(CurveLine::Directions, std::string(Tr(kDirectionSeries)), kDirectionRgb, {});
  CurveSeries errors =
      Line(CurveLine::Errors, std::string(Tr(kErrorAxisTitle)), kErrorRgb, {8.0, 4.0});
  errors.ErrorAxis = true;
  CurveSeries rules =
      Line(CurveLine::RuleChanges, std::string(Tr(kRuleChangeSeries)), kRuleRgb, {});
  rules.Width = 0.0;
  rules.Mark = CurveMark::Triangle;
  rules.MarkSize = 10.0;

  // Points into the current history's snapshots, which stay unchanged during the loop.
  const LearningRule* previousRule = nullptr;
  double previousExamples = 0.0;
  for (const Snapshot& s : current.Snapshots()) {
    if (!s.Abandoned) {
      // A change is marked where the rule that changed stopped, on the axis itself.
      if (previousRule != nullptr && !(s.Rule == *previousRule)) {
        // With one rule at 0 and 500 examples and another at 1,000, the mark stands at 500.
        // Unscored snapshots count too, as this comes before the score check.
        rules.X.push_back(previousExamples);
        rules.Y.push_back(0.0);
      }
      previousRule = &s.Rule;
      previousExamples = s.Examples;
    }
    if (!s.Score) continue;
    const SteeringScore& score = *s.Score;
    reach(s.Examples);
    // Done before the abandoned branch is split off, so a snapshot shown from that branch gets its
    // ring as well.
    markShown(0, s);
    if (s.Abandoned) {
      Add(abandoned, s.Examples, score.HitRate * 100.0, s.Id);
      continue;
    }
    view.Points.push_back({s.Examples, score});
    // The error axis fits the errors drawn, which the abandoned branch has none of.
    if (std::isfinite(score.Mse)) worst = std::max(worst, score.Mse);
    Add(hits, s.Examples, score.HitRate * 100.0, s.Id);
    Add(directions, s.Examples, score.DirectionAccuracy * 100.0, s.Id);
    Add(errors, s.Examples, score.Mse, s.Id);
  }
  // Sixty points of the current run are still marked, sixty-one are not; abandoned points do not
  // count.
  const double marks = view.Points.size() <= kMostMarkedPoints ? 6.0 : 0.0;
  for (CurveSeries* s : {&hits, &directions, &errors}) s->MarkSize = marks;
  // This is the drawing order, with the ring last, on top. The series are moved from here, so
  // finish any change to them before this loop.
  for (CurveSeries* s : {&abandoned, &hits, &directions, &errors, &rules, &shownMark}) {
    view.Series.push_back(std::move(*s));
  }

  view.ExamplesTop = ExamplesAxisTop(most);
  for (int i = 0; i <= 5; ++i) {
    const double value = view.ExamplesTop * i / 5.0;
    view.ExamplesTicks.push_back(value);
    // Only the label is rounded: with a top of 12 the first tick would stand at 2.4 and read 2.
    view.ExamplesLabels.push_back(ShownGrouped(std::llround(value)));
  }
  for (int p = 0; p <= 100; p += 20) view.PercentTicks.push_back(p);
  // Leaves a tenth of room above the worst error, so 0.2 asks for 0.22; the floor of 0.05 keeps
  // the axis from having no height when no error was measured.
  view.ErrorTop = NiceCeiling(std::max(worst * 1.1, 0.05));
  for (int i = 0; i <= 5; ++i) view.ErrorTicks.push_back(view.ErrorTop * i / 5.0);
  if (!histories.Earlier().empty()) {
    view.EarlierTip = Tr("Dřívější běhy (kliknutím či klávesou 1 až 3 se skryjí či ukážou):\n");
    for (std::size_t i = 0; i < histories.Earlier().size() && i < kEarlierRuns; ++i) {
      if (i > 0) view.EarlierTip += '\n';
      view.EarlierTip += EarlierRunName(histories.Earlier()[i]);
    }
  }
  return view;
}

CurveView MakeCurveView(const RunSession& session, const std::set<std::uint32_t>& hidden) {
  CurveView view = MakeCurveView(session.Histories(), session.Shown(), hidden);
  view.ScoreLine = ShownScoreLine(session);
  return view;
}

// Goes from run to history to snapshot and returns empty text at the first step that fails, so
// Score is read only when present.
std::string CurveCardOf(const RunHistories& histories, std::size_t run, std::uint64_t id) {
  const RunHistory* history = HistoryOf(histories, run);
  if (history == nullptr) return "";
  const std::optional<std::size_t> at = history->Find(id);
  if (!at || !history->Snapshots()[*at].Score) return "";
  const Snapshot& s = history->Snapshots()[*at];
  return CurvePointCard(PointCard({s.Examples, *s.Score}), run > 0 ? EarlierRunName(*history) : "");
}

std::optional<CurvePick> PickCurvePoint(const RunHistories& histories, const CurveView& view,
                                        const CurvePlot& plot, double x, double y) {
  if (!(plot.Width > 0.0 && plot.Height > 0.0) || x < plot.Left || x > plot.Left + plot.Width ||
      y < plot.Top || y > plot.Top + plot.Height) {
    return std::nullopt;
  }
  const auto pixelX = [&](double examples) {
    return plot.Left + examples / view.ExamplesTop * plot.Width;
  };
  // Pixels grow downwards, so the top percent maps to plot.Top. With limits of 104 and -4 and a
  // height of 216, 50 percent lies 108 pixels below it.
  const auto pixelY = [&](double percent) {
    return plot.Top +
           (view.PercentTop - percent) / (view.PercentTop - view.PercentBottom) * plot.Height;
  };
  const CurveSeries* nearest = nullptr;
  std::size_t index = 0;
  double best = std::numeric_limits<double>::infinity();
  for (const CurveSeries& s : view.Series) {
    // Only hit rates catch the pointer; the direction and error lines are marked later through the
    // same snapshot.
    const bool taken = s.Line == CurveLine::Hits || s.Line == CurveLine::Abandoned ||
                       (s.Line == CurveLine::Earlier && !s.Hidden);
    if (!taken) continue;
    for (std::size_t i = 0; i < s.X.size(); ++i) {
      // Along the examples axis first: a pixel there outweighs the whole height of the plot.
      const double distance = std::abs(pixelX(s.X[i]) - x) * 1e6 + std::abs(pixelY(s.Y[i]) - y);
      // A point 3 pixels aside and 200 away in height scores 3,000,200 and beats one 4 pixels
      // aside at 4,000,000. On a tie the series drawn first keeps the point.
      if (distance < best) {
        best = distance;
        nearest = &s;
        index = i;
      }
    }
  }
  if (nearest == nullptr) return std::nullopt;
  CurvePick pick;
  pick.Run = nearest->Run;
  pick.Id = nearest->Ids[index];
  pick.Examples = nearest->X[index];
  pick.Card = CurveCardOf(histories, pick.Run, pick.Id);
  // Height plays no part here, and a point beyond the reach is still returned with its card.
  pick.Clickable = std::abs(pixelX(pick.Examples) - x) <= kCurveClickReach;
  pick.PercentMarks.push_back(nearest->Y[index]);
  if (nearest->Line == CurveLine::Hits) {
    // The current run's card gives its direction and error too; mark them where they are drawn.
    for (const CurveSeries& s : view.Series) {
      for (std::size_t i = 0; i < s.Ids.size(); ++i) {
        // Matched by id because unmeasured scores were dropped; a score missing for this snapshot
        // simply gets no mark.
        if (s.Ids[i] != pick.Id) continue;
        if (s.Line == CurveLine::Directions) pick.PercentMarks.push_back(s.Y[i]);
        if (s.Line == CurveLine::Errors) pick.ErrorMark = s.Y[i];
      }
    }
  }
  return pick;
}
