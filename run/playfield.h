// The playfield's rules without a window: sizes, the placing of a square, the clamp, the hit
// test, the encodings of positions into network inputs and learning targets, and one step of the
// agent as the network steers it.
#pragma once

#include <concepts>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/network.h"

// Sizes in pixels that the playfield logic reads from the window at every use.
struct PlayGeometry {
  std::int32_t FieldWidth = 609;
  std::int32_t FieldHeight = 609;
  std::int32_t AgentWidth = 16;
  std::int32_t AgentHeight = 16;
  std::int32_t TargetWidth = 8;
  std::int32_t TargetHeight = 8;
};

// The window's sizes: a 609 x 609 playfield, a 16-pixel agent and an 8-pixel target.
inline constexpr PlayGeometry kWindowGeometry{};

// Calls `visit` with each field of `g` (a PlayGeometry, const or not) in order, so that a format
// that carries the sizes whole lists them here only.
template <class Geometry, class Visit>
requires std::same_as<std::remove_const_t<Geometry>, PlayGeometry>
void VisitFields(Geometry& g, Visit&& visit) {
  visit(g.FieldWidth);
  visit(g.FieldHeight);
  visit(g.AgentWidth);
  visit(g.AgentHeight);
  visit(g.TargetWidth);
  visit(g.TargetHeight);
}

// A square's integer rectangle in playfield pixels; Right = Left + Width, Bottom = Top + Height.
struct SquareRect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
};

// What one play tick did: the two steps in pixels and whether the agent reached the target.
struct TickOutcome {
  double StepX = 0.0;
  double StepY = 0.0;
  bool Hit = false;
};

// Left (or Top) of a square of `size` pixels centred at `centre`: centre - size / 2 (integer
// half), truncated toward zero. Not a number gives 0; values beyond int32 saturate.
std::int32_t PlaceSquare(double centre, std::int32_t size);

// Keeps a position inside [0, size): not >= 0 (negative or not a number) gives 0, then a value
// >= size gives size - 1.
double ClampToField(double position, std::int32_t size);

// True when the target's left or right edge lies strictly inside the agent's horizontal span and
// its top or bottom edge strictly inside the agent's vertical span.
bool SquaresHit(const SquareRect& agent, const SquareRect& target);

// True when the first field of `topology` reads as a whole number of 4 or more, so the network
// is fed four coordinates instead of two differences.
bool UsesFourInputs(std::string_view topology);

// Writes the network's input values for these positions into `values` (room for four) and
// returns how many: four (positions divided by the playfield's size) or two (the target's offset
// mapped into 0 to 1). These are the numbers before their texts round them to six decimals.
std::int32_t EncodeInputs(double* values, bool fourInputs, std::int32_t fieldWidth,
                          std::int32_t fieldHeight, double agentX, double agentY, double targetX,
                          double targetY);

// Rounds `count` input values as their six-decimal texts would (FixedTextValue) and returns true;
// returns false, leaving the rest to the text route, when a value is negative or not a number.
bool ReadAsTheTextWould(double* values, std::int32_t count);

// Appends the network's input vector text for these positions to `out`: four fields (positions
// divided by the playfield's size) or two (the target's offset mapped into 0 to 1), FormatFixed.
void AppendInputs(std::string& out, bool fourInputs, std::int32_t fieldWidth,
                  std::int32_t fieldHeight, double agentX, double agentY, double targetX,
                  double targetY);

// The learning target text: 1 on an axis where the target lies at or beyond the agent, else 0,
// as "1.000000-0.000000".
std::string ComposeTarget(double agentX, double agentY, double targetX, double targetY);

// Appending form of ComposeTarget, for loops that reuse one text.
void AppendTarget(std::string& out, double agentX, double agentY, double targetX, double targetY);

// Gives `fileName` the extension `ext` (with its dot): the part from the last '.' on is replaced
// when that '.' comes after the last '\', ':' and '/', otherwise `ext` is appended.
std::string ChangeFileExt(std::string_view fileName, std::string_view ext);

// The four positions of a play, in playfield pixels: centres of agent and target.
struct Positions {
  double AgentX = 0.0;
  double AgentY = 0.0;
  double TargetX = 0.0;
  double TargetY = 0.0;
  bool operator==(const Positions&) const = default;
};

// Calls `visit` with each field of `at` (Positions, const or not) in order.
template <class At, class Visit>
requires std::same_as<std::remove_const_t<At>, Positions>
void VisitFields(At& at, Visit&& visit) {
  visit(at.AgentX);
  visit(at.AgentY);
  visit(at.TargetX);
  visit(at.TargetY);
}

// The position generator: 31-bit draws reduced below a bound, as the window places its squares.
class PositionGenerator {
 public:
  // Restarts the draws from `seed`.
  void Seed(std::uint64_t seed);
  // A draw reduced to [0, |n|), or 0 without drawing when n is 0; never negative.
  std::int32_t Below(std::int32_t n);
  // Draws agent X, agent Y, target X and target Y, in this order, each in [0, size).
  Positions Place(std::int32_t fieldWidth, std::int32_t fieldHeight);

  // Draws made since the last Seed: with the seed, the generator's whole place.
  std::uint64_t Draws() const { return draws_; }
  // Puts the generator where it stood after `draws` draws from `seed`. The engine gets there at
  // the next draw, from where it stands when that is on the way (a few milliseconds a million
  // draws), so a run restored often but drawn from rarely pays only for the draws it uses.
  void Restore(std::uint64_t seed, std::uint64_t draws);

 private:
  std::mt19937 engine_;
  std::uint64_t seed_ = 0;
  std::uint64_t draws_ = 0;
  // Draws the engine has made since it was seeded; behind draws_ after a Restore.
  std::uint64_t engineDraws_ = 0;
  bool seeded_ = false;
};

// Working texts of StepAgent, kept between calls so that a loop of steps allocates nothing.
struct StepScratch {
  std::string input;
  std::string output;
  std::string field;
};

// The network's two outputs for positions `at`, as the play tick reads them from its output
// text (a missing output reads 0; the values come without composing the texts where that gives
// the same bits), and the steps in pixels they ask for.
struct NetworkAnswer {
  double OutputX = 0.0;
  double OutputY = 0.0;
  double StepX = 0.0;
  double StepY = 0.0;
};
NetworkAnswer AskNetwork(TAVO_NETWORK& network, bool fourInputs, const PlayGeometry& geometry,
                         const Positions& at, StepScratch& scratch);

// Keeps Net and Output of every neuron of `network` and puts them back when it goes, so that
// asking the network for steps (to score it, or to draw where it would steer) leaves the last
// pass, which the window shows, as it was.
class PassSnapshot {
 public:
  explicit PassSnapshot(TAVO_NETWORK& network);
  PassSnapshot(const PassSnapshot&) = delete;
  PassSnapshot& operator=(const PassSnapshot&) = delete;
  ~PassSnapshot();

 private:
  TAVO_NETWORK& network_;
  std::vector<double> kept_;
};

// SquaresHit for the squares placed at `at` with the sizes of `geometry`.
bool SquaresHitAt(const Positions& at, const PlayGeometry& geometry);

// One play tick's move: asks `network` for a step from `at`, moves the agent by it within the
// playfield and tells whether its square now overlaps the target's. Drawing new positions after
// a hit is the caller's. The network's last pass (Net and Output) changes; its weights do not.
TickOutcome StepAgent(TAVO_NETWORK& network, bool fourInputs, const PlayGeometry& geometry,
                      Positions& at, StepScratch& scratch);
