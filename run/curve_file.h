// The learning curve as a CSV file, one row per scored point, in the columns and number forms
// of tavomove-train's --curve, so that a curve saved from the window and one from the command
// line read alike.
#pragma once

#include <string>
#include <vector>

#include "run/history.h"
#include "run/steering_score.h"

// The header line, with its newline:
// "examples,hit_rate,median_ticks,direction_accuracy,mse,mean_miss_distance".
std::string CurveHeader();

// One row with its newline: the examples in the general number text ("500"), each score as the
// shortest text that reads back the same double with '.' as its point, a score not measured
// (not a number) as an empty field.
std::string CurveRow(const CurvePoint& point);

// The points of `history`'s curve: its scored snapshots, oldest first, without the abandoned
// branch.
std::vector<CurvePoint> CurvePoints(const RunHistory& history);

// The whole file: the header and a row per point.
std::string CurveText(const std::vector<CurvePoint>& points);
