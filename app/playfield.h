// The movement trainer without a window: the network of the run, the positions of agent and
// target, their random placing, the encodings fed to the network, one play tick and one learning
// batch. The window mirrors the results onto its widgets; tests, benchmarks and tools use it as
// it is, without a display.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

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

// The unit's state and operations: one network, the names of the file it came from, the
// program's folder and the four positions, with a position generator of its own.
class MoveTrainer {
 public:
  // The one network that every command works on; empty until the first build.
  TAVO_NETWORK MainNetwork;
  // Name and Type read from the network file last loaded; empty at start.
  std::string NetName;
  std::string NetType;
  // Folder of the program file, where the file dialogs open; empty until the window fills it.
  std::string AppDir;
  // Centres of agent and target in playfield pixels, X to the right and Y downward.
  double AgentX = 0.0;
  double AgentY = 0.0;
  double TargetX = 0.0;
  double TargetY = 0.0;

  // Restarts the position generator; the window seeds it once with the time in whole seconds.
  void SeedPositions(std::uint32_t seed);
  // Returns a draw of the position generator reduced to [0, |n|), or 0 without drawing when n
  // is 0; never negative.
  std::int32_t RandomBelow(std::int32_t n);

  // Draws AgentX, AgentY, TargetX and TargetY anew, in this order, each in [0, size).
  void NewPositions(std::int32_t fieldWidth, std::int32_t fieldHeight);
  // Moves the target to a mouse press at (x, y); the agent stays.
  void MoveTarget(std::int32_t x, std::int32_t y);

  // The input vector text for these positions, choosing four or two fields by the first number
  // of `topology` (the topology box's current text).
  std::string ComposeInputs(std::string_view topology, const PlayGeometry& geometry, double agentX,
                            double agentY, double targetX, double targetY) const;

  // The agent's and the target's squares as placed on the playfield for the present positions.
  SquareRect AgentSquare(const PlayGeometry& geometry) const;
  SquareRect TargetSquare(const PlayGeometry& geometry) const;

  // One play tick: asks the network for a step, moves the agent by it within the playfield and,
  // when the agent's square then overlaps the target's, draws new positions.
  TickOutcome Tick(std::string_view topology, const PlayGeometry& geometry);

  // Learns `count` examples at fresh random positions, exactly as the "Učení" button does (none
  // for a count of 0 or below). `start` tells whether the next example starts the network
  // afresh; it is cleared after each example learned, also when a later one throws.
  void LearnBatch(std::int32_t count, std::string_view topology, const PlayGeometry& geometry,
                  bool& start);

 private:
  std::mt19937 generator_;
  // Texts reused by every tick and example, so the loop allocates nothing once warmed up.
  std::string input_;
  std::string output_;
  std::string target_;
  std::string field_;
};
