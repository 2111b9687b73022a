// The steering score: how well a network steers the agent, measured the way the user sees it on
// the playfield, on episodes and examples drawn from a generator of the score's own.
#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>
#include <type_traits>

#include "engine/network.h"
#include "run/playfield.h"

// How much evaluation to do.
struct ScoreOptions {
  // Episodes of play: agent and target placed at random, then up to Ticks play ticks.
  std::int32_t Episodes = 200;
  // Ticks an episode may take to reach the target (600 ticks are 30 seconds of play).
  std::int32_t Ticks = 600;
  // Labelled examples for the direction accuracy and the error.
  std::int32_t Examples = 2000;
  // When given and true, the evaluation ends before its next episode or example, and its figures
  // cover only what was done; a caller that stops discards them.
  const std::atomic<bool>* Stop = nullptr;
};

// Calls `visit` with each field of `o` (ScoreOptions, const or not) in order that says how much
// to score; Stop, which belongs to the caller's thread, is not one of them.
template <class Options, class Visit>
requires std::same_as<std::remove_const_t<Options>, ScoreOptions>
void VisitFields(Options& o, Visit&& visit) {
  visit(o.Episodes);
  visit(o.Ticks);
  visit(o.Examples);
}

// The figures of one evaluation. Shares are between 0 and 1; a figure with nothing to measure
// (no episode, no hit, no miss, no example) is NaN.
struct SteeringScore {
  // Share of the episodes in which the agent reached the target.
  double HitRate = 0.0;
  // Median of the ticks the hits took.
  double MedianTicks = 0.0;
  // Mean distance in pixels between the centres at the end of the episodes that missed.
  double MeanMissDistance = 0.0;
  // Share of the examples whose step has the right sign on both axes.
  double DirectionAccuracy = 0.0;
  // Mean squared error of the two outputs against the learning targets.
  double Mse = 0.0;
  std::int32_t Episodes = 0;
  std::int32_t Hits = 0;
  std::int32_t Examples = 0;
};

// Calls `visit` with each field of `s` (a SteeringScore, const or not) in order.
template <class Score, class Visit>
requires std::same_as<std::remove_const_t<Score>, SteeringScore>
void VisitFields(Score& s, Visit&& visit) {
  visit(s.HitRate);
  visit(s.MedianTicks);
  visit(s.MeanMissDistance);
  visit(s.DirectionAccuracy);
  visit(s.Mse);
  visit(s.Episodes);
  visit(s.Hits);
  visit(s.Examples);
}

// True when `a` scored better than `b`: the higher hit rate, then the higher direction
// accuracy; a figure that is not a number counts as the lowest. Of equal scores neither is better,
// so the earliest of a run stays its best.
bool BetterScore(const SteeringScore& a, const SteeringScore& b);

// One point of a learning curve: the scores after `Examples` examples learned.
struct CurvePoint {
  double Examples = 0.0;
  SteeringScore Score;
};

// Distance in pixels between the centres of agent and target: the same bits on every processor.
double CentreDistance(const Positions& at);

// Scores `network` on episodes and examples drawn from a generator seeded with `seed`, every tick
// by the play tick's rule (StepAgent). Counts below 0 count as 0. The network's last pass (Net
// and Output) is left as it was before; the weights are never touched.
SteeringScore EvaluateSteering(TAVO_NETWORK& network, bool fourInputs, const PlayGeometry& geometry,
                               const ScoreOptions& options, std::uint64_t seed);
