// The movement trainer without a window: the run's one network, the positions of agent and
// target, the run seed that every random draw of the run comes from, the play tick, the learning
// batch with its progress, the steering score on a fixed evaluation set, and building, saving
// and loading. The window and tavomove-train both drive it and only show what it does.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/learning_trace.h"
#include "engine/network.h"
#include "run/demonstrations.h"
#include "run/playfield.h"
#include "run/steering_score.h"
#include "storage/durable_file.h"
#include "storage/ini_file.h"
#include "storage/run_file.h"

// Largest network the trainer builds or loads, in weights: the engine's byte limit at two
// doubles per weight.
inline constexpr std::int64_t kMaxNetworkWeights =
    kMaxNetworkBytes / static_cast<std::int64_t>(2 * sizeof(double));

// Raised when a topology would need more memory than the trainer allows; nothing was changed.
class NetworkTooLargeError : public std::length_error {
 public:
  // Makes the error for a network of this size.
  explicit NetworkTooLargeError(const NetworkSize& size);
  // The weights the network would have had, and the most the trainer builds.
  std::int64_t Weights() const { return size_.Weights; }
  std::int64_t Limit() const { return kMaxNetworkWeights; }
  // The bytes of neurons and weights it would have taken; over kMaxNetworkBytes also when the
  // weights are within Limit but the neurons are very many.
  std::int64_t Bytes() const { return size_.Bytes; }

 private:
  NetworkSize size_;
};

// Bytes in whole mebibytes, rounded up.
inline std::int64_t MebiBytes(std::int64_t bytes) {
  return bytes / (std::int64_t{1} << 20) + (bytes % (std::int64_t{1} << 20) != 0 ? 1 : 0);
}

// Called during a batch with the examples learned so far and the batch's count; returning false
// stops the batch after the examples already learned.
using BatchProgress = std::function<bool(std::int32_t done, std::int32_t count)>;

// Everything a run needs to go on exactly from one point: the network's weights, bias weights,
// momentum terms and outputs, its learned count, the positions of agent and target, the place
// in every random stream, and the learning rule. The topology is the run's, kept beside it.
struct RunState {
  // For every neuron after the input layer in order: its weights, its bias weight, their
  // momentum terms and the bias weight's; then the Output of every neuron, the inputs' included.
  std::vector<double> Values;
  double LearnedCount = 0.0;
  Positions At;
  std::uint64_t PlayDraws = 0;
  std::uint64_t ExampleDraws = 0;
  std::uint64_t WeightState = 0;
  LearningRule Rule;
};

// Calls `visit` with each field of `s` (a RunState, const or not) in order, the positions'
// fields one by one, so that a format that carries a run's state lists its fields here only.
template <class State, class Visit>
requires std::same_as<std::remove_const_t<State>, RunState>
void VisitFields(State& s, Visit&& visit) {
  visit(s.Values);
  visit(s.LearnedCount);
  VisitFields(s.At, visit);
  visit(s.PlayDraws);
  visit(s.ExampleDraws);
  visit(s.WeightState);
  visit(s.Rule.Rate);
  visit(s.Rule.Momentum);
}

// Makes `network` a network of `topology` holding `values` (as NetworkValues gives them), its
// learned count `learned`; false, with `network` left empty, when they do not fit. Draws nothing
// from any stream of a run.
bool NetworkOf(std::string_view topology, const std::vector<double>& values, double learned,
               TAVO_NETWORK& network);

// The Values of `network` as RunState keeps them.
std::vector<double> NetworkValues(const TAVO_NETWORK& network);
// Puts `values` (as NetworkValues gives them) into `network`; returns false, changing nothing,
// when their number does not fit the network's shape.
bool PutNetworkValues(TAVO_NETWORK& network, const std::vector<double>& values);

// The inputs (four or two, as `fourInputs`, rounded as their texts would read) and the two
// targets of the example of agent and target at `at`, as LearnExampleAt learns it; returns the
// inputs' count.
std::int32_t ExampleValues(const Positions& at, bool fourInputs, const PlayGeometry& geometry,
                           double* inputs, double* targets);

