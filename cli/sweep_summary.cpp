#include "cli/sweep_summary.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "fields/field_codec.h"

namespace {

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
constexpr int kFigures = 5;

// The five scores of a row, in the order of the columns.
struct Row {
  std::string topology;
  std::string seed;
  double examples = kNone;
  double figures[kFigures] = {kNone, kNone, kNone, kNone, kNone};
  // "true", "false", or empty for a statistic.
  std::string stopped;
};

Row RunRow(const RunResult& run) {
  Row row;
  row.topology = run.Topology;
  row.seed = std::to_string(run.Seed);
  row.stopped = run.Stopped ? "true" : "false";
  if (run.Curve.empty()) return row;
  const CurvePoint& last = run.Curve.back();
  const SteeringScore& s = last.Score;
  row.examples = last.Examples;
  const double figures[kFigures] = {s.HitRate, s.MedianTicks, s.DirectionAccuracy, s.Mse,
                                    s.MeanMissDistance};
  std::copy(std::begin(figures), std::end(figures), row.figures);
  return row;
}

// Mean, sample standard deviation, minimum and maximum of each column over `rows`, NaN values
// left out.
std::vector<Row> Statistics(const std::string& topology, const std::vector<Row>& rows) {
  std::vector<Row> stats(4);
  const char* names[] = {"mean", "sd", "min", "max"};
  for (int i = 0; i < 4; ++i) {
    stats[i].topology = topology;
    stats[i].seed = names[i];
  }
  for (int f = 0; f < kFigures; ++f) {
    std::vector<double> values;
    for (const Row& r : rows) {
      if (!std::isnan(r.figures[f])) values.push_back(r.figures[f]);
    }
    if (values.empty()) continue;
    double sum = 0.0;
    for (const double v : values) sum += v;
    const double mean = sum / static_cast<double>(values.size());
    double squares = 0.0;
    for (const double v : values) squares += (v - mean) * (v - mean);
    stats[0].figures[f] = mean;
    stats[1].figures[f] =
        values.size() > 1 ? std::sqrt(squares / static_cast<double>(values.size() - 1)) : kNone;
    stats[2].figures[f] = *std::min_element(values.begin(), values.end());
    stats[3].figures[f] = *std::max_element(values.begin(), values.end());
  }
  return stats;
}

// The rows of the summary: each topology's runs in order, then its statistics.
std::vector<Row> Rows(const std::vector<const RunResult*>& runs) {
  std::vector<std::string> topologies;
  for (const RunResult* run : runs) {
    if (std::find(topologies.begin(), topologies.end(), run->Topology) == topologies.end())
      topologies.push_back(run->Topology);
  }
  std::vector<Row> rows;
  for (const std::string& topology : topologies) {
    std::vector<Row> finished;
    for (const RunResult* run : runs) {
      if (run->Topology != topology) continue;
      rows.push_back(RunRow(*run));
      if (!run->Stopped) finished.push_back(rows.back());
    }
    for (Row& r : Statistics(topology, finished)) rows.push_back(std::move(r));
  }
  return rows;
}

std::string Number(double value) {
  if (std::isnan(value)) return {};
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string Fixed(double value, const char* format) {
  if (std::isnan(value)) return "-";
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

std::string Pad(const std::string& text, std::size_t width, bool right) {
  if (text.size() >= width) return text;
  const std::string fill(width - text.size(), ' ');
  return right ? fill + text : text + fill;
}

}  // namespace

std::string SummaryCsv(const std::vector<const RunResult*>& runs) {
  std::string text =
      "topology,seed,examples,hit_rate,median_ticks,direction_accuracy,mse,mean_miss_distance,"
      "stopped\n";
  for (const Row& r : Rows(runs)) {
    text += QuoteField(r.topology, ',', '"') + "," + r.seed + "," +
            (std::isnan(r.examples) ? std::string() : FormatGeneral(r.examples));
    for (const double f : r.figures) text += "," + Number(f);
    text += "," + r.stopped + "\n";
  }
  return text;
}

std::string SummaryTable(const std::vector<const RunResult*>& runs) {
  const std::vector<std::string> header = {"topology", "seed",         "examples",
                                           "hit rate", "median ticks", "direction",
                                           "error",    "miss (px)",    ""};
  std::vector<std::vector<std::string>> cells = {header};
  for (const Row& r : Rows(runs)) {
    cells.push_back({r.topology, r.seed,
                     std::isnan(r.examples)
                         ? std::string()
                         : GroupThousands(static_cast<std::int64_t>(r.examples), ','),
                     Fixed(r.figures[0] * 100.0, "%.1f %%"), Fixed(r.figures[1], "%.1f"),
                     Fixed(r.figures[2] * 100.0, "%.2f %%"), Fixed(r.figures[3], "%.5f"),
                     Fixed(r.figures[4], "%.1f"), r.stopped == "true" ? "stopped" : ""});
  }
  std::vector<std::size_t> widths(header.size(), 0);
  for (const auto& row : cells) {
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  std::string text;
  for (const auto& row : cells) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c > 0) line += "  ";
      line += Pad(row[c], widths[c], c > 0 && c + 1 < row.size());
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\n";
  }
  return text;
}
