/*
 * Keeps a run's trainer, its histories and what is shown in step, and tells one listener of each
 * change. Two networks are at play: the trainer's MainNetwork, which learns, and shownNetwork_,
 * rebuilt from a snapshot; shown_ decides which of them is played, read and saved. Learning or
 * editing while a snapshot is shown goes through ContinueFromShown first, so work lands in
 * MainNetwork. Snapshots enter the history through RecordState, which also keeps the list of
 * undoable edits matched to it. A batch calls OpenBatch first, then steps and points, and
 * CloseBatch last.
 */
#include "run/session.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "fields/strict_number.h"
#include "run/messages.h"
#include "run/view_model.h"
#include "storage/network_file.h"

namespace {

// A number typed by the user: the whole text, blanks around it allowed, with a decimal point or
// a decimal comma, its thousands grouped by spaces or not ("1 000", as the messages write it);
// nothing for anything else. + 0.0 turns a typed -0 into 0, which is what it means.
std::optional<double> ReadTypedNumber(std::string_view typed) {
  const std::optional<double> value =
      ReadStrictDecimal(typed, {.Blanks = true, .DecimalComma = true, .Grouping = true});
  if (!value) return std::nullopt;
  return *value + 0.0;
}

// The neuron that holds the weight at `place`, or null when `network` has no such weight.
template <class Network>
auto NeuronAt(Network& network, const WeightPlace& place)
    -> decltype(&network.Layers[0].Neurons[0]) {
  // Each index is checked before it is used to reach the next array, so a place from outside never
  // reads past an end. Layer 0 is refused, and Input may go down to -1 because that stands for the
  // bias weight: with 4 inputs, -1 to 3 pass and 4 does not. A const network gives a pointer to a
  // const neuron.
  if (place.Layer < 1 || place.Layer >= network.LayerCount) return nullptr;
  auto& layer = network.Layers[place.Layer];
  if (place.Neuron < 0 || place.Neuron >= layer.NeuronCount) return nullptr;
  auto& neuron = layer.Neurons[place.Neuron];
  if (place.Input < -1 || place.Input >= neuron.InputCount) return nullptr;
  return &neuron;
}

// Expects a place that NeuronAt has accepted for this same neuron, since it checks no range
// itself. The result is a reference, so EditWeight and UndoEdit write through it.
template <class Neuron>
auto& WeightOf(Neuron& neuron, const WeightPlace& place) {
  return place.Input < 0 ? neuron.BiasWeight : neuron.Weights[place.Input];
}

}  // namespace

RunSession::RunSession(std::size_t historyBudget) : histories_(historyBudget) {}

// The detector is made for one geometry, so a change of sizes replaces it, and what it had
// gathered of the agent's movement goes with it.
void RunSession::SetGeometry(const PlayGeometry& geometry) {
  geometry_ = geometry;
  stallDetector_ = StallDetector(geometry);
}

// The current history keeps the seed it was started with; only StartHistory or a batch's new run
// hands the new one on.
void RunSession::SetRunSeed(std::uint64_t seed) {
  trainer_.SetRunSeed(seed);
  if (listener_) listener_->SeedChanged(seed);
}

// Reads the topology and the seed as they are now, so callers set both before calling. The edits
// go because their ids name snapshots of the history just left.
void RunSession::StartHistory() {
  histories_.StartRun(topology_, trainer_.RunSeed());
  edits_.clear();
  Record(SnapshotKind::Start);
}

void RunSession::Record(SnapshotKind kind, bool scored) {
  // An edit is recorded without a score so that a row of quick edits does not wait for one each;
  // ScoreEditsPaused fills in the score of the last one later.
  const std::optional<SteeringScore> score =
      kind == SnapshotKind::Edit || !scored ? std::nullopt : ScoreNow();
  RecordState(trainer_.Capture(), kind, score);
}

void RunSession::RecordState(RunState state, SnapshotKind kind,
                             const std::optional<SteeringScore>& score) {
  // Read before the state is moved into the history, as PointScored needs the count afterwards.
  const double examples = state.LearnedCount;
  const std::uint64_t id = histories_.Record(std::move(state), kind, score);
  // An edit's id exists only once its snapshot is recorded, so EditWeight must have pushed the
  // edit already: back() on an empty list would be undefined. Other kinds but Step end the chance
  // to undo. A Step leaves the list, yet UndoEdit compares ids and refuses while the step is the
  // latest snapshot.
  if (kind == SnapshotKind::Edit) {
    edits_.back().Id = id;
  } else if (kind != SnapshotKind::Step) {
    edits_.clear();
  }
  if (listener_) {
    if (score) listener_->PointScored({examples, *score});
    listener_->HistoryChanged();
  }
}