// The evaluation set that every network is scored on unless another is chosen: fixed, so that the
// scores of any two networks compare and a stored network scores the same every time.
inline constexpr std::uint64_t kEvaluationSeed = 609;

// Looks at a network read from `ini` before a load takes it (see MoveTrainer::Load).
using LoadCheck = std::function<void(const TAVO_NETWORK& network, IniFile& ini)>;

// The run: its network, its positions and its seed.
class MoveTrainer {
 public:
  // The one network that every command works on; empty until the first build.
  TAVO_NETWORK MainNetwork;
  // Name and Type read from the network file last loaded; empty at start.
  std::string NetName;
  std::string NetType;
  // Folder of the program file, where the file dialogs open; empty until the window fills it.
  std::string AppDir;
  // Centres of agent and target in playfield pixels, X to the right and Y downward: AgentX,
  // AgentY, TargetX and TargetY.
  Positions At;

  // Starts the run with seed 0.
  MoveTrainer();

  // Restarts every random stream of the run from `seed`: the positions of play, those of the
  // learning examples, and the weights of every build and every fresh start. The same seed and
  // the same commands then give the same run, bit for bit.
  void SetRunSeed(std::uint64_t seed);
  std::uint64_t RunSeed() const { return runSeed_; }
  // Chooses the evaluation set that Evaluate scores on: its episodes and examples come from
  // `seed` alone, never from the run seed. kEvaluationSeed until chosen.
  void SetEvaluationSeed(std::uint64_t seed) { evaluationSeed_ = seed; }
  std::uint64_t EvaluationSeed() const { return evaluationSeed_; }

  // Returns a draw of the position generator reduced to [0, |n|), or 0 without drawing when n
  // is 0; never negative.
  std::int32_t RandomBelow(std::int32_t n);
  // Draws the four positions anew, in this order, each in [0, size).
  void NewPositions(std::int32_t fieldWidth, std::int32_t fieldHeight);
  // Draws the next learning example's positions into At, as
  // NewPositions does, but from the examples' own stream: play between batches never shifts the
  // examples a batch learns.
  void NewExamplePositions(std::int32_t fieldWidth, std::int32_t fieldHeight);
  // Moves the target to a mouse press at (x, y); the agent stays.
  void MoveTarget(std::int32_t x, std::int32_t y);
  // The positions of the example that the next batch learns first, without drawing them.
  Positions NextExample(const PlayGeometry& geometry) const;
  // The examples' stream as it stands: the next example's positions and the order of the next
  // demonstrations come from it.
  const PositionGenerator& ExampleStream() const { return examples_; }

  // Learns one example with agent and target at `at` (drawn from no stream) as a batch learns
  // its examples, with the run's rule, and returns every value of the step. Play's positions stay.
  LearningTrace LearnExampleAt(const Positions& at, std::string_view topology,
                               const PlayGeometry& geometry);
  // Learns `demonstrations` `passes` times, each pass in an order drawn from the examples'
  // stream (DemonstrationOrder), each an example of play's inputs with the demonstration's
  // targets, with the run's rule. Returns the examples learned.
  std::int64_t LearnDemonstrations(const std::vector<Demonstration>& demonstrations,
                                   std::int32_t passes, std::string_view topology,
                                   const PlayGeometry& geometry);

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
  // The same tick steered by `network` instead of MainNetwork (a network shown from the past).
  TickOutcome Tick(std::string_view topology, const PlayGeometry& geometry, TAVO_NETWORK& network);

  // The learning rate and momentum that the next batch learns with (checked by RuleInRange
  // where a user sets them; a batch takes them as they are when it starts).
  LearningRule Rule;

  // The run as it stands now, for a history to keep.
  RunState Capture() const;
  // Draws of the play's positions so far (Capture's PlayDraws, without copying the network).
  std::uint64_t PlayDraws() const { return positions_.Draws(); }
  // Makes `state` the run's: network values, learned count, stream places and rule. Returns
  // false, changing nothing, when its values do not fit MainNetwork's shape.
  bool Restore(const RunState& state);

