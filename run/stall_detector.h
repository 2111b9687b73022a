// Telling that the agent has stopped short of the target: fed the positions after every play
// tick, a StallDetector reports a stall once the agent has stayed on one spot for two seconds of
// play while its square does not touch the target's.
#pragma once

#include <cstdint>
#include <optional>

#include "run/playfield.h"

// A stall as it was when it was reported: where the agent stood and how far the target was.
struct Stall {
  // The agent's centre in playfield pixels.
  double X = 0.0;
  double Y = 0.0;
  // From the agent's centre to the target's, in pixels.
  double Distance = 0.0;
};

// Watches one play for a stalled agent; it only looks at the positions it is given.
class StallDetector {
 public:
  // Ticks of play (50 ms each) that an agent must stay on one spot to count as stalled: 2 s.
  static constexpr std::int32_t kStallTicks = 40;
  // Widest span in pixels, on each axis, of the agent's centres that still counts as one spot.
  static constexpr double kStillPixels = 2.0;

  // A detector for squares of the sizes in `geometry`, which tell when the agent is on the target.
  explicit StallDetector(const PlayGeometry& geometry = kWindowGeometry);

  // Starts over from positions placed anew (a hit, "Nová pozice", a click moving the target, a
  // network replaced, a batch learned): the stall reported is dropped and the spot is `at`.
  void PositionsPlaced(const Positions& at);

  // Takes the positions after one play tick and returns true on the tick a stall begins: the
  // agent's centre has spanned at most kStillPixels on each axis for kStallTicks ticks since its
  // spot began, with its square off the target's (the first positions given, or a target moved
  // since the last, count as placed anew; an agent's position that is not a number as a move).
  bool AfterTick(const Positions& at);

  // The stall reported, kept until the agent leaves its spot or positions are placed anew.
  const std::optional<Stall>& Current() const { return stall_; }

 private:
  void StartSpot(double x, double y);

  PlayGeometry geometry_;
  bool placed_ = false;
  double targetX_ = 0.0;
  double targetY_ = 0.0;
  // The span of the agent's centres since it came to this spot.
  double minX_ = 0.0;
  double maxX_ = 0.0;
  double minY_ = 0.0;
  double maxY_ = 0.0;
  std::int32_t stillTicks_ = 0;
  std::optional<Stall> stall_;
};
