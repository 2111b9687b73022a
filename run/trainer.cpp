#include "run/trainer.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <iterator>
#include <optional>
#include <utility>

#include "fields/field_codec.h"
#include "fields/number_chars.h"
#include "fields/number_text.h"
#include "storage/ini_file.h"
#include "storage/network_file.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// splitmix64's finaliser turns the run seed and a stream number into unrelated stream seeds.
std::uint64_t StreamSeed(std::uint64_t runSeed, std::uint64_t stream) {
  return MixBits(runSeed + stream * kSplitMixStep);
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
[[maybe_unused]] constexpr std::int64_t kTrimWeights = std::int64_t{1} << 16;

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

// The run as a file stores it.
struct StoredRun {
  std::uint64_t Seed = 0;
  RunState State;  // stream places, learned count and rule; no network values
};

constexpr std::string_view kSeedKey = "Seed";
constexpr std::string_view kLearnedKey = "Learned";
constexpr std::string_view kPlayDrawsKey = "PlayDraws";
constexpr std::string_view kExampleDrawsKey = "ExampleDraws";
constexpr std::string_view kWeightStateKey = "WeightState";
constexpr std::string_view kRateKey = "Rate";
constexpr std::string_view kMomentumKey = "Momentum";

// The shortest text that reads back as the same double, never in the user's locale.
std::string ExactText(double value) {
  char buffer[32];
  const auto result = ToChars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// Sets `key` to "Neuron<layer>-<neuron>".
void NeuronKey(std::string& key, std::int32_t layer, std::int32_t neuron) {
  key.assign("Neuron");
  AppendInteger(key, layer);
  key.push_back('-');
  AppendInteger(key, neuron);
}

void AppendExact(std::string& out, double value) {
  char buffer[32];
  const auto result = ToChars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// The network section keeps ten significant digits; the run section keeps every neuron's
// weights, bias weight and momentum terms exactly, so that a run taken up from the file learns
// on with the very same bits.
void WriteExactValues(IniFile& ini, const TAVO_NETWORK& network) {
  std::string key;
  std::string list;
  ForEachNeuron(network, [&](std::int32_t layer, const TAVO_NEURON& neuron) {
    if (layer == 0) return;
    list.clear();
    const std::int32_t n = std::max(neuron.InputCount, 0);
    for (std::int32_t k = 0; k < n; ++k) {
      AppendExact(list, neuron.Weights[k]);
      list.push_back(',');
    }
    AppendExact(list, neuron.BiasWeight);
    for (std::int32_t k = 0; k < n; ++k) {
      list.push_back(',');
      AppendExact(list, neuron.DeltaWeights[k]);
    }
    list.push_back(',');
    AppendExact(list, neuron.BiasDeltaWeight);
    NeuronKey(key, layer, static_cast<std::int32_t>(&neuron - network.Layers[layer].Neurons.get()));
    ini.WriteString(kRunSection, key, list);
  });
}

// Puts the exact values of the run section back where the network section holds their ten-digit
// texts; a value whose text differs there (a file edited by hand) keeps the network section's.
// Every neuron has its line; one that is missing (a file cut short) or cannot be read, or holds
// too few or too many values, makes the run damaged: false, and the network is left as the
// network section gives it.
bool RefineExactValues(IniFile& ini, TAVO_NETWORK& network) {
  std::string key;
  std::string list;
  std::vector<std::pair<TAVO_NEURON*, std::vector<double>>> found;
  bool readable = true;
  ForEachNeuron(network, [&](std::int32_t layer, TAVO_NEURON& neuron) {
    if (layer == 0 || !readable) return;
    NeuronKey(key, layer, static_cast<std::int32_t>(&neuron - network.Layers[layer].Neurons.get()));
    ini.ReadString(kRunSection, key, "", list);
    std::vector<double> exact;
    const char* at = list.data();
    const char* const end = list.data() + list.size();
    if (at == end) {
      readable = false;
      return;
    }
    while (at < end) {
      double value = 0.0;
      const auto result = FromChars(at, end, value);
      if (result.ec != std::errc() || (result.ptr != end && *result.ptr != ',') ||
          result.ptr + 1 == end) {
        readable = false;
        return;
      }
      exact.push_back(value);
      at = result.ptr == end ? end : result.ptr + 1;
    }
    if (exact.size() != 2 * (static_cast<std::size_t>(std::max(neuron.InputCount, 0)) + 1)) {
      readable = false;
      return;
    }
    found.emplace_back(&neuron, std::move(exact));
  });
  if (!readable) return false;
  const auto refine = [](double& loaded, double value) {
    if (RealTextValue(value) == loaded) loaded = value;
  };
  for (auto& [neuron, exact] : found) {
    const std::int32_t n = std::max(neuron->InputCount, 0);
    for (std::int32_t k = 0; k < n; ++k) refine(neuron->Weights[k], exact[k]);
    refine(neuron->BiasWeight, exact[n]);
    for (std::int32_t k = 0; k < n; ++k) refine(neuron->DeltaWeights[k], exact[n + 1 + k]);
    refine(neuron->BiasDeltaWeight, exact[2 * n + 1]);
  }
  return true;
}

void WriteRun(IniFile& ini, std::uint64_t seed, const RunState& state);

// The network in its section, then its run in a section of its own.
void WriteNetworkAndRun(IniFile& ini, const TAVO_NETWORK& network, const RunState& state,
                        std::uint64_t seed) {
  SaveToIni(network, ini, std::string(kNetworkFileName), "");
  WriteRun(ini, seed, state);
  WriteExactValues(ini, network);
}

void WriteRun(IniFile& ini, std::uint64_t seed, const RunState& state) {
  ini.WriteString(kRunSection, kSeedKey, std::to_string(seed));
  ini.WriteString(kRunSection, kLearnedKey, ExactText(state.LearnedCount));
  ini.WriteString(kRunSection, kPlayDrawsKey, std::to_string(state.PlayDraws));
  ini.WriteString(kRunSection, kExampleDrawsKey, std::to_string(state.ExampleDraws));
  ini.WriteString(kRunSection, kWeightStateKey, std::to_string(state.WeightState));
  ini.WriteString(kRunSection, kRateKey, ExactText(state.Rule.Rate));
  ini.WriteString(kRunSection, kMomentumKey, ExactText(state.Rule.Momentum));
}

// A whole number as the run section writes it: decimal digits only, the whole text.
bool ReadWhole(const std::string& text, std::uint64_t& value) {
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

bool ReadExact(const std::string& text, double& value) {
  const char* end = text.data() + text.size();
  const auto result = FromChars(text.data(), end, value);
  return !text.empty() && result.ec == std::errc() && result.ptr == end && std::isfinite(value);
}

// The run section of `ini`: nothing when there is none or it is damaged, as `found` tells.
std::optional<StoredRun> ReadRun(IniFile& ini, SavedRun& found) {
  // A line break never stands in a value read, so it marks a missing key.
  constexpr std::string_view kMissing = "\n";
  const std::string_view keys[] = {kSeedKey,        kLearnedKey, kPlayDrawsKey, kExampleDrawsKey,
                                   kWeightStateKey, kRateKey,    kMomentumKey};
  std::string values[std::size(keys)];
  bool any = false;
  bool all = true;
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    values[i] = ini.ReadString(kRunSection, keys[i], kMissing);
    const bool missing = values[i] == kMissing;
    any = any || !missing;
    all = all && !missing;
  }
  found = any ? SavedRun::Damaged : SavedRun::None;
  if (!all) return std::nullopt;
  StoredRun run;
  RunState& s = run.State;
  if (!ReadWhole(values[0], run.Seed) || !ReadExact(values[1], s.LearnedCount) ||
      !(s.LearnedCount >= 0.0) || !ReadWhole(values[2], s.PlayDraws) ||
      !ReadWhole(values[3], s.ExampleDraws) || !ReadWhole(values[4], s.WeightState) ||
      !ReadExact(values[5], s.Rule.Rate) || !ReadExact(values[6], s.Rule.Momentum) ||
      !RuleInRange(s.Rule)) {
    return std::nullopt;
  }
  found = SavedRun::Resumed;
  return run;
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
  weights_.SetState(StreamSeed(seed, kWeightStream));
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
  return Tick(topology, geometry, MainNetwork);
}

TickOutcome MoveTrainer::Tick(std::string_view topology, const PlayGeometry& geometry,
                              TAVO_NETWORK& network) {
  Positions at{AgentX, AgentY, TargetX, TargetY};
  const TickOutcome outcome = StepAgent(network, UsesFourInputs(topology), geometry, at, scratch_);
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
  const LearningRule rule = Rule;
  const std::int32_t step = ExamplesPerStep(MainNetwork);
  std::int32_t done = 0;
  while (done < count) {
    const std::int32_t end = done + std::min(step, count - done);
    for (; done < end; ++done) {
      NewExamplePositions(geometry.FieldWidth, geometry.FieldHeight);
      LearnExample(fourInputs, geometry, start ? 0 : 1, rule);
      start = false;
    }
    if (progress && !progress(done, count)) break;
  }
  return done;
}

void MoveTrainer::LearnExample(bool fourInputs, const PlayGeometry& geometry,
                               std::int32_t Continue, const LearningRule& rule) {
  // The values the example's texts would give, fed straight to the network: the same bits as
  // LearnText on ComposeInputs and ComposeTarget, without writing and reading six-decimal texts.
  double inputs[4];
  const std::int32_t count = EncodeInputs(inputs, fourInputs, geometry.FieldWidth,
                                          geometry.FieldHeight, AgentX, AgentY, TargetX, TargetY);
  if (ReadAsTheTextWould(inputs, count)) {
    const double targets[2] = {TargetX >= AgentX ? 1.0 : 0.0, TargetY >= AgentY ? 1.0 : 0.0};
    MainNetwork.LearnValues(inputs, count, targets, 2, Continue, rule, weights_);
    return;
  }
  input_.clear();
  AppendInputs(input_, fourInputs, geometry.FieldWidth, geometry.FieldHeight, AgentX, AgentY,
               TargetX, TargetY);
  target_.clear();
  AppendTarget(target_, AgentX, AgentY, TargetX, TargetY);
  MainNetwork.LearnText(input_, target_, Continue, rule, weights_);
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
    fresh.Build(topology, weights_);
  } catch (const std::length_error&) {
    throw NetworkTooLargeError(size);
  }
  ReplaceNetwork(fresh);
}

void MoveTrainer::Save(const std::string& fileName) const {
  Save(fileName, MainNetwork, Capture(), runSeed_);
}

void MoveTrainer::Save(const std::string& fileName, const TAVO_NETWORK& network,
                       const RunState& state, std::uint64_t seed) const {
  IniFile ini(fileName);
  WriteNetworkAndRun(ini, network, state, seed);
  ini.UpdateFile();
}

std::string MoveTrainer::FileText() const { return FileText(MainNetwork, Capture(), runSeed_); }

std::string MoveTrainer::FileText(const TAVO_NETWORK& network, const RunState& state,
                                  std::uint64_t seed) const {
  IniFile ini = IniFile::FromText("");
  WriteNetworkAndRun(ini, network, state, seed);
  return ini.Text();
}

std::string MoveTrainer::Load(const std::string& fileName, SavedRun* run) {
  TAVO_NETWORK fresh;
  std::string name;
  std::string type;
  std::string topology;
  IniFile ini(fileName);
  try {
    LoadFromIni(fresh, ini, name, type, topology, weights_);
  } catch (const std::length_error&) {
    throw NetworkTooLargeError(MeasureTopology(topology));
  }
  SavedRun found = SavedRun::None;
  std::optional<StoredRun> stored = ReadRun(ini, found);
  if (stored && !RefineExactValues(ini, fresh)) {
    stored.reset();
    found = SavedRun::Damaged;
  }
  ReplaceNetwork(fresh);
  NetName = std::move(name);
  NetType = std::move(type);
  Rule = LearningRule{};
  if (stored) {
    SetRunSeed(stored->Seed);
    positions_.Restore(StreamSeed(runSeed_, kPositionStream), stored->State.PlayDraws);
    examples_.Restore(StreamSeed(runSeed_, kExampleStream), stored->State.ExampleDraws);
    weights_.SetState(stored->State.WeightState);
    MainNetwork.LearnedCount = stored->State.LearnedCount;
    Rule = stored->State.Rule;
  }
  if (run != nullptr) *run = found;
  return topology;
}

RunState MoveTrainer::Capture() const {
  RunState state;
  state.Values = NetworkValues(MainNetwork);
  state.LearnedCount = MainNetwork.LearnedCount;
  state.At = {AgentX, AgentY, TargetX, TargetY};
  state.PlayDraws = positions_.Draws();
  state.ExampleDraws = examples_.Draws();
  state.WeightState = weights_.State();
  state.Rule = Rule;
  return state;
}

bool MoveTrainer::Restore(const RunState& state) {
  if (!PutNetworkValues(MainNetwork, state.Values)) return false;
  MainNetwork.LearnedCount = state.LearnedCount;
  SetPositions(state.At);
  positions_.Restore(StreamSeed(runSeed_, kPositionStream), state.PlayDraws);
  examples_.Restore(StreamSeed(runSeed_, kExampleStream), state.ExampleDraws);
  weights_.SetState(state.WeightState);
  Rule = state.Rule;
  return true;
}

SteeringScore MoveTrainer::Evaluate(std::string_view topology, const PlayGeometry& geometry,
                                    const ScoreOptions& options) {
  return EvaluateSteering(MainNetwork, UsesFourInputs(topology), geometry, options,
                          StreamSeed(evaluationSeed_, kEvaluationStream));
}

bool RuleInRange(const LearningRule& rule) {
  return rule.Rate >= 0.0 && rule.Rate <= kMaxLearningRate && rule.Momentum >= 0.0 &&
         rule.Momentum < 1.0;
}

namespace {

// The number of doubles NetworkValues gives for `network`.
std::size_t ValueCount(const TAVO_NETWORK& network) {
  std::size_t count = 0;
  ForEachNeuron(network, [&](std::int32_t layer, const TAVO_NEURON& neuron) {
    if (layer > 0) count += 2 * (static_cast<std::size_t>(std::max(neuron.InputCount, 0)) + 1);
    ++count;
  });
  return count;
}

}  // namespace

bool NetworkOf(std::string_view topology, const std::vector<double>& values, double learned,
               TAVO_NETWORK& network) {
  // The weights drawn here are all replaced by `values`.
  WeightStream scratch;
  network.Build(topology, scratch);
  if (!PutNetworkValues(network, values)) {
    network.Clear();
    return false;
  }
  network.LearnedCount = learned;
  return true;
}

std::vector<double> NetworkValues(const TAVO_NETWORK& network) {
  std::vector<double> values;
  values.reserve(ValueCount(network));
  ForEachNeuron(network, [&](std::int32_t layer, const TAVO_NEURON& neuron) {
    if (layer == 0) return;
    const std::int32_t n = neuron.InputCount;
    if (n > 0) values.insert(values.end(), neuron.Weights.get(), neuron.Weights.get() + n);
    values.push_back(neuron.BiasWeight);
    if (n > 0) {
      values.insert(values.end(), neuron.DeltaWeights.get(), neuron.DeltaWeights.get() + n);
    }
    values.push_back(neuron.BiasDeltaWeight);
  });
  ForEachNeuron(network,
                [&](std::int32_t, const TAVO_NEURON& neuron) { values.push_back(neuron.Output); });
  return values;
}

bool PutNetworkValues(TAVO_NETWORK& network, const std::vector<double>& values) {
  if (values.size() != ValueCount(network)) return false;
  const double* at = values.data();
  ForEachNeuron(network, [&](std::int32_t layer, TAVO_NEURON& neuron) {
    if (layer == 0) return;
    const std::int32_t n = std::max(neuron.InputCount, 0);
    if (n > 0) std::copy(at, at + n, neuron.Weights.get());
    at += n;
    neuron.BiasWeight = *at++;
    if (n > 0) std::copy(at, at + n, neuron.DeltaWeights.get());
    at += n;
    neuron.BiasDeltaWeight = *at++;
  });
  ForEachNeuron(network, [&](std::int32_t, TAVO_NEURON& neuron) { neuron.Output = *at++; });
  return true;
}

std::uint64_t SeedFromClock() {
  const auto ticks = std::chrono::system_clock::now().time_since_epoch().count();
  return MixBits(static_cast<std::uint64_t>(ticks));
}