// Options given by SetScoreOptions win at any size; otherwise they are worked out anew on each
// call from the run's network, never from a snapshot shown.
std::optional<ScoreOptions> RunSession::CurrentScoreOptions() const {
  if (scoreOptions_) return scoreOptions_;
  return PreviewScoreOptions(trainer_.MainNetwork);
}

// Gives nothing when scoring is off, the stop flag is set or the network is too large to score,
// and callers then record or keep a point without figures. The flag is read before the score and
// again after it, since it may be set while Evaluate runs.
std::optional<SteeringScore> RunSession::ScoreNow() {
  const auto stopped = [this] { return stop_ != nullptr && stop_->load(); };
  if (!scoring_ || stopped()) return std::nullopt;
  std::optional<ScoreOptions> options = CurrentScoreOptions();
  if (!options) return std::nullopt;
  // Set on this local copy, so the flag's pointer never gets into scoreOptions_.
  options->Stop = stop_;
  if (listener_) listener_->ScoreStarting();
  const SteeringScore score = trainer_.Evaluate(topology_, geometry_, *options);
  // A score cut short measured only part of its set: its figures would mislead.
  if (stopped()) return std::nullopt;
  return score;
}

// A set interval of 500 gives 500, and a set -1 gives 0, which means no points within a batch.
// Only 0 falls through to the interval derived from the score options.
std::int64_t RunSession::StepInterval() const {
  if (stepInterval_ != 0) return std::max<std::int64_t>(stepInterval_, 0);
  const std::optional<ScoreOptions> options = CurrentScoreOptions();
  return options ? ScoreInterval(*options) : 0;
}

bool RunSession::ScoreLatest() {
  RunHistory& current = histories_.Current();
  if (current.Empty() || current.Snapshots().back().Score) return false;
  // Only the run as it is can be scored; the latest snapshot is that run unless it was left.
  if (current.Snapshots().back().Abandoned) return false;
  const std::optional<SteeringScore> score = ScoreNow();
  if (!score) return false;
  // The score is added to the snapshot already there, so no new one is recorded and the edits stay
  // undoable.
  current.SetScore(current.Snapshots().back().Id, *score);
  if (listener_) {
    listener_->PointScored({current.Snapshots().back().Examples, *score});
    listener_->HistoryChanged();
  }
  return true;
}

void RunSession::SetScoring(bool wanted) {
  if (scoring_ == wanted) return;
  scoring_ = wanted;
  if (scoring_) ScoreLatest();
}

// Leaves networkVersion_ alone: each caller raises it itself, directly or through
// AfterNetworkChange. Does nothing, and tells nothing, when the run as it is was shown already.
void RunSession::ForgetSelection() {
  if (!shown_) return;
  shown_.reset();
  shownNetwork_.Clear();
  if (listener_) listener_->SelectionChanged();
}

// Expects the trainer to hold its final network and positions, since the stall detector starts
// anew from trainer_.At. A stall seen under the old weights says nothing about the new ones, so it
// is dropped.
void RunSession::AfterNetworkChange() {
  ++networkVersion_;
  stallDetector_.PositionsPlaced(trainer_.At);
  if (stall_) {
    stall_.reset();
    if (listener_) listener_->StallChanged();
  }
}

// The listener hears only of a stall that begins or ends; one that goes on through several ticks
// updates stall_ silently.
void RunSession::FeedStall(bool placedAnew) {
  const bool had = stall_.has_value();
  if (placedAnew) {
    stallDetector_.PositionsPlaced(trainer_.At);
  } else {
    stallDetector_.AfterTick(trainer_.At);
  }
  stall_ = stallDetector_.Current();
  if (had != stall_.has_value() && listener_) listener_->StallChanged();
}

// Changes nothing, so Build and RepeatRun call it before they touch the trainer. The size comes
// first, so a topology that is too large is reported as such before it is asked about its outputs.
void RunSession::RefuseUnbuildable() const {
  const NetworkSize size = MeasureTopology(topology_);
  if (size.Bytes > kMaxNetworkBytes) throw NetworkTooLargeError(size);
  if (!BuildsNetworkWithOutputs(topology_)) {
    throw RunRefusedError(NoNetworkTopologyMessage(topology_));
  }
}

