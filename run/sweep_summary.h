// The summary table of a sweep as tavomove-train --summary writes it, for the command line and
// for the map of many runs in the windows and the page: a row per run, then per topology, rate
// and momentum the mean, the standard deviation, the minimum and the maximum of each score.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "run/steering_score.h"

// The summary's header line, without its line break.
inline constexpr const char* kSummaryHeader =
    "topology,rate,momentum,seed,examples,hit_rate,median_ticks,direction_accuracy,mse,"
    "mean_miss_distance,stopped";

// Figures of a row, in the order of the columns after "examples".
inline constexpr int kSummaryFigures = 5;

// One row of the summary: a run's, or a statistic's of one group of runs. NaN is nothing
// measured (an empty field).
struct SummaryRow {
  std::string Topology;
  double Rate = std::numeric_limits<double>::quiet_NaN();
  double Momentum = std::numeric_limits<double>::quiet_NaN();
  // The seed, or "mean", "sd", "min" and "max".
  std::string Seed;
  double Examples = std::numeric_limits<double>::quiet_NaN();
  double Figures[kSummaryFigures] = {
      std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(),
      std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(),
      std::numeric_limits<double>::quiet_NaN()};
  // "true", "false", or empty for a statistic.
  std::string Stopped;
};

// The row of a run: its settings and its last scored point (none when it scored none).
SummaryRow RunSummaryRow(const std::string& topology, double rate, double momentum,
                         std::uint64_t seed, const std::optional<CurvePoint>& last, bool stopped);

// The rows of the summary: each group's runs in order (groups in the order they first come),
// then, with `statistics`, its mean, sd (the sample standard deviation), min and max over the
// runs that were not stopped, each sum taken in the order of the rows.
std::vector<SummaryRow> GroupedSummaryRows(const std::vector<SummaryRow>& runRows, bool statistics);

// `rows` as CSV after kSummaryHeader: numbers as the shortest texts that read back exactly
// (-0 as 0), a figure with nothing to measure an empty field, the topology quoted as CSV quotes.
std::string SummaryCsvText(const std::vector<SummaryRow>& rows);

// A number as the summary names it: the shortest text that reads back exactly, -0 as "0", and
// NaN as the empty text.
std::string SummaryNumber(double value);

// The whole summary of runs given in the sweep's order: SummaryCsvText of their grouped rows with
// the statistics.
std::string SweepSummaryCsv(const std::vector<SummaryRow>& runRows);
