/*
 * Plays one tick without a window: StepAgent has AskNetwork encode the positions, run the network
 * and turn its two outputs into pixel steps, then clamps the agent and tests for a hit. The inputs
 * reach the network as numbers, or as composed text when a value is negative or not a number.
 * PositionGenerator supplies repeatable positions from a seed and a draw count. PassSnapshot lets
 * a caller ask the network and still get its previous Net and Output values back.
 */
#include "run/playfield.h"

#include <cmath>
#include <limits>

#include "fields/field_codec.h"
#include "fields/number_text.h"

namespace {

constexpr char kSep = '-';
constexpr char kQuote = '"';
// The output that means "stay" and the pixels per unit of output away from it.
constexpr double kNeutralOutput = 0.5;
// An output of 0.7 asks for (0.7 - 0.5) * 10 = 2 pixels, an output of 0 for -5.
constexpr double kStepGain = 10.0;

// True when `edge` lies strictly between `from` and `to`.
bool StrictlyInside(std::int64_t edge, std::int64_t from, std::int64_t to) {
  return from < edge && edge < to;
}

double ReadOutput(const std::string& output, int index, std::string& field) {
  GetField(output, kSep, field, index, kQuote);
  return ReadDecimalNumber(field);
}

}  // namespace

std::int32_t PlaceSquare(double centre, std::int32_t size) {
  // With size 16, a centre of 3.5 gives 3.5 - 8 = -4.5 and so a corner of -4, where rounding down
  // would give -5.
  const double corner = std::trunc(centre - static_cast<double>(size / 2));
  if (std::isnan(corner)) return 0;
  // The limits are tested before the cast because converting a double outside int32 is undefined
  // behaviour.
  if (corner <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  if (corner >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(corner);
}

double ClampToField(double position, std::int32_t size) {
  // The negated test also catches a value that is not a number, for which every ordered comparison
  // is false.
  if (!(position >= 0.0)) position = 0.0;
  // On a field of 609, a position of 609.4 becomes 608, while 608.7 is already inside and stays.
  if (position >= static_cast<double>(size)) position = static_cast<double>(size) - 1.0;
  return position;
}

bool SquaresHit(const SquareRect& agent, const SquareRect& target) {
  // The sums are made in 64 bits because PlaceSquare can saturate at the int32 maximum, where
  // adding a width would overflow.
  const std::int64_t aRight = std::int64_t{agent.Left} + agent.Width;
  const std::int64_t aBottom = std::int64_t{agent.Top} + agent.Height;
  const std::int64_t pRight = std::int64_t{target.Left} + target.Width;
  const std::int64_t pBottom = std::int64_t{target.Top} + target.Height;
  // Touching is not enough: for an agent spanning 0 to 16, a target 8 wide with its left edge at
  // 16 misses, and at 15 it counts.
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
  double values[4];
  const std::int32_t count =
      EncodeInputs(values, fourInputs, fieldWidth, fieldHeight, agentX, agentY, targetX, targetY);
  for (std::int32_t i = 0; i < count; ++i) {
    if (i > 0) out += kSep;
    AppendFixed(out, values[i]);
  }
}

void AppendTarget(std::string& out, double agentX, double agentY, double targetX, double targetY) {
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
  // A dot in a folder name is no extension: "a.b/net" with ".csv" becomes "a.b/net.csv", while
  // "net.txt" becomes "net.csv".
  if (dot != std::string_view::npos && (folder == std::string_view::npos || dot > folder)) {
    result.resize(dot);
  }
  result += ext;
  return result;
}

void PositionGenerator::Seed(std::uint64_t seed) {
  // seed_seq works on 32-bit words, so the seed is passed as two halves to let its upper bits
  // count too.
  std::seed_seq words{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32)};
  engine_.seed(words);
  seed_ = seed;
  draws_ = 0;
  engineDraws_ = 0;
  seeded_ = true;
}

void PositionGenerator::Restore(std::uint64_t seed, std::uint64_t draws) {
  // The engine only runs forward, so another seed or an earlier place means reseeding. With the
  // engine at 100 draws, restoring to 250 leaves it there and the next Below discards 150;
  // restoring to 40 reseeds and later discards 40.
  if (!seeded_ || seed != seed_ || draws < engineDraws_) Seed(seed);
  draws_ = draws;
}

std::int32_t PositionGenerator::Below(std::int32_t n) {
  // Returning before the counters move keeps draws_ equal to the engine calls a replay has to
  // skip.
  if (n == 0) return 0;
  if (engineDraws_ != draws_) {
    engine_.discard(draws_ - engineDraws_);
    engineDraws_ = draws_;
  }
  ++draws_;
  ++engineDraws_;
  // The top 31 bits of a 32-bit draw: a uniform value in [0, 2^31 - 1].
  const auto r = static_cast<std::int32_t>(engine_() >> 1);
  // The remainder takes the sign of r, which is not negative, so a negative n still gives a result
  // of 0 or more.
  return r % n;
}

Positions PositionGenerator::Place(std::int32_t fieldWidth, std::int32_t fieldHeight) {
  Positions at;
  // Separate statements fix the order of the draws; swapping them would change the positions a
  // seed gives.
  at.AgentX = Below(fieldWidth);
  at.AgentY = Below(fieldHeight);
  at.TargetX = Below(fieldWidth);
  at.TargetY = Below(fieldHeight);
  return at;
}

std::int32_t EncodeInputs(double* values, bool fourInputs, std::int32_t fieldWidth,
                          std::int32_t fieldHeight, double agentX, double agentY, double targetX,
                          double targetY) {
  const double ax = agentX / fieldWidth;
  const double ay = agentY / fieldHeight;
  const double tx = targetX / fieldWidth;
  const double ty = targetY / fieldHeight;
  if (fourInputs) {
    values[0] = ax;
    values[1] = ay;
    values[2] = tx;
    values[3] = ty;
    return 4;
  }
  // On a field 600 wide, agent 450 and target 150 give (0.25 - 0.75) * 0.5 + 0.5 = 0.25; equal
  // positions give 0.5.
  values[0] = (tx - ax) * 0.5 + 0.5;
  values[1] = (ty - ay) * 0.5 + 0.5;
  return 2;
}

bool ReadAsTheTextWould(double* values, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) {
    // A negative number's '-' would split its field in the text: only the text says what then.
    if (!(values[i] >= 0.0)) return false;
    // Values before a refused one have already been rounded in place, so after false the array
    // must not be used as the exact inputs.
    values[i] = FixedTextValue(values[i]);
  }
  return true;
}