// StartHistory comes after the trainer's build because its Start snapshot captures the network as
// it stands, and NetworkReplaced comes last so that a listener reading the session finds the new
// history in place.
void RunSession::Build() {
  RefuseUnbuildable();
  trainer_.Build(topology_);
  countKnown_ = true;
  lastBatch_ = {};
  ForgetSelection();
  AfterNetworkChange();
  StartHistory();
  if (listener_) listener_->NetworkReplaced(Replaced::Built);
}

void RunSession::RepeatRun(std::uint64_t seed) {
  // Refused before the seed is set, so that a refusal leaves the run as it was.
  RefuseUnbuildable();
  trainer_.SetRunSeed(seed);
  trainer_.Build(topology_);
  // Placed before AfterNetworkChange and StartHistory, so that the stall detector and the Start
  // snapshot both take the new positions.
  trainer_.NewPositions(geometry_.FieldWidth, geometry_.FieldHeight);
  countKnown_ = true;
  lastBatch_ = {};
  ForgetSelection();
  AfterNetworkChange();
  StartHistory();
  if (listener_) {
    listener_->SeedChanged(seed);
    listener_->NetworkReplaced(Replaced::Repeated);
    listener_->PositionsMoved();
  }
}

std::string RunSession::Load(const std::string& fileName, SavedRun* run) {
  // The load may bring the file's own seed, so the old one is kept to let TakeLoaded tell
  // SeedChanged only when it differs.
  const std::uint64_t seedBefore = trainer_.RunSeed();
  SavedRun found = SavedRun::None;
  std::string topology = trainer_.Load(fileName, &found, CheckLoaded());
  return TakeLoaded(std::move(topology), found, seedBefore, run);
}

std::string RunSession::LoadText(std::string_view text, SavedRun* run) {
  const std::uint64_t seedBefore = trainer_.RunSeed();
  SavedRun found = SavedRun::None;
  std::string topology = trainer_.LoadText(text, &found, CheckLoaded());
  return TakeLoaded(std::move(topology), found, seedBefore, run);
}

// The returned check captures this session and leaves its finding in pendingWarning_, which
// TakeLoaded picks up once the load has succeeded. Throwing from it is how a file is refused.
LoadCheck RunSession::CheckLoaded() {
  return [this](const TAVO_NETWORK& net, IniFile& ini) {
    // As tavomove-train --load: a file must give a network that computes; one that gives it
    // only with defaults for what it lacks loads with a warning.
    if (net.LayerCount < 2 || net.Layers[net.LayerCount - 1].NeuronCount <= 0) {
      throw RunRefusedError(std::string(Tr(kNoNetworkFileMessage)));
    }
    const NetworkFileFault fault = FindNetworkFileFault(net, ini);
    // Assigned even when there is no fault, so a file that reads as written clears what an earlier
    // check left behind.
    pendingWarning_ = fault.Key.empty() ? "" : LenientLoadMessage(fault.Key, fault.Problem);
  };
}

std::string RunSession::TakeLoaded(std::string topology, SavedRun found, std::uint64_t seedBefore,
                                   SavedRun* run) {
  topology_ = std::move(topology);
  lastLoad_ = found;
  loadWarning_ = found == SavedRun::Damaged ? std::string(Tr(kDamagedRunMessage)) : "";
  // Both warnings may apply, and are then joined by a blank. The exchange empties pendingWarning_,
  // so it cannot turn up again at the next load.
  if (!pendingWarning_.empty()) {
    loadWarning_ += (loadWarning_.empty() ? "" : " ") + std::exchange(pendingWarning_, {});
  }
  // Only a resumed run brings a count that can be relied on; after any other load ShownCount gives
  // nothing until a batch or a continued snapshot makes the count known.
  countKnown_ = found == SavedRun::Resumed;
  if (run != nullptr) *run = found;
  lastBatch_ = {};
  ForgetSelection();
  AfterNetworkChange();
  StartHistory();
  if (listener_) {
    if (trainer_.RunSeed() != seedBefore) listener_->SeedChanged(trainer_.RunSeed());
    listener_->RuleChanged();
    listener_->NetworkReplaced(Replaced::Loaded);
  }
  return topology_;
}