  // Learns up to `count` examples at fresh random positions, exactly as the "Učení" button does
  // (none for a count of 0 or below), and returns how many it learned. `start` tells whether the
  // next example starts the network afresh with the run's next weights; it is cleared after each
  // example learned, also when a later one throws. `progress`, when given, hears of the work in
  // steps of a few milliseconds each and may stop it.
  std::int32_t LearnBatch(std::int32_t count, std::string_view topology,
                          const PlayGeometry& geometry, bool& start,
                          const BatchProgress& progress = {});

  // Rebuilds MainNetwork from `topology` with the run's next weights. A topology over
  // kMaxNetworkWeights throws NetworkTooLargeError and changes nothing; so does a failed
  // allocation. Memory of a large network replaced is given back to the system.
  void Build(std::string_view topology);
  // Saves MainNetwork to `fileName` with the program's name and an empty type, and the run as it
  // stands in section "TavoMove run" (kRunSection); throws IniWriteError ("Unable to write to
  // <fileName>") and leaves the file as it was on failure.
  void Save(const std::string& fileName) const;
  // Saves `network` with the run `state` of the run of `seed` instead (a network shown from the
  // run's history).
  void Save(const std::string& fileName, const TAVO_NETWORK& network, const RunState& state,
            std::uint64_t seed) const;
  // The content of a new file that holds only what Save writes, for a caller that writes
  // several files together and wants one run to give the same bytes whatever a file held
  // before (Save keeps the rest of the file, as the window's save does).
  std::string FileText() const;
  std::string FileText(const TAVO_NETWORK& network, const RunState& state,
                       std::uint64_t seed) const;
  // The content of FileText appended to `file` a piece at a time, so that a large network is
  // never held as text in memory. Throws FileWriteError on a failed write.
  void AppendFile(PendingFile& file) const;
  void AppendFile(PendingFile& file, const TAVO_NETWORK& network, const RunState& state,
                  std::uint64_t seed) const;
  // Starts MainNetwork afresh as the first example of a batch with "Start" checked does: new
  // weights from the run's weight stream and no examples learned, with the same bits as that
  // example's fresh start, so that the network can be seen (and scored) before it learns. The
  // next LearnBatch with `start` then learns its first example on from these weights, and
  // clears `start` as ever once that example is learned.
  void StartAfresh();
  // Replaces MainNetwork by the network of `fileName`, sets NetName and NetType, and returns the
  // stored topology text. A missing or unreadable file gives an empty network. A stored topology
  // over the limit throws NetworkTooLargeError and changes nothing. A file with a whole run
  // section continues that run (its seed, stream places, learned count and rule); one without
  // learns on with the default rule; a damaged one is ignored as a whole. `run`, when given,
  // tells which of the three it was.
  // `check`, when given, sees the network read and its file before anything changes; whatever
  // it throws refuses the file, leaving the trainer as it was.
  std::string Load(const std::string& fileName, SavedRun* run = nullptr,
                   const LoadCheck& check = {});
  // Load from the content of a network file instead of a file.
  std::string LoadText(std::string_view text, SavedRun* run = nullptr, const LoadCheck& check = {});

  // How well MainNetwork steers now, on the evaluation set (see SetEvaluationSeed): the same
  // figures for the same network every time, and neither the positions nor the network change.
  SteeringScore Evaluate(std::string_view topology, const PlayGeometry& geometry,
                         const ScoreOptions& options = {});

 private:
  void ReplaceNetwork(TAVO_NETWORK& fresh);
  StoredRun StoredNow() const;
  std::string Load(IniFile& ini, SavedRun* run, const LoadCheck& check);
  void LearnExample(bool fourInputs, const PlayGeometry& geometry, std::int32_t Continue,
                    const LearningRule& rule);

  std::uint64_t runSeed_ = 0;
  // Every build, load and fresh start draws from it; a refused build leaves it where it was.
  WeightStream weights_;
  // StartAfresh made the fresh start that the next batch's first example would make.
  bool startedAfresh_ = false;
  std::uint64_t evaluationSeed_ = kEvaluationSeed;
  PositionGenerator positions_;
  PositionGenerator examples_;
  StepScratch scratch_;
  // Texts reused by every example, so the loop allocates nothing once warmed up.
  std::string input_;
  std::string target_;
};

// A 64-bit seed from the clock, for a run that the user did not give a seed.
std::uint64_t SeedFromClock();
