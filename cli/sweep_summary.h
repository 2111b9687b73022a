// The summary of a sweep: each run's final scores, then per topology the mean, the standard
// deviation, the minimum and the maximum of each score over the runs that finished.
#pragma once

#include <string>
#include <vector>

#include "cli/train_run.h"

// The summary as CSV: the header "topology,seed,examples,hit_rate,median_ticks,
// direction_accuracy,mse,mean_miss_distance,stopped", a row per run in the order given, and
// after each topology's runs four rows whose seed column is "mean", "sd" (the sample standard
// deviation), "min" and "max". A figure with nothing to measure is an empty field; a stopped
// run shows its last score and counts in no statistic.
std::string SummaryCsv(const std::vector<const RunResult*>& runs);

// The same table for a terminal: columns aligned, shares in per cent, counts grouped by
// thousands, a figure with nothing to measure shown as "-".
std::string SummaryTable(const std::vector<const RunResult*>& runs);