// With a snapshot shown, its weights, its state and the seed of its own history go together, since
// an earlier run may have had a seed other than the trainer's. FileText and AppendFile choose in
// the same way.
void RunSession::Save(const std::string& fileName) const {
  const Snapshot* shown = ShownEntry();
  if (shown != nullptr && shown->State) {
    trainer_.Save(fileName, shownNetwork_, *shown->State, ShownHistory()->Seed());
  } else {
    trainer_.Save(fileName);
  }
}

std::string RunSession::FileText() const {
  const Snapshot* shown = ShownEntry();
  if (shown != nullptr && shown->State) {
    return trainer_.FileText(shownNetwork_, *shown->State, ShownHistory()->Seed());
  }
  return trainer_.FileText();
}

void RunSession::AppendFile(PendingFile& file) const {
  const Snapshot* shown = ShownEntry();
  if (shown != nullptr && shown->State) {
    trainer_.AppendFile(file, shownNetwork_, *shown->State, ShownHistory()->Seed());
  } else {
    trainer_.AppendFile(file);
  }
}

TickOutcome RunSession::Tick() {
  const TickOutcome outcome = trainer_.Tick(topology_, geometry_, ShownNetwork());
  // A hit has already placed agent and target anew, so the detector must start over rather than
  // take the jump for a movement of the agent.
  FeedStall(outcome.Hit);
  if (listener_) {
    listener_->Ticked(outcome);
    if (outcome.Hit) listener_->PositionsMoved();
  }
  return outcome;
}

// Reports the step asked for, even when the edge of the field cut the move short. The hit is
// judged on the clamped positions, before new ones are drawn.
TickOutcome RunSession::SteerTick(double stepX, double stepY) {
  TickOutcome outcome;
  outcome.StepX = stepX;
  outcome.StepY = stepY;
  Positions& at = trainer_.At;
  at.AgentX = ClampToField(at.AgentX + stepX, geometry_.FieldWidth);
  at.AgentY = ClampToField(at.AgentY + stepY, geometry_.FieldHeight);
  outcome.Hit = SquaresHitAt(at, geometry_);
  if (outcome.Hit) trainer_.NewPositions(geometry_.FieldWidth, geometry_.FieldHeight);
  // Passing true on every tick restarts the detector each time, so steering by hand never adds up
  // to a stall.
  FeedStall(true);
  if (listener_) {
    listener_->Ticked(outcome);
    if (outcome.Hit) listener_->PositionsMoved();
  }
  return outcome;
}

void RunSession::NewPositions() {
  trainer_.NewPositions(geometry_.FieldWidth, geometry_.FieldHeight);
  FeedStall(true);
  if (listener_) listener_->PositionsMoved();
}

void RunSession::MoveTarget(std::int32_t x, std::int32_t y) {
  trainer_.MoveTarget(x, y);
  FeedStall(true);
  if (listener_) listener_->PositionsMoved();
}

// LearnBatch is SessionBatch's work in one go (run/batch.cpp).

RunSession::BatchSettings RunSession::CurrentBatchSettings() const {
  return {scoring_, scoreOptions_, stepInterval_, restartKeepsRun_, endOnGridOnly_};
}

bool RunSession::OpenBatch(std::int64_t count, bool& start) {
  // Learning from a snapshot shown goes on from its weights, never from fresh ones.
  if (count > 0 && shown_ && ContinueFromShown()) start = false;
  countKnown_ = true;
  lastBatch_ = {};
  const bool restart = start && count > 0;
  if (listener_) listener_->BatchStarting(restart);
  return restart;
}

// Unlike StartHistory this records no snapshot; the batch records its own Start point through
// RecordBatchPoint.
void RunSession::StartBatchRun() {
  histories_.StartRun(topology_, trainer_.RunSeed());
  edits_.clear();
}

void RunSession::BatchStepped(std::int64_t done, std::int64_t count, bool learnedHere,
                              std::int64_t steps) {
  // Steps learned elsewhere leave this session's weights as they were, so the version waits for
  // AdoptBatchPoint.
  if (learnedHere) ++networkVersion_;
  lastBatch_.Steps += steps;
  if (listener_) listener_->BatchStep(done, count);
}

void RunSession::BatchSaveDue() {
  if (listener_) listener_->SaveDue();
}

void RunSession::BatchChangedNetwork() {
  ++networkVersion_;
  AfterNetworkChange();
}

