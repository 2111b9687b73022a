#include "run/steering_score.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

double Median(std::vector<std::int32_t>& values) {
  if (values.empty()) return kNone;
  std::sort(values.begin(), values.end());
  const std::size_t half = values.size() / 2;
  if (values.size() % 2 == 1) return values[half];
  return (static_cast<double>(values[half - 1]) + values[half]) / 2.0;
}

bool SameAgent(const Positions& a, const Positions& b) {
  return a.AgentX == b.AgentX && a.AgentY == b.AgentY;
}

// True when `step` points the way the label says: 1 toward larger coordinates, 0 toward smaller.
bool RightWay(double step, double label) { return label > 0.5 ? step > 0.0 : step < 0.0; }

}  // namespace

bool BetterScore(const SteeringScore& a, const SteeringScore& b) {
  const auto rank = [](double share) { return std::isnan(share) ? -1.0 : share; };
  if (rank(a.HitRate) != rank(b.HitRate)) return rank(a.HitRate) > rank(b.HitRate);
  return rank(a.DirectionAccuracy) > rank(b.DirectionAccuracy);
}

double CentreDistance(const Positions& at) {
  // Not std::hypot: glibc computes it with fused multiply-adds where the processor has them, so
  // its last bits differ between x86-64 and aarch64. A square root is rounded alike everywhere.
  const double dx = at.TargetX - at.AgentX;
  const double dy = at.TargetY - at.AgentY;
  return std::sqrt(dx * dx + dy * dy);
}

SteeringScore EvaluateSteering(TAVO_NETWORK& network, bool fourInputs, const PlayGeometry& geometry,
                               const ScoreOptions& options, std::uint64_t seed) {
  const PassSnapshot snapshot(network);
  PositionGenerator generator;
  generator.Seed(seed);
  StepScratch scratch;
  SteeringScore score;

  score.Episodes = std::max(options.Episodes, 0);
  std::vector<std::int32_t> hitTicks;
  double missDistance = 0.0;
  const auto stopped = [&options] { return options.Stop != nullptr && options.Stop->load(); };
  for (std::int32_t e = 0; e < score.Episodes; ++e) {
    if (stopped()) {
      score.Episodes = e;
      break;
    }
    Positions at = generator.Place(geometry.FieldWidth, geometry.FieldHeight);
    // The step depends on the positions alone, so an agent back where it was one or two ticks
    // ago (stuck against an edge, at rest, or hopping between two points) repeats itself to the
    // end of the episode: that end is known without playing it.
    Positions before = at;
    Positions twoBefore = at;
    bool hit = false;
    for (std::int64_t t = 1; t <= options.Ticks && !hit; ++t) {
      if (t % 1024 == 0 && stopped()) break;
      hit = StepAgent(network, fourInputs, geometry, at, scratch).Hit;
      if (hit) {
        hitTicks.push_back(static_cast<std::int32_t>(t));
      } else if (SameAgent(at, before) || SameAgent(at, twoBefore)) {
        // Hopping between two points, an episode of an odd number of ticks left ends on the
        // other one.
        if (!SameAgent(at, before) && (options.Ticks - t) % 2 == 1) at = before;
        break;
      }
      twoBefore = before;
      before = at;
    }
    if (!hit) missDistance += CentreDistance(at);
  }
  score.Hits = static_cast<std::int32_t>(hitTicks.size());
  const std::int32_t misses = score.Episodes - score.Hits;
  score.HitRate = score.Episodes > 0 ? static_cast<double>(score.Hits) / score.Episodes : kNone;
  score.MedianTicks = Median(hitTicks);
  score.MeanMissDistance = misses > 0 ? missDistance / misses : kNone;

  score.Examples = std::max(options.Examples, 0);
  std::int32_t rightWay = 0;
  double squares = 0.0;
  for (std::int32_t i = 0; i < score.Examples; ++i) {
    if (stopped()) {
      score.Examples = i;
      break;
    }
    const Positions at = generator.Place(geometry.FieldWidth, geometry.FieldHeight);
    const NetworkAnswer answer = AskNetwork(network, fourInputs, geometry, at, scratch);
    const double labelX = at.TargetX >= at.AgentX ? 1.0 : 0.0;
    const double labelY = at.TargetY >= at.AgentY ? 1.0 : 0.0;
    if (RightWay(answer.StepX, labelX) && RightWay(answer.StepY, labelY)) ++rightWay;
    const double ex = answer.OutputX - labelX;
    const double ey = answer.OutputY - labelY;
    squares += ex * ex + ey * ey;
  }
  score.DirectionAccuracy =
      score.Examples > 0 ? static_cast<double>(rightWay) / score.Examples : kNone;
  score.Mse = score.Examples > 0 ? squares / (2.0 * score.Examples) : kNone;
  return score;
}
