/*
 * Plays and trains the movement task on plain numbers and texts. Positions are encoded as fields
 * joined by '-', the network answers in the same form, and its first two outputs become a step in
 * pixels. Tick runs that path once for the present positions, while LearnBatch draws random
 * positions and teaches the direction in which the target lies. Both write the same four position
 * members and reuse the same text buffers, so each buffer filled by appending has to be cleared
 * first.
 */
#include "app/playfield.h"

#include <cmath>
#include <limits>

#include "fields/field_codec.h"

namespace {

constexpr char kSep = '-';
constexpr char kQuote = '"';
// The output that means "stay" and the pixels per unit of output away from it.
constexpr double kNeutralOutput = 0.5;
constexpr double kStepGain = 10.0;

// True when `edge` lies strictly between `from` and `to`.
bool StrictlyInside(std::int64_t edge, std::int64_t from, std::int64_t to) {
  return from < edge && edge < to;
}

// `field` is only scratch space, overwritten at each call; the caller passes it in so that its
// storage is reused.
double ReadOutput(const std::string& output, int index, std::string& field) {
  GetField(output, kSep, field, index, kQuote);
  return ReadDecimalNumber(field);
}

}  // namespace

std::int32_t PlaceSquare(double centre, std::int32_t size) {
  const double corner = std::trunc(centre - static_cast<double>(size / 2));
  // Tested before the range checks, since comparisons with not a number are all false and the cast
  // at the end would be undefined.
  if (std::isnan(corner)) return 0;
  if (corner <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  if (corner >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  // Here the value fits. A centre of 100.7 and size 16 give 92.7, so 92; a centre of 3 and size 8
  // give -1, a square partly outside the field.
  return static_cast<std::int32_t>(corner);
}

double ClampToField(double position, std::int32_t size) {
  // Written as a negated >= so that not a number is caught too.
  if (!(position >= 0.0)) position = 0.0;
  // Fractions below the size stay: with size 609, 608.9 is kept while 609 becomes 608. The size
  // must be at least 1 for the result to lie in the field.
  if (position >= static_cast<double>(size)) position = static_cast<double>(size) - 1.0;
  return position;
}

// The order of arguments matters, as only the target's edges are tested. For a target smaller than
// the agent any overlap puts an edge inside: an agent from 100 to 116 is hit across by a target
// starting at 115, but not at 116, where they merely touch.
bool SquaresHit(const SquareRect& agent, const SquareRect& target) {
  // Summed in 64 bits because PlaceSquare can return the largest int32, to which a width could not
  // be added.
  const std::int64_t aRight = std::int64_t{agent.Left} + agent.Width;
  const std::int64_t aBottom = std::int64_t{agent.Top} + agent.Height;
  const std::int64_t pRight = std::int64_t{target.Left} + target.Width;
  const std::int64_t pBottom = std::int64_t{target.Top} + target.Height;
  const bool across =
      StrictlyInside(target.Left, agent.Left, aRight) || StrictlyInside(pRight, agent.Left, aRight);
  const bool down =
      StrictlyInside(target.Top, agent.Top, aBottom) || StrictlyInside(pBottom, agent.Top, aBottom);
  return across && down;
}

bool UsesFourInputs(std::string_view topology) {
  std::string first;
  GetField(topology, kSep, first, 0, kQuote);
  return ReadWholeNumber(first) >= 4;
}

void AppendInputs(std::string& out, bool fourInputs, std::int32_t fieldWidth,
                  std::int32_t fieldHeight, double agentX, double agentY, double targetX,
                  double targetY) {
  const double ax = agentX / fieldWidth;
  const double ay = agentY / fieldHeight;
  const double tx = targetX / fieldWidth;
  const double ty = targetY / fieldHeight;
  if (fourInputs) {
    AppendFixed(out, ax);
    out += kSep;
    AppendFixed(out, ay);
    out += kSep;
    AppendFixed(out, tx);
    out += kSep;
    AppendFixed(out, ty);
  } else {
    // Maps the offset from -1..1 to 0..1, with 0.5 for no offset: agent at 0.75 and target at 0.25
    // give 0.25. For positions inside the field no minus sign arises that could be taken for the
    // separator.
    AppendFixed(out, (tx - ax) * 0.5 + 0.5);
    out += kSep;
    AppendFixed(out, (ty - ay) * 0.5 + 0.5);
  }
}

void AppendTarget(std::string& out, double agentX, double agentY, double targetX, double targetY) {
  // Matches the way Tick reads outputs: above 0.5 is a step towards larger coordinates, so 1 leads
  // to a target lying there.
  AppendFixed(out, targetX >= agentX ? 1.0 : 0.0);
  out += kSep;
  AppendFixed(out, targetY >= agentY ? 1.0 : 0.0);
}

std::string ComposeTarget(double agentX, double agentY, double targetX, double targetY) {
  std::string text;
  AppendTarget(text, agentX, agentY, targetX, targetY);
  return text;
}

std::string ChangeFileExt(std::string_view fileName, std::string_view ext) {
  const auto dot = fileName.find_last_of('.');
  const auto folder = fileName.find_last_of("\\:/");
  std::string result(fileName);
  // A dot in a folder's name is no extension: "runs.1/net" with ".txt" becomes "runs.1/net.txt",
  // while "net.old" becomes "net.txt".
  if (dot != std::string_view::npos && (folder == std::string_view::npos || dot > folder)) {
    result.resize(dot);
  }
  result += ext;
  return result;
}

void MoveTrainer::SeedPositions(std::uint32_t seed) { generator_.seed(seed); }

std::int32_t MoveTrainer::RandomBelow(std::int32_t n) {
  if (n == 0) return 0;
  // The top 31 bits of a 32-bit draw: a uniform value in [0, 2^31 - 1].
  const auto r = static_cast<std::int32_t>(generator_() >> 1);
  // As r is never negative, neither is the remainder, even for a negative n; 1000 with n = 609
  // gives 391.
  return r % n;
}

void MoveTrainer::NewPositions(std::int32_t fieldWidth, std::int32_t fieldHeight) {
  // The order of the four draws is part of what a seed means; changing it changes all positions
  // that follow.
  AgentX = RandomBelow(fieldWidth);
  AgentY = RandomBelow(fieldHeight);
  TargetX = RandomBelow(fieldWidth);
  TargetY = RandomBelow(fieldHeight);
}

void MoveTrainer::MoveTarget(std::int32_t x, std::int32_t y) {
  TargetX = x;
  TargetY = y;
}

std::string MoveTrainer::ComposeInputs(std::string_view topology, const PlayGeometry& geometry,
                                       double agentX, double agentY, double targetX,
                                       double targetY) const {
  std::string text;
  AppendInputs(text, UsesFourInputs(topology), geometry.FieldWidth, geometry.FieldHeight, agentX,
               agentY, targetX, targetY);
  return text;
}

SquareRect MoveTrainer::AgentSquare(const PlayGeometry& geometry) const {
  return {PlaceSquare(AgentX, geometry.AgentWidth), PlaceSquare(AgentY, geometry.AgentHeight),
          geometry.AgentWidth, geometry.AgentHeight};
}

SquareRect MoveTrainer::TargetSquare(const PlayGeometry& geometry) const {
  return {PlaceSquare(TargetX, geometry.TargetWidth), PlaceSquare(TargetY, geometry.TargetHeight),
          geometry.TargetWidth, geometry.TargetHeight};
}

TickOutcome MoveTrainer::Tick(std::string_view topology, const PlayGeometry& geometry) {
  input_.clear();
  AppendInputs(input_, UsesFourInputs(topology), geometry.FieldWidth, geometry.FieldHeight, AgentX,
               AgentY, TargetX, TargetY);
  MainNetwork.ComputeText(input_, output_);

  TickOutcome outcome;
  // The outcome reports the step as asked for, before clamping: from 606 an output of 0.9 gives a
  // step of 4, yet the agent stops at 608 in a field of 609.
  outcome.StepX = (ReadOutput(output_, 0, field_) - kNeutralOutput) * kStepGain;
  outcome.StepY = (ReadOutput(output_, 1, field_) - kNeutralOutput) * kStepGain;
  AgentX = ClampToField(AgentX + outcome.StepX, geometry.FieldWidth);
  AgentY = ClampToField(AgentY + outcome.StepY, geometry.FieldHeight);

  outcome.Hit = SquaresHit(AgentSquare(geometry), TargetSquare(geometry));
  // Drawn only after the hit is recorded, so the positions left behind on a hit are already those
  // of the next round.
  if (outcome.Hit) NewPositions(geometry.FieldWidth, geometry.FieldHeight);
  return outcome;
}

void MoveTrainer::LearnBatch(std::int32_t count, std::string_view topology,
                             const PlayGeometry& geometry, bool& start) {
  // The box cannot change during a batch, so its first number is read once.
  const bool fourInputs = UsesFourInputs(topology);
  for (std::int32_t i = 0; i < count; ++i) {
    NewPositions(geometry.FieldWidth, geometry.FieldHeight);
    input_.clear();
    AppendInputs(input_, fourInputs, geometry.FieldWidth, geometry.FieldHeight, AgentX, AgentY,
                 TargetX, TargetY);
    target_.clear();
    AppendTarget(target_, AgentX, AgentY, TargetX, TargetY);
    // Only the first example after a start passes 0. The flag is cleared after the call, so if
    // that example throws, the next batch still starts afresh.
    MainNetwork.LearnText(input_, target_, start ? 0 : 1);
    start = false;
  }
}