void RunSession::RecordBatchPoint(SnapshotKind kind, bool scored) {
  // Counted before recording, so that a listener told of the new point already reads the right
  // tally. A Start point is not one the batch reached by learning and is left out.
  if (kind != SnapshotKind::Start) CountBatchPoint();
  Record(kind, scored);
}

bool RunSession::AdoptBatchPoint(RunState state, SnapshotKind kind,
                                 const std::optional<SteeringScore>& score) {
  // A copy, because two states are needed: the trainer gets the learned state with this session's
  // positions and play draws, while the history gets `state` as it was recorded elsewhere.
  const RunState taken = [&] {
    RunState run = state;
    run.At = trainer_.At;
    run.PlayDraws = trainer_.PlayDraws();
    return run;
  }();
  if (!trainer_.Restore(taken)) return false;
  AfterNetworkChange();
  if (kind != SnapshotKind::Start) CountBatchPoint();
  RecordState(std::move(state), kind, score);
  return true;
}

void RunSession::CloseBatch(std::int64_t learned) {
  if (listener_) listener_->BatchEnded(learned);
}

void RunSession::TakeBatchSettings(const BatchSettings& settings) {
  // Fresh histories under the same budget; the edits go too, as the snapshots they point to are
  // gone.
  histories_ = RunHistories(histories_.Budget());
  edits_.clear();
  scoring_ = settings.Scoring;
  scoreOptions_ = settings.Options;
  stepInterval_ = settings.StepInterval;
  restartKeepsRun_ = settings.RestartKeepsRun;
  endOnGridOnly_ = settings.EndOnGridOnly;
}

bool RunSession::SetRule(const LearningRule& rule) {
  if (!RuleInRange(rule)) return false;
  // An unchanged rule counts as success but is not announced.
  if (rule == trainer_.Rule) return true;
  trainer_.Rule = rule;
  if (listener_) listener_->RuleChanged();
  return true;
}

// Both texts are read and checked before anything is set, so a good rate is not taken with a bad
// momentum. When both are bad, only the message about the rate is returned.
std::optional<std::string> RunSession::TypeRule(std::string_view rate, std::string_view momentum) {
  const std::optional<double> r = ReadTypedNumber(rate);
  const std::optional<double> m = ReadTypedNumber(momentum);
  if (!r || !RateInRange(*r)) return std::string(Tr(kBadRateMessage));
  if (!m || !MomentumInRange(*m)) return std::string(Tr(kBadMomentumMessage));
  SetRule({*r, *m});
  return std::nullopt;
}

TAVO_NETWORK& RunSession::ShownNetwork() { return shown_ ? shownNetwork_ : trainer_.MainNetwork; }

const TAVO_NETWORK& RunSession::ShownNetwork() const {
  return shown_ ? shownNetwork_ : trainer_.MainNetwork;
}

// Run 0 is the current run and run 1 is Earlier()[0]. The range is not checked here: Select and
// SelectNearest test `run` against Earlier().size() first, for which equal is still valid.
const RunHistory& RunSession::HistoryOf(std::size_t run) const {
  return run == 0 ? histories_.Current() : histories_.Earlier()[run - 1];
}

const RunHistory* RunSession::ShownHistory() const {
  if (!shown_) return nullptr;
  return &HistoryOf(shown_->Run);
}

// May be null even while shown_ is set, when the history no longer has that id, so callers test
// the entry and not shown_ alone.
const Snapshot* RunSession::ShownEntry() const {
  const RunHistory* history = ShownHistory();
  if (history == nullptr) return nullptr;
  const std::optional<std::size_t> index = history->Find(shown_->Id);
  return index ? &history->Snapshots()[*index] : nullptr;
}

double RunSession::ShownExamples() const {
  const Snapshot* entry = ShownEntry();
  return entry != nullptr ? entry->Examples : trainer_.MainNetwork.LearnedCount;
}

std::optional<double> RunSession::ShownCount() const {
  if (ShownEntry() == nullptr && !countKnown_) return std::nullopt;
  return ShownExamples();
}

