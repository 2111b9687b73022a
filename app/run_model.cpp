#include "app/run_model.h"

#include <cmath>
#include <utility>

#include "run/view_model.h"

namespace {

// Scoring may take a fifth of a long batch: a quarter of the time spent learning.
constexpr qint64 kLearningPerScoring = 4;
// An edited network is scored once the edits have paused this long.
constexpr int kEditScorePauseMilliseconds = 250;

}  // namespace

RunModel::RunModel(QObject* parent) : QObject(parent) {
  editScore_.setSingleShot(true);
  editScore_.setInterval(kEditScorePauseMilliseconds);
  connect(&editScore_, &QTimer::timeout, this, [this] { ScoreLatest(); });
}

RunModel::~RunModel() = default;

void RunModel::SetTopology(std::string topology) { topology_ = std::move(topology); }

void RunModel::SetRunSeed(std::uint64_t seed) {
  trainer_.SetRunSeed(seed);
  emit SeedChanged(seed);
}

void RunModel::StartHistory(SnapshotKind kind) {
  histories_.StartRun(topology_, trainer_.RunSeed());
  edits_.clear();
  Record(kind, true);
}

void RunModel::Record(SnapshotKind kind, bool score) {
  std::optional<SteeringScore> scored;
  if (score) scored = ScoreNow();
  const std::uint64_t id = histories_.Record(trainer_.Capture(), kind, scored);
  if (kind == SnapshotKind::Edit) {
    edits_.back().Id = id;
  } else if (kind != SnapshotKind::Step) {
    edits_.clear();
  }
  emit HistoryChanged();
}

std::optional<SteeringScore> RunModel::ScoreNow() {
  if (!scoring_) return std::nullopt;
  const std::optional<ScoreOptions> options = PreviewScoreOptions(trainer_.MainNetwork);
  if (!options) return std::nullopt;
  QElapsedTimer clock;
  clock.start();
  SteeringScore score = trainer_.Evaluate(topology_, geometry_, *options);
  scoringTime_ += clock.elapsed();
  return score;
}

void RunModel::ScoreLatest() {
  RunHistory& current = histories_.Current();
  if (current.Empty() || current.Snapshots().back().Score) return;
  // Only the run as it is can be scored; the latest snapshot is that run unless it was left.
  if (current.Snapshots().back().Abandoned) return;
  const std::optional<SteeringScore> score = ScoreNow();
  if (!score) return;
  current.SetScore(current.Snapshots().back().Id, *score);
  emit HistoryChanged();
}

void RunModel::ForgetSelection() {
  if (!shown_) return;
  shown_.reset();
  shownNetwork_.Clear();
  emit SelectionChanged();
}

void RunModel::AfterNetworkChange() {
  ++networkVersion_;
  stallDetector_.PositionsPlaced(
      {trainer_.AgentX, trainer_.AgentY, trainer_.TargetX, trainer_.TargetY});
  if (stall_) {
    stall_.reset();
    emit StallChanged();
  }
}

void RunModel::Build() {
  trainer_.Build(topology_);
  ForgetSelection();
  AfterNetworkChange();
  StartHistory(SnapshotKind::Start);
  emit NetworkReplaced(Replaced::Built);
}

std::string RunModel::Load(const std::string& fileName, SavedRun* run) {
  const std::uint64_t seedBefore = trainer_.RunSeed();
  SavedRun found = SavedRun::None;
  const std::string topology = trainer_.Load(fileName, &found);
  lastLoad_ = found;
  if (run != nullptr) *run = found;
  topology_ = topology;
  ForgetSelection();
  AfterNetworkChange();
  StartHistory(SnapshotKind::Start);
  if (trainer_.RunSeed() != seedBefore) emit SeedChanged(trainer_.RunSeed());
  emit RuleChanged();
  emit NetworkReplaced(Replaced::Loaded);
  return topology;
}

void RunModel::Save(const std::string& fileName) {
  const Snapshot* shown = ShownEntry();
  if (shown != nullptr && shown->State) {
    trainer_.Save(fileName, shownNetwork_, *shown->State, ShownHistory()->Seed());
  } else {
    trainer_.Save(fileName);
  }
}

