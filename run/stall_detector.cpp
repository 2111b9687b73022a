#include "run/stall_detector.h"

#include <algorithm>
#include <cmath>

#include "run/steering_score.h"

StallDetector::StallDetector(const PlayGeometry& geometry) : geometry_(geometry) {}

void StallDetector::PositionsPlaced(const Positions& at) {
  placed_ = true;
  targetX_ = at.TargetX;
  targetY_ = at.TargetY;
  StartSpot(at.AgentX, at.AgentY);
}

void StallDetector::StartSpot(double x, double y) {
  minX_ = maxX_ = x;
  minY_ = maxY_ = y;
  stillTicks_ = 0;
  stall_.reset();
}

bool StallDetector::AfterTick(const Positions& at) {
  // A hit or a click moves the target; that is a new play even if no one said so.
  if (!placed_ || at.TargetX != targetX_ || at.TargetY != targetY_) {
    PositionsPlaced(at);
    return false;
  }
  const double minX = std::min(minX_, at.AgentX);
  const double maxX = std::max(maxX_, at.AgentX);
  const double minY = std::min(minY_, at.AgentY);
  const double maxY = std::max(maxY_, at.AgentY);
  // The span rather than the distance from one point, so that a jitter counts the same whichever
  // of its places it started from. Two pixels: a stalled agent that jitters steps back and forth
  // between two or three places a pixel or less apart (the squares are drawn at whole pixels, so
  // less shows as a one-pixel flicker), while one that covers more than 2 px in 2 s is still
  // getting somewhere. std::min and std::max pass over a position that is not a number, so it is
  // counted as a move here.
  if (std::isnan(at.AgentX) || std::isnan(at.AgentY) || !(maxX - minX <= kStillPixels) ||
      !(maxY - minY <= kStillPixels)) {
    StartSpot(at.AgentX, at.AgentY);
    return false;
  }
  minX_ = minX;
  maxX_ = maxX;
  minY_ = minY;
  maxY_ = maxY;
  if (stillTicks_ < kStallTicks) ++stillTicks_;
  if (stall_ || stillTicks_ < kStallTicks) return false;

  // An agent whose square touches the target's has arrived, by the playfield's own hit rule.
  if (SquaresHitAt(at, geometry_)) return false;
  stall_ = Stall{at.AgentX, at.AgentY, CentreDistance(at)};
  return true;
}