std::optional<CurvePoint> RunSession::ShownPoint() const {
  const Snapshot* entry = ShownEntry();
  if (entry == nullptr) {
    // The run as it is: its latest snapshot that was not left behind.
    const std::vector<Snapshot>& snapshots = histories_.Current().Snapshots();
    const auto latest = std::find_if(snapshots.rbegin(), snapshots.rend(),
                                     [](const Snapshot& s) { return !s.Abandoned; });
    if (latest == snapshots.rend()) return std::nullopt;
    entry = &*latest;
  }
  if (!entry->Score) return std::nullopt;
  return CurvePoint{entry->Examples, *entry->Score};
}

// Returns indices into Snapshots(), in rising order, which PlaceInSpan's binary search relies on.
// Thinned snapshots without a state and abandoned ones are passed over.
std::vector<std::size_t> RunSession::Steppable(const RunHistory& history) const {
  std::vector<std::size_t> steppable;
  const std::vector<Snapshot>& snapshots = history.Snapshots();
  for (std::size_t i = 0; i < snapshots.size(); ++i) {
    if (snapshots[i].State && !snapshots[i].Abandoned) steppable.push_back(i);
  }
  return steppable;
}

std::optional<std::size_t> RunSession::PlaceInSpan(
    const std::vector<std::size_t>& steppable) const {
  if (steppable.empty()) return std::nullopt;
  if (!shown_) return steppable.size() - 1;
  const std::optional<std::size_t> index = HistoryOf(shown_->Run).Find(shown_->Id);
  if (!index) return std::nullopt;
  // A snapshot of the abandoned branch stands where the branch left the run.
  const auto after = std::upper_bound(steppable.begin(), steppable.end(), *index);
  if (after == steppable.begin()) return 0;
  return static_cast<std::size_t>(after - steppable.begin()) - 1;
}

HistorySpan RunSession::Span() const {
  const std::vector<std::size_t> steppable = Steppable(HistoryOf(shown_ ? shown_->Run : 0));
  const std::optional<std::size_t> at = PlaceInSpan(steppable);
  return {static_cast<std::int32_t>(steppable.size()), static_cast<std::int32_t>(at.value_or(0))};
}

bool RunSession::Select(std::size_t run, std::uint64_t id) {
  if (run > histories_.Earlier().size()) return false;
  const RunHistory& history = HistoryOf(run);
  const std::optional<std::size_t> index = history.Find(id);
  if (!index) return false;
  const Snapshot& snapshot = history.Snapshots()[*index];
  if (!snapshot.State) return false;
  // The current run's latest snapshot on its way is the run as it is.
  if (run == 0 && !snapshot.Abandoned) {
    const std::vector<std::size_t> steppable = Steppable(history);
    // Going through SelectLatest keeps shown_ empty for the latest state, so the run goes on
    // learning from MainNetwork instead of being continued from a copy of itself.
    if (!steppable.empty() && steppable.back() == *index) {
      SelectLatest();
      return true;
    }
  }
  if (shown_ && *shown_ == ShownSnapshot{run, id}) return true;
  // Built in a local network and swapped in only on success, so a state that does not fit leaves
  // the present selection whole. After the swap the local one frees the weights shown before.
  TAVO_NETWORK network;
  if (!NetworkOf(history.Topology(), snapshot.State->Values, snapshot.State->LearnedCount,
                 network)) {
    return false;
  }
  shownNetwork_.Swap(network);
  shown_ = ShownSnapshot{run, id};
  ++networkVersion_;
  if (listener_) listener_->SelectionChanged();
  return true;
}

bool RunSession::SelectNearest(std::size_t run, std::uint64_t id) {
  if (Select(run, id)) return true;
  if (run > histories_.Earlier().size()) return false;
  const RunHistory& history = HistoryOf(run);
  const std::optional<std::size_t> at = history.Find(id);
  if (!at) return false;
  const std::vector<Snapshot>& snapshots = history.Snapshots();
  const auto n = static_cast<std::ptrdiff_t>(snapshots.size());
  // Searches outwards, the earlier neighbour first at each distance: from index 5 it tries 4, 6,
  // 3, 7 and so on. The first one with a state ends the search, whatever Select makes of it.
  for (std::ptrdiff_t d = 1; d < n; ++d) {
    for (const std::ptrdiff_t i :
         {static_cast<std::ptrdiff_t>(*at) - d, static_cast<std::ptrdiff_t>(*at) + d}) {
      if (i >= 0 && i < n && snapshots[static_cast<std::size_t>(i)].State) {
        return Select(run, snapshots[static_cast<std::size_t>(i)].Id);
      }
    }
  }
  return false;
}