void RunModel::RepeatRun(std::uint64_t seed) {
  // Refused before the seed is set, so that a refusal leaves the run as it was.
  const NetworkSize size = MeasureTopology(topology_);
  if (size.Bytes > kMaxNetworkBytes) throw NetworkTooLargeError(size);
  trainer_.SetRunSeed(seed);
  trainer_.Build(topology_);
  trainer_.NewPositions(geometry_.FieldWidth, geometry_.FieldHeight);
  ForgetSelection();
  AfterNetworkChange();
  StartHistory(SnapshotKind::Start);
  emit SeedChanged(seed);
  emit NetworkReplaced(Replaced::Repeated);
  emit PositionsMoved();
}

TickOutcome RunModel::Tick() {
  const TickOutcome outcome = trainer_.Tick(topology_, geometry_, ShownNetwork());
  FeedStall(outcome.Hit);
  emit Ticked(outcome);
  if (outcome.Hit) emit PositionsMoved();
  return outcome;
}

void RunModel::FeedStall(bool placedAnew) {
  const Positions at{trainer_.AgentX, trainer_.AgentY, trainer_.TargetX, trainer_.TargetY};
  const bool had = stall_.has_value();
  if (placedAnew) {
    stallDetector_.PositionsPlaced(at);
  } else {
    stallDetector_.AfterTick(at);
  }
  stall_ = stallDetector_.Current();
  if (had != stall_.has_value()) emit StallChanged();
}

void RunModel::NewPositions() {
  trainer_.NewPositions(geometry_.FieldWidth, geometry_.FieldHeight);
  FeedStall(true);
  emit PositionsMoved();
}

void RunModel::MoveTarget(std::int32_t x, std::int32_t y) {
  trainer_.MoveTarget(x, y);
  FeedStall(true);
  emit PositionsMoved();
}

std::int32_t RunModel::LearnBatch(
    std::int32_t count, bool& start,
    const std::function<bool(std::int32_t done, std::int32_t count)>& keepGoing) {
  // Learning from a snapshot shown goes on from its weights, never from fresh ones.
  if (count > 0 && shown_ && ContinueFromShown()) start = false;
  const bool restart = start && count > 0;
  emit BatchStarting(restart);
  batchClock_.start();
  scoringTime_ = 0;
  // A batch that starts the network afresh starts a new run, and a new history with it.
  bool historyStarted = !restart;
  const std::int32_t learned = trainer_.LearnBatch(
      count, topology_, geometry_, start, [&](std::int32_t done, std::int32_t total) {
        if (!historyStarted) {
          histories_.StartRun(topology_, trainer_.RunSeed());
          edits_.clear();
          historyStarted = true;
        }
        ++networkVersion_;
        emit BatchStep(done, total);
        if (done < total && scoring_) {
          const qint64 learning = batchClock_.elapsed() - scoringTime_;
          if (scoringTime_ * kLearningPerScoring <= learning) Record(SnapshotKind::Step, true);
        }
        return keepGoing(done, total);
      });
  if (learned > 0) {
    if (!historyStarted) histories_.StartRun(topology_, trainer_.RunSeed());
    ++networkVersion_;
    AfterNetworkChange();
    // A batch stopped right after a scored step ends where that step did: one snapshot, with
    // the step's scores.
    RunHistory& current = histories_.Current();
    std::optional<SteeringScore> stepScore;
    if (!current.Empty() && current.Snapshots().back().Kind == SnapshotKind::Step &&
        current.Snapshots().back().Examples == trainer_.MainNetwork.LearnedCount) {
      stepScore = current.Snapshots().back().Score;
      current.DropLatest();
    }
    if (stepScore) {
      histories_.Record(trainer_.Capture(), SnapshotKind::Batch, stepScore);
      edits_.clear();
      emit HistoryChanged();
    } else {
      Record(SnapshotKind::Batch, true);
    }
  }
  emit BatchEnded(learned);
  return learned;
}

void RunModel::SetScoring(bool wanted) {
  if (scoring_ == wanted) return;
  scoring_ = wanted;
  if (scoring_) ScoreLatest();
}

