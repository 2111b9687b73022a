// The summary of a sweep: each run's final scores, then per topology, rate and momentum the mean,
// the standard deviation, the minimum and the maximum of each score over the runs that finished,
// written by run/sweep_summary (which the map of many runs shares); a shard's part of it, and the
// merge of the shards' parts into the whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/train_run.h"

// What makes a sweep: its runs (SweepRuns of the four lists) and what each run does.
struct SweepAxes {
  std::vector<std::string> Topologies;
  std::vector<double> Rates;
  std::vector<double> Momenta;
  std::vector<std::uint64_t> Seeds;
  std::int64_t Examples = 0;
  std::int32_t Episodes = 0;
  std::int32_t Ticks = 0;
  std::uint64_t EvaluationSeed = 0;
  // The --load file as given; empty for a sweep of built networks.
  std::string Load;
};

// The summary as CSV: the header "topology,rate,momentum,seed,examples,hit_rate,median_ticks,
// direction_accuracy,mse,mean_miss_distance,stopped", a row per run in the order given, and after
// the runs of each topology, rate and momentum four rows whose seed column is "mean", "sd" (the
// sample standard deviation), "min" and "max". A figure with nothing to measure is an empty
// field; a stopped run shows its last score and counts in no statistic. Numbers are the shortest
// texts that read back exactly, so a merge of shards can work the statistics out again.
std::string SummaryCsv(const std::vector<const RunResult*>& runs);

// The summary of shard `index` of `count` of the sweep `axes`: the line
// "# tavomove-train shard K/N", the line "# sweep: " with the sweep's axes, then the header and a
// row per run as SummaryCsv writes them, without the statistics, which only the whole sweep has.
std::string ShardSummaryCsv(const std::vector<const RunResult*>& runs, const SweepAxes& axes,
                            std::int64_t index, std::int64_t count);

// A summary file's name and content, for MergeShardSummaries.
struct SummaryFile {
  std::string Name;
  std::string Text;
};

// The summary that the whole sweep writes on one machine (SummaryCsv), byte for byte, made from
// the summaries of its shards given in any order. Throws ArgumentError, naming the file and its
// line, for a file that is no shard's summary, shards of different sweeps, a row that is
// malformed, not of the sweep, not of its file's shard or there twice, and for a run of the sweep
// that no file holds (naming the shard that should).
std::string MergeShardSummaries(const std::vector<SummaryFile>& files);

// The same table for a terminal: columns aligned, shares in per cent, counts grouped by
// thousands, a figure with nothing to measure shown as "-"; rate and momentum columns only when
// the runs have several; then a line per topology, rate and momentum of how many finished runs
// settled, did not or diverged, with the median count to settle (run/settling). Without
// `statistics`, the runs' rows alone.
std::string SummaryTable(const std::vector<const RunResult*>& runs, bool statistics = true);