bool RunSession::SelectAt(std::int32_t index) {
  const std::size_t run = shown_ ? shown_->Run : 0;
  const RunHistory& history = HistoryOf(run);
  const std::vector<std::size_t> steppable = Steppable(history);
  // The sign is tested before the cast, as a negative index would turn into a huge unsigned one.
  if (index < 0 || static_cast<std::size_t>(index) >= steppable.size()) return false;
  return Select(run, history.Snapshots()[steppable[static_cast<std::size_t>(index)]].Id);
}

void RunSession::SelectLatest() {
  if (!shown_) return;
  ForgetSelection();
  // The weights shown change back to the run's, which ForgetSelection does not count.
  ++networkVersion_;
}

bool RunSession::SelectBest() {
  const RunHistory& current = histories_.Current();
  const std::optional<std::size_t> best = current.Best();
  if (!best) return false;
  return Select(0, current.Snapshots()[*best].Id);
}

bool RunSession::StepSelection(int delta) {
  const std::size_t run = shown_ ? shown_->Run : 0;
  const RunHistory& history = HistoryOf(run);
  const std::vector<std::size_t> steppable = Steppable(history);
  const std::optional<std::size_t> at = PlaceInSpan(steppable);
  if (!at) return false;
  // From a snapshot of the abandoned branch, a step back goes to where the branch left the run.
  const bool offSpan = shown_ && ShownEntry() != nullptr && ShownEntry()->Abandoned;
  // An abandoned snapshot's place is already the one where its branch left the run, so a step back
  // must not skip it. With steppable 0, 1, 4 and 3 shown, the place is 1: a delta of -1 gives 1 -
  // 1 + 1 = 1, snapshot 1, and +1 gives 2, snapshot 4.
  auto i = static_cast<std::ptrdiff_t>(*at) + delta + (offSpan && delta < 0 ? 1 : 0);
  if (delta == 0 || i < 0 || i >= static_cast<std::ptrdiff_t>(steppable.size())) return false;
  return Select(run, history.Snapshots()[steppable[static_cast<std::size_t>(i)]].Id);
}

bool RunSession::SelectFirst() { return SelectAt(0); }

// The return type is deduced from `learn`, so this definition has to stand before the methods that
// call it.
template <class Learn>
auto RunSession::LearnAsBatch(const Learn& learn) {
  if (shown_) ContinueFromShown();
  countKnown_ = true;
  lastBatch_ = {};
  if (listener_) listener_->BatchStarting(false);
  // Taken after the snapshot was continued, which sets the count back. If the run stood at 5000
  // and the snapshot at 2000, learning 10 examples gives 2010 - 2000 = 10; an earlier reading
  // would give -2990 and record nothing.
  const double before = trainer_.MainNetwork.LearnedCount;
  auto result = learn();
  const double learned = trainer_.MainNetwork.LearnedCount - before;
  if (learned > 0.0) {
    AfterNetworkChange();
    Record(SnapshotKind::Batch);
  }
  if (listener_) listener_->BatchEnded(static_cast<std::int64_t>(learned));
  return result;
}

LearningTrace RunSession::LearnExampleAt(const Positions& at) {
  return LearnAsBatch([&] { return trainer_.LearnExampleAt(at, topology_, geometry_); });
}

std::int64_t RunSession::LearnDemonstrations(const std::vector<Demonstration>& demonstrations,
                                             std::int32_t passes) {
  return LearnAsBatch([&] {
    const std::int64_t learned =
        trainer_.LearnDemonstrations(demonstrations, passes, topology_, geometry_);
    // Noted inside the learning step, so the history carries the mark before LearnAsBatch records
    // its snapshot and the listener looks.
    if (learned > 0) histories_.Current().NoteDemonstrated();
    return learned;
  });
}