bool RunModel::SetRule(const LearningRule& rule) {
  if (!RuleInRange(rule)) return false;
  if (rule == trainer_.Rule) return true;
  trainer_.Rule = rule;
  emit RuleChanged();
  return true;
}

TAVO_NETWORK& RunModel::ShownNetwork() { return shown_ ? shownNetwork_ : trainer_.MainNetwork; }

const RunHistory* RunModel::ShownHistory() const {
  if (!shown_) return nullptr;
  if (shown_->Run == 0) return &histories_.Current();
  return &histories_.Earlier()[shown_->Run - 1];
}

const Snapshot* RunModel::ShownEntry() const {
  const RunHistory* history = ShownHistory();
  if (history == nullptr) return nullptr;
  const std::optional<std::size_t> index = history->Find(shown_->Id);
  return index ? &history->Snapshots()[*index] : nullptr;
}

bool RunModel::Select(std::size_t run, std::uint64_t id) {
  if (run > histories_.Earlier().size()) return false;
  const RunHistory& history = run == 0 ? histories_.Current() : histories_.Earlier()[run - 1];
  const std::optional<std::size_t> index = history.Find(id);
  if (!index) return false;
  const Snapshot& snapshot = history.Snapshots()[*index];
  if (!snapshot.State) return false;
  // The current run's latest snapshot is the run as it is.
  if (run == 0 && *index + 1 == history.Snapshots().size() && !snapshot.Abandoned) {
    SelectLatest();
    return true;
  }
  if (shown_ && *shown_ == ShownSnapshot{run, id}) return true;
  TAVO_NETWORK network;
  if (!NetworkOf(history.Topology(), snapshot.State->Values, snapshot.State->LearnedCount,
                 network)) {
    return false;
  }
  shownNetwork_.Swap(network);
  shown_ = ShownSnapshot{run, id};
  ++networkVersion_;
  emit SelectionChanged();
  return true;
}

void RunModel::SelectLatest() {
  if (!shown_) return;
  ForgetSelection();
  ++networkVersion_;
}

bool RunModel::SelectBest() {
  const RunHistory& current = histories_.Current();
  const std::optional<std::size_t> best = current.Best();
  if (!best) return false;
  return Select(0, current.Snapshots()[*best].Id);
}

bool RunModel::StepSelection(int delta) {
  const std::size_t run = shown_ ? shown_->Run : 0;
  const RunHistory& history = run == 0 ? histories_.Current() : histories_.Earlier()[run - 1];
  const std::vector<Snapshot>& snapshots = history.Snapshots();
  if (snapshots.empty()) return false;
  auto i = static_cast<std::ptrdiff_t>(snapshots.size()) - 1;
  if (shown_) {
    const std::optional<std::size_t> at = history.Find(shown_->Id);
    if (!at) return false;
    i = static_cast<std::ptrdiff_t>(*at);
  }
  const std::ptrdiff_t step = delta < 0 ? -1 : 1;
  for (int left = std::abs(delta); left > 0;) {
    i += step;
    if (i < 0 || i >= static_cast<std::ptrdiff_t>(snapshots.size())) return false;
    if (snapshots[static_cast<std::size_t>(i)].State) --left;
  }
  return Select(run, snapshots[static_cast<std::size_t>(i)].Id);
}

bool RunModel::SelectFirst() {
  const std::size_t run = shown_ ? shown_->Run : 0;
  const RunHistory& history = run == 0 ? histories_.Current() : histories_.Earlier()[run - 1];
  for (const Snapshot& s : history.Snapshots()) {
    if (s.State) return Select(run, s.Id);
  }
  return false;
}

