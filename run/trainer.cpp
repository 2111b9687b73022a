#include "run/trainer.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "fields/field_codec.h"
#include "storage/network_file.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// splitmix64's finaliser: turns the run seed and a stream number into unrelated stream seeds.
std::uint64_t Mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::uint64_t StreamSeed(std::uint64_t runSeed, std::uint64_t stream) {
  return Mix(runSeed + stream * 0x9E3779B97F4A7C15ull);
}

enum Stream : std::uint64_t {
  kPositionStream = 1,
  kWeightStream = 2,
  kEvaluationStream = 3,
  kExampleStream = 4
};

// Work of one progress step, in weights times examples: a few milliseconds at any network size,
// and the same steps on every machine, so that what a step shows can be repeated.
constexpr std::int64_t kStepWork = std::int64_t{1} << 21;
constexpr std::int32_t kLargestStep = 1 << 20;

std::int32_t ExamplesPerStep(const TAVO_NETWORK& network) {
  std::int64_t work = 1;
  ForEachNeuron(network, [&](std::int32_t, const TAVO_NEURON& neuron) {
    work += neuron.InputCount + 1;
  });
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(kStepWork / work, 1, kLargestStep));
}

// A network of more weights than this leaves enough freed memory behind to be worth handing back.
constexpr std::int64_t kTrimWeights = std::int64_t{1} << 16;

void GiveBackMemory(std::int64_t weightsFreed) {
#if defined(__GLIBC__)
  if (weightsFreed > kTrimWeights) malloc_trim(0);
#else
  (void)weightsFreed;
#endif
}

std::int64_t WeightCount(const TAVO_NETWORK& network) {
  std::int64_t weights = 0;
  ForEachNeuron(network,
                [&](std::int32_t, const TAVO_NEURON& neuron) { weights += neuron.InputCount; });
  return weights;
}

}  // namespace

NetworkTooLargeError::NetworkTooLargeError(const NetworkSize& size)
    : std::length_error("network too large: " + FormatInteger(size.Weights) + " weights"),
      size_(size) {}

MoveTrainer::MoveTrainer() { SetRunSeed(0); }

void MoveTrainer::SetRunSeed(std::uint64_t seed) {
  runSeed_ = seed;
  positions_.Seed(StreamSeed(seed, kPositionStream));
  examples_.Seed(StreamSeed(seed, kExampleStream));
  weightState_ = StreamSeed(seed, kWeightStream);
}

template <class Draw>
void MoveTrainer::WithRunWeights(Draw draw) {
  // The engine's generator is shared by every network of the process; the run keeps its own
  // place in it, so nothing drawn elsewhere shifts the run's weights.
  // A draw that throws (a build or load refused) leaves the run's place where it was.
  SeedRandomWeights(weightState_);
  draw();
  weightState_ = RandomWeightState();
}

std::int32_t MoveTrainer::RandomBelow(std::int32_t n) { return positions_.Below(n); }

void MoveTrainer::NewPositions(std::int32_t fieldWidth, std::int32_t fieldHeight) {
  SetPositions(positions_.Place(fieldWidth, fieldHeight));
}

void MoveTrainer::NewExamplePositions(std::int32_t fieldWidth, std::int32_t fieldHeight) {
  SetPositions(examples_.Place(fieldWidth, fieldHeight));
}

void MoveTrainer::SetPositions(const Positions& at) {
  AgentX = at.AgentX;
  AgentY = at.AgentY;
  TargetX = at.TargetX;
  TargetY = at.TargetY;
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
  Positions at{AgentX, AgentY, TargetX, TargetY};
  const TickOutcome outcome =
      StepAgent(MainNetwork, UsesFourInputs(topology), geometry, at, scratch_);
  AgentX = at.AgentX;
  AgentY = at.AgentY;
  if (outcome.Hit) NewPositions(geometry.FieldWidth, geometry.FieldHeight);
  return outcome;
}

std::int32_t MoveTrainer::LearnBatch(std::int32_t count, std::string_view topology,
                                     const PlayGeometry& geometry, bool& start,
                                     const BatchProgress& progress) {
  // The box cannot change during a batch, so its first number is read once.
  const bool fourInputs = UsesFourInputs(topology);
  const std::int32_t step = ExamplesPerStep(MainNetwork);
  std::int32_t done = 0;
  WithRunWeights([&] {
    while (done < count) {
      const std::int32_t end = done + std::min(step, count - done);
      for (; done < end; ++done) {
        NewExamplePositions(geometry.FieldWidth, geometry.FieldHeight);
        LearnExample(fourInputs, geometry, start ? 0 : 1);
        start = false;
      }
      if (progress && !progress(done, count)) break;
    }
  });
  return done;
}

void MoveTrainer::LearnExample(bool fourInputs, const PlayGeometry& geometry,
                               std::int32_t Continue) {
  // The values the example's texts would give, fed straight to the network: the same bits as
  // LearnText on ComposeInputs and ComposeTarget, without writing and reading six-decimal texts.
  double inputs[4];
  const std::int32_t count = EncodeInputs(inputs, fourInputs, geometry.FieldWidth,
                                          geometry.FieldHeight, AgentX, AgentY, TargetX, TargetY);
  if (ReadAsTheTextWould(inputs, count)) {
    const double targets[2] = {TargetX >= AgentX ? 1.0 : 0.0, TargetY >= AgentY ? 1.0 : 0.0};
    MainNetwork.LearnValues(inputs, count, targets, 2, Continue);
    return;
  }
  input_.clear();
  AppendInputs(input_, fourInputs, geometry.FieldWidth, geometry.FieldHeight, AgentX, AgentY,
               TargetX, TargetY);
  target_.clear();
  AppendTarget(target_, AgentX, AgentY, TargetX, TargetY);
  MainNetwork.LearnText(input_, target_, Continue);
}

void MoveTrainer::ReplaceNetwork(TAVO_NETWORK& fresh) {
  MainNetwork.Swap(fresh);
  const std::int64_t freed = WeightCount(fresh);
  fresh.Clear();
  GiveBackMemory(freed);
}

void MoveTrainer::Build(std::string_view topology) {
  const NetworkSize size = MeasureTopology(topology);
  if (size.Bytes > kMaxNetworkBytes) throw NetworkTooLargeError(size);
  TAVO_NETWORK fresh;
  try {
    WithRunWeights([&] { fresh.Build(topology); });
  } catch (const std::length_error&) {
    throw NetworkTooLargeError(size);
  }
  ReplaceNetwork(fresh);
}

void MoveTrainer::Save(const std::string& fileName) const {
  SaveToIni(MainNetwork, fileName, std::string(kNetworkFileName), "");
}

std::string MoveTrainer::Load(const std::string& fileName) {
  TAVO_NETWORK fresh;
  std::string name;
  std::string type;
  std::string topology;
  try {
    WithRunWeights([&] { LoadFromIni(fresh, fileName, name, type, topology); });
  } catch (const std::length_error&) {
    throw NetworkTooLargeError(MeasureTopology(topology));
  }
  ReplaceNetwork(fresh);
  NetName = std::move(name);
  NetType = std::move(type);
  return topology;
}

SteeringScore MoveTrainer::Evaluate(std::string_view topology, const PlayGeometry& geometry,
                                    const ScoreOptions& options) {
  return EvaluateSteering(MainNetwork, UsesFourInputs(topology), geometry, options,
                          StreamSeed(evaluationSeed_, kEvaluationStream));
}

std::uint64_t SeedFromClock() {
  const auto ticks = std::chrono::system_clock::now().time_since_epoch().count();
  return Mix(static_cast<std::uint64_t>(ticks));
}
