/*
 * Turns a run's history into CSV text: CurvePoints picks the snapshots that belong on the curve,
 * and CurveText puts the header before one CurveRow for each.
 */
#include "run/curve_file.h"

#include <cmath>

#include "fields/field_codec.h"

namespace {

std::string Score(double value) { return std::isnan(value) ? "" : FormatShortest(value); }

}  // namespace

std::string CurveHeader() {
  return "examples,hit_rate,median_ticks,direction_accuracy,mse,mean_miss_distance\n";
}

std::string CurveRow(const CurvePoint& point) {
  const SteeringScore& s = point.Score;
  return FormatGeneral(point.Examples) + "," + Score(s.HitRate) + "," + Score(s.MedianTicks) + "," +
         Score(s.DirectionAccuracy) + "," + Score(s.Mse) + "," + Score(s.MeanMissDistance) + "\n";
}

std::vector<CurvePoint> CurvePoints(const RunHistory& history) {
  std::vector<CurvePoint> points;
  for (const Snapshot& s : history.Snapshots()) {
    // A snapshot whose state was thinned away still gives a point, since only its score and
    // example count are read here.
    if (s.Score && !s.Abandoned) points.push_back({s.Examples, *s.Score});
  }
  return points;
}

std::string CurveText(const std::vector<CurvePoint>& points) {
  std::string text = CurveHeader();
  for (const CurvePoint& point : points) text += CurveRow(point);
  return text;
}