bool RunModel::ContinueFromShown() {
  const Snapshot* entry = ShownEntry();
  if (entry == nullptr || !entry->State) return false;
  const ShownSnapshot shown = *shown_;
  const std::shared_ptr<const RunState> state = entry->State;
  // The agent plays on from where it is; only the run goes back.
  const Positions at{trainer_.AgentX, trainer_.AgentY, trainer_.TargetX, trainer_.TargetY};
  Replaced why = Replaced::Continued;
  if (shown.Run > 0) {
    const std::string topology = ShownHistory()->Topology();
    const std::uint64_t seed = ShownHistory()->Seed();
    const NetworkSize size = MeasureTopology(topology);
    if (size.Bytes > kMaxNetworkBytes) throw NetworkTooLargeError(size);
    trainer_.SetRunSeed(seed);
    trainer_.Build(topology);
    histories_.Resume(shown.Run - 1);
    topology_ = topology;
    why = Replaced::Resumed;
    emit SeedChanged(seed);
  }
  trainer_.Restore(*state);
  trainer_.AgentX = at.AgentX;
  trainer_.AgentY = at.AgentY;
  trainer_.TargetX = at.TargetX;
  trainer_.TargetY = at.TargetY;
  histories_.Current().ContinueFrom(shown.Id);
  edits_.clear();
  ForgetSelection();
  AfterNetworkChange();
  emit HistoryChanged();
  emit RuleChanged();
  emit NetworkReplaced(why);
  return true;
}

TAVO_NEURON* RunModel::NeuronAt(TAVO_NETWORK& network, const WeightPlace& place) {
  if (place.Layer < 1 || place.Layer >= network.LayerCount) return nullptr;
  TAVO_LAYER& layer = network.Layers[place.Layer];
  if (place.Neuron < 0 || place.Neuron >= layer.NeuronCount) return nullptr;
  TAVO_NEURON& neuron = layer.Neurons[place.Neuron];
  if (place.Input < -1 || place.Input >= neuron.InputCount) return nullptr;
  return &neuron;
}

std::optional<double> RunModel::WeightAt(const WeightPlace& place) {
  TAVO_NEURON* neuron = NeuronAt(ShownNetwork(), place);
  if (neuron == nullptr) return std::nullopt;
  return place.Input < 0 ? neuron->BiasWeight : neuron->Weights[place.Input];
}

bool RunModel::EditWeight(const WeightPlace& place, double value, QString* error) {
  const auto refuse = [error](const QString& message) {
    if (error != nullptr) *error = message;
    return false;
  };
  if (!std::isfinite(value) || std::abs(value) > kMaxEditedWeight) {
    return refuse(QStringLiteral("Váha musí být číslo od -1 000 000 do 1 000 000."));
  }
  if (NeuronAt(ShownNetwork(), place) == nullptr) {
    return refuse(QStringLiteral("Síť takovou váhu nemá."));
  }
  if (shown_) ContinueFromShown();
  TAVO_NEURON* neuron = NeuronAt(trainer_.MainNetwork, place);
  if (neuron == nullptr) return refuse(QStringLiteral("Síť takovou váhu nemá."));
  double& weight = place.Input < 0 ? neuron->BiasWeight : neuron->Weights[place.Input];
  if (weight == value) return true;
  edits_.push_back({place, weight, 0});
  weight = value;
  ++networkVersion_;
  Record(SnapshotKind::Edit, false);
  if (scoring_) editScore_.start();
  emit NetworkEdited();
  return true;
}

bool RunModel::UndoEdit() {
  RunHistory& current = histories_.Current();
  if (edits_.empty() || current.Empty() || current.Snapshots().back().Id != edits_.back().Id) {
    return false;
  }
  if (shown_) SelectLatest();
  const Edit edit = edits_.back();
  edits_.pop_back();
  TAVO_NEURON* neuron = NeuronAt(trainer_.MainNetwork, edit.Place);
  if (neuron != nullptr) {
    (edit.Place.Input < 0 ? neuron->BiasWeight : neuron->Weights[edit.Place.Input]) = edit.Before;
  }
  current.DropLatest();
  ++networkVersion_;
  emit HistoryChanged();
  emit NetworkEdited();
  return true;
}

void RunModel::SetViewOpen(bool open) {
  if (viewOpen_ == open) return;
  viewOpen_ = open;
  SetScoring(open);
  emit ViewOpenChanged(open);
}

void RunModel::SetFieldWanted(bool wanted) {
  if (fieldWanted_ == wanted) return;
  fieldWanted_ = wanted;
  emit FieldWantedChanged(wanted);
}