NetworkAnswer AskNetwork(TAVO_NETWORK& network, bool fourInputs, const PlayGeometry& geometry,
                         const Positions& at, StepScratch& scratch) {
  double inputs[4];
  const std::int32_t count =
      EncodeInputs(inputs, fourInputs, geometry.FieldWidth, geometry.FieldHeight, at.AgentX,
                   at.AgentY, at.TargetX, at.TargetY);
  NetworkAnswer answer;
  if (ReadAsTheTextWould(inputs, count)) {
    network.ComputeValues(inputs, count);
    if (network.LayerCount > 0) {
      const TAVO_LAYER& last = network.Layers[network.LayerCount - 1];
      // A network without this neuron leaves the answer's default of 0, which still makes a step
      // of -5 pixels below.
      if (last.NeuronCount > 0) answer.OutputX = RealTextValue(last.Neurons[0].Output);
      if (last.NeuronCount > 1) answer.OutputY = RealTextValue(last.Neurons[1].Output);
    }
  } else {
    // AppendInputs only appends, so the last call's text must go first. It starts again from the
    // positions, not from the partly rounded inputs.
    scratch.input.clear();
    AppendInputs(scratch.input, fourInputs, geometry.FieldWidth, geometry.FieldHeight, at.AgentX,
                 at.AgentY, at.TargetX, at.TargetY);
    network.ComputeText(scratch.input, scratch.output);
    answer.OutputX = ReadOutput(scratch.output, 0, scratch.field);
    answer.OutputY = ReadOutput(scratch.output, 1, scratch.field);
  }
  answer.StepX = (answer.OutputX - kNeutralOutput) * kStepGain;
  answer.StepY = (answer.OutputY - kNeutralOutput) * kStepGain;
  return answer;
}

// Values are kept in pairs, Net then Output, in the order ForEachNeuron visits. The destructor
// reads them back by that order alone, so the network must outlive this object and keep its
// neurons unchanged in number and order.
PassSnapshot::PassSnapshot(TAVO_NETWORK& network) : network_(network) {
  ForEachNeuron(network, [&](std::int32_t, const TAVO_NEURON& neuron) {
    kept_.push_back(neuron.Net);
    kept_.push_back(neuron.Output);
  });
}

PassSnapshot::~PassSnapshot() {
  std::size_t i = 0;
  ForEachNeuron(network_, [&](std::int32_t, TAVO_NEURON& neuron) {
    neuron.Net = kept_[i++];
    neuron.Output = kept_[i++];
  });
}

bool SquaresHitAt(const Positions& at, const PlayGeometry& geometry) {
  const SquareRect agent{PlaceSquare(at.AgentX, geometry.AgentWidth),
                         PlaceSquare(at.AgentY, geometry.AgentHeight), geometry.AgentWidth,
                         geometry.AgentHeight};
  const SquareRect target{PlaceSquare(at.TargetX, geometry.TargetWidth),
                          PlaceSquare(at.TargetY, geometry.TargetHeight), geometry.TargetWidth,
                          geometry.TargetHeight};
  return SquaresHit(agent, target);
}

TickOutcome StepAgent(TAVO_NETWORK& network, bool fourInputs, const PlayGeometry& geometry,
                      Positions& at, StepScratch& scratch) {
  const NetworkAnswer answer = AskNetwork(network, fourInputs, geometry, at, scratch);
  TickOutcome outcome;
  outcome.StepX = answer.StepX;
  outcome.StepY = answer.StepY;
  // The outcome keeps the step the network asked for, even where the clamp shortens the actual
  // move.
  at.AgentX = ClampToField(at.AgentX + outcome.StepX, geometry.FieldWidth);
  at.AgentY = ClampToField(at.AgentY + outcome.StepY, geometry.FieldHeight);

  // The test uses the moved and clamped position, so a hit is reported in the same tick that
  // reaches the target.
  outcome.Hit = SquaresHitAt(at, geometry);
  return outcome;
}