bool RunSession::ContinueFromShown() {
  const Snapshot* entry = ShownEntry();
  if (entry == nullptr || !entry->State) return false;
  const ShownSnapshot shown = *shown_;
  // This and the copy of shown_ are needed beyond `entry`: Resume rearranges the histories and
  // ForgetSelection clears shown_. Sharing ownership keeps the state alive until it is restored.
  const std::shared_ptr<const RunState> state = entry->State;
  // The agent plays on from where it is; only the run goes back.
  const Positions at = trainer_.At;
  Replaced why = Replaced::Continued;
  if (shown.Run > 0) {
    // Copied, as the history they come from is moved by Resume below.
    const std::string topology = ShownHistory()->Topology();
    const std::uint64_t seed = ShownHistory()->Seed();
    const NetworkSize size = MeasureTopology(topology);
    // Thrown before the trainer, the histories or topology_ are touched, so a refusal leaves the
    // selection and the run as they were.
    if (size.Bytes > kMaxNetworkBytes) throw NetworkTooLargeError(size);
    trainer_.SetRunSeed(seed);
    trainer_.Build(topology);
    // Resume counts earlier runs from 0, hence Run - 1. It has to come before ContinueFrom, which
    // acts on whichever history is current.
    histories_.Resume(shown.Run - 1);
    topology_ = topology;
    why = Replaced::Resumed;
    if (listener_) listener_->SeedChanged(seed);
  }
  // Needs a network of the snapshot's shape, which the build above provides for an earlier run and
  // the current run has already.
  trainer_.Restore(*state);
  trainer_.At = at;
  countKnown_ = true;
  histories_.Current().ContinueFrom(shown.Id);
  edits_.clear();
  lastBatch_ = {};
  ForgetSelection();
  AfterNetworkChange();
  if (listener_) {
    listener_->HistoryChanged();
    listener_->RuleChanged();
    listener_->NetworkReplaced(why);
  }
  return true;
}

std::optional<double> RunSession::WeightAt(const WeightPlace& place) const {
  const TAVO_NEURON* neuron = NeuronAt(ShownNetwork(), place);
  if (neuron == nullptr) return std::nullopt;
  return WeightOf(*neuron, place);
}

bool RunSession::EditWeight(const WeightPlace& place, double value, std::string* error) {
  const auto refuse = [error](const char* message) {
    if (error != nullptr) *error = Tr(message);
    return false;
  };
  // The test for a finite value is needed beside the limit, because a NaN compares false with
  // everything and would pass it.
  if (!std::isfinite(value) || std::abs(value) > kMaxEditedWeight) {
    return refuse(kBadWeightMessage);
  }
  // Tested on the network shown before continuing from it, so a wrong place does not cost the user
  // the selection.
  if (NeuronAt(ShownNetwork(), place) == nullptr) return refuse(kNoSuchWeightMessage);
  if (shown_) ContinueFromShown();
  // Looked up again: continuing replaces the run's network and clears the shown one, so the neuron
  // found above is no longer the one to change.
  TAVO_NEURON* neuron = NeuronAt(trainer_.MainNetwork, place);
  if (neuron == nullptr) return refuse(kNoSuchWeightMessage);
  double& weight = WeightOf(*neuron, place);
  // No edit and no snapshot for an equal value, so undo never has a step that changes nothing.
  if (weight == value) return true;
  // The order matters: the old weight is kept first, then changed, then recorded, so that the
  // snapshot captures the new weight and RecordState can replace the 0 with its id.
  edits_.push_back({place, weight, 0});
  weight = value;
  ++networkVersion_;
  Record(SnapshotKind::Edit);
  if (listener_) listener_->NetworkEdited();
  return true;
}

bool RunSession::TypeWeight(const WeightPlace& place, std::string_view text, std::string* error) {
  const std::optional<double> value = ReadTypedNumber(text);
  if (!value) {
    if (error != nullptr) *error = Tr(kBadWeightMessage);
    return false;
  }
  return EditWeight(place, *value, error);
}

bool RunSession::UndoEdit() {
  RunHistory& current = histories_.Current();
  // Undo drops the latest snapshot, so that one must be the edit's own. If anything else was
  // recorded since, the ids differ and nothing is undone.
  if (edits_.empty() || current.Empty() || current.Snapshots().back().Id != edits_.back().Id) {
    return false;
  }
  // The weight is restored in MainNetwork, so the run as it is comes back into view first.
  if (shown_) SelectLatest();
  const Edit edit = edits_.back();
  edits_.pop_back();
  if (TAVO_NEURON* neuron = NeuronAt(trainer_.MainNetwork, edit.Place)) {
    WeightOf(*neuron, edit.Place) = edit.Before;
  }
  // With the edit's snapshot gone, the one before it is the latest again. After two edits in a row
  // that is the first edit's, so its id matches and it can be undone next.
  current.DropLatest();
  ++networkVersion_;
  if (listener_) {
    listener_->HistoryChanged();
    listener_->NetworkEdited();
  }
  return true;
}
