/*
 * Turns the results of many training runs into one CSV table. Each run first becomes a row; the
 * rows are then gathered by equal topology, rate and momentum, optionally followed by four
 * statistic rows per group, and written out as text. NaN stands for "not measured" all the way
 * through and becomes an empty field only when the text is made. The functions keep no state
 * between calls, and row order follows the input.
 */
#include "run/sweep_summary.h"

#include <algorithm>
#include <cmath>

#include "fields/field_codec.h"

namespace {

// Rates and momenta are compared exactly, so 0.3 and 0.1 + 0.2 would form two groups.
bool SameGroup(const SummaryRow& a, const SummaryRow& b) {
  return a.Topology == b.Topology && a.Rate == b.Rate && a.Momentum == b.Momentum;
}

// Mean, sample standard deviation, minimum and maximum of each column over `rows`, NaN values
// left out, each sum taken in the order of the rows.
std::vector<SummaryRow> Statistics(const SummaryRow& group, const std::vector<SummaryRow>& rows) {
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  std::vector<SummaryRow> stats(4);
  const char* names[] = {"mean", "sd", "min", "max"};
  for (int i = 0; i < 4; ++i) {
    stats[i].Topology = group.Topology;
    stats[i].Rate = group.Rate;
    stats[i].Momentum = group.Momentum;
    stats[i].Seed = names[i];
  }
  for (int f = 0; f < kSummaryFigures; ++f) {
    std::vector<double> values;
    for (const SummaryRow& r : rows) {
      // One NaN would spoil the whole sum, so each column counts only its own measured values.
      if (!std::isnan(r.Figures[f])) values.push_back(r.Figures[f]);
    }
    // The column stays NaN in all four rows, as when every run of the group was stopped.
    if (values.empty()) continue;
    double sum = 0.0;
    for (const double v : values) sum += v;
    const double mean = sum / static_cast<double>(values.size());
    double squares = 0.0;
    for (const double v : values) squares += (v - mean) * (v - mean);
    stats[0].Figures[f] = mean;
    // Dividing by n - 1 needs two values; one alone gives NaN, not 0. For 2, 4 and 6 the mean is
    // 4, the squares sum to 8 and the result is sqrt(8 / 2) = 2.
    stats[1].Figures[f] =
        values.size() > 1 ? std::sqrt(squares / static_cast<double>(values.size() - 1)) : kNone;
    stats[2].Figures[f] = *std::min_element(values.begin(), values.end());
    stats[3].Figures[f] = *std::max_element(values.begin(), values.end());
  }
  return stats;
}

}  // namespace

SummaryRow RunSummaryRow(const std::string& topology, double rate, double momentum,
                         std::uint64_t seed, const std::optional<CurvePoint>& last, bool stopped) {
  SummaryRow row;
  row.Topology = topology;
  row.Rate = rate;
  row.Momentum = momentum;
  row.Seed = std::to_string(seed);
  row.Stopped = stopped ? "true" : "false";
  if (!last) return row;
  const SteeringScore& s = last->Score;
  row.Examples = last->Examples;
  // This order must match the columns after "examples" in kSummaryHeader, since figures are
  // written by position.
  const double figures[kSummaryFigures] = {s.HitRate, s.MedianTicks, s.DirectionAccuracy, s.Mse,
                                           s.MeanMissDistance};
  std::copy(std::begin(figures), std::end(figures), row.Figures);
  return row;
}

std::vector<SummaryRow> GroupedSummaryRows(const std::vector<SummaryRow>& runRows,
                                           bool statistics) {
  // Points into runRows, at the first row of each group.
  std::vector<const SummaryRow*> groups;
  for (const SummaryRow& row : runRows) {
    if (std::none_of(groups.begin(), groups.end(),
                     [&row](const SummaryRow* g) { return SameGroup(*g, row); }))
      groups.push_back(&row);
  }
  std::vector<SummaryRow> rows;
  for (const SummaryRow* group : groups) {
    std::vector<SummaryRow> finished;
    for (const SummaryRow& row : runRows) {
      if (!SameGroup(*group, row)) continue;
      rows.push_back(row);
      // A stopped run keeps its own row but does not count in the statistics.
      if (row.Stopped != "true") finished.push_back(row);
    }
    if (statistics) {
      for (SummaryRow& r : Statistics(*group, finished)) rows.push_back(std::move(r));
    }
  }
  return rows;
}

std::string SummaryNumber(double value) {
  // -0.0 == 0.0 holds, so this also replaces -0 with plain 0.
  return std::isnan(value) ? std::string() : FormatShortest(value == 0.0 ? 0.0 : value);
}

std::string SummaryCsvText(const std::vector<SummaryRow>& rows) {
  std::string text = std::string(kSummaryHeader) + "\n";
  for (const SummaryRow& r : rows) {
    text += QuoteField(r.Topology, ',', '"') + "," + SummaryNumber(r.Rate) + "," +
            SummaryNumber(r.Momentum) + "," + r.Seed + "," +
            (std::isnan(r.Examples) ? std::string() : FormatGeneral(r.Examples));
    for (const double f : r.Figures) text += "," + SummaryNumber(f);
    text += "," + r.Stopped + "\n";
  }
  return text;
}

std::string SweepSummaryCsv(const std::vector<SummaryRow>& runRows) {
  return SummaryCsvText(GroupedSummaryRows(runRows, true));
}
