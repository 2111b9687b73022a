// The run as every front end drives it: the trainer and the histories of the current run and the
// earlier ones; building, loading, saving and repeating; play; batches with their progress, their
// stop and their scores on a fixed grid; what is shown (the run as it is or a snapshot of its
// past), stepping through it, the best and the latest, going on from a snapshot; hand edits and
// their undo; and the learning rule. The windows, tavomove-train and the web page call it and show
// what it tells them; none of them decides anything about the run.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "run/history.h"
#include "run/stall_detector.h"
#include "run/trainer.h"

// Why the run's network was replaced.
enum class Replaced {
  Built,      // "Vytvořit síť"
  Loaded,     // a network file
  Repeated,   // "Opakovat": the run again from a seed
  Resumed,    // an earlier run taken up again from one of its snapshots
  Continued,  // the current run taken up again from one of its snapshots
};

// A weight of the network: input `Input` of neuron `Neuron` of layer `Layer`, or its bias
// weight when `Input` is -1.
struct WeightPlace {
  std::int32_t Layer = 0;
  std::int32_t Neuron = 0;
  std::int32_t Input = -1;
  bool operator==(const WeightPlace&) const = default;
};

// A command the run refuses, with the Czech message that says why; the run is left as it was.
class RunRefusedError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An edited network is scored once the edits have paused this long while the run is scored:
// each front end then calls RunSession::ScoreEditsPaused, so that all show the same curve and
// best.
inline constexpr int kEditScorePauseMilliseconds = 250;

// The largest magnitude a weight typed by hand may have.
inline constexpr double kMaxEditedWeight = 1e6;

// A snapshot shown instead of the run as it is: of the current run (Run 0) or of earlier run
// Run - 1.
struct ShownSnapshot {
  std::size_t Run = 0;
  std::uint64_t Id = 0;
  bool operator==(const ShownSnapshot&) const = default;
};

// Where the history slider stands: the snapshots of the shown run that can be stepped through
// (kept, not abandoned), and the index among them of what is shown.
struct HistorySpan {
  std::int32_t Count = 0;
  std::int32_t At = 0;
};

// Hears what a session did. Every call comes from inside one of the session's own calls, on the
// thread that made it; a listener may read the session but must not drive it from there.
class SessionListener {
 public:
  virtual ~SessionListener() = default;
  // The network was replaced, for the reason given.
  virtual void NetworkReplaced(Replaced /*why*/) {}
  virtual void SeedChanged(std::uint64_t /*seed*/) {}
  virtual void Ticked(const TickOutcome& /*outcome*/) {}
  // Agent and target were placed anew (a hit, "Nová pozice", the target moved).
  virtual void PositionsMoved() {}
  // A batch starts; `restart` when its first example starts the network afresh.
  virtual void BatchStarting(bool /*restart*/) {}
  // The batch has learned `done` of its `count` examples.
  virtual void BatchStep(std::int64_t /*done*/, std::int64_t /*count*/) {}
  // A score of the run as it is starts (it may take a while).
  virtual void ScoreStarting() {}
  // A score ended with these figures, recorded in the history.
  virtual void PointScored(const CurvePoint& /*point*/) {}
  // The run reached a multiple of the save interval within a batch (see SetSaveInterval).
  virtual void SaveDue() {}
  virtual void BatchEnded(std::int64_t /*learned*/) {}
  // A snapshot was recorded, dropped or scored.
  virtual void HistoryChanged() {}
  // Another snapshot, or the run as it is, is shown.
  virtual void SelectionChanged() {}
  virtual void RuleChanged() {}
  // A weight was changed by hand or the change undone.
  virtual void NetworkEdited() {}
  // A stall of the agent began or ended.
  virtual void StallChanged() {}
};

// Hears of a batch's progress with the examples learned and the batch's count; returning false
// stops the batch after the examples already learned.
using SessionProgress = std::function<bool(std::int64_t done, std::int64_t count)>;

class RunSession {
 public:
  // A session whose histories keep within `historyBudget` bytes.
  explicit RunSession(std::size_t historyBudget = kHistoryBudget);

  // Tells `listener` (not owned; may be null) of everything the session does from now on.
  void SetListener(SessionListener* listener) { listener_ = listener; }

  // The run: its network, positions, seed and rule.
  MoveTrainer& Trainer() { return trainer_; }
  const MoveTrainer& Trainer() const { return trainer_; }
  // The histories of the current run and of the earlier ones.
  const RunHistories& Histories() const { return histories_; }

  // The topology text that chooses between four inputs and two at every use (the window's
  // topology box) and that Build and RepeatRun build.
  void SetTopology(std::string topology) { topology_ = std::move(topology); }
  const std::string& Topology() const { return topology_; }
  // The playfield's and the squares' sizes.
  void SetGeometry(const PlayGeometry& geometry);
  const PlayGeometry& Geometry() const { return geometry_; }

  // Starts every random stream of the run anew from `seed`, nothing else.
  void SetRunSeed(std::uint64_t seed);
  // Builds a new network from the topology with the run's next weights and starts its history.
  // Throws NetworkTooLargeError, or RunRefusedError for a topology that builds no network with
  // outputs (BuildsNetworkWithOutputs), changing nothing.
  void Build();
  // Starts the current run's history anew with the run as it stands, for a run whose seed or
  // rule was set after it was built or loaded.
  void RestartHistory() { StartHistory(); }
  // Starts the run again from `seed`: builds from the topology and places agent and target
  // anew. A topology too large throws NetworkTooLargeError, and one that builds no network with
  // outputs RunRefusedError, before anything changes.
  void RepeatRun(std::uint64_t seed);
  // Replaces the network by the one in the file `fileName` (or in `text`, a file's content); a
  // file with the run's own section continues that run, as `run` tells. Sets the topology to the
  // file's and returns it. Throws NetworkTooLargeError, or RunRefusedError for a file that holds
  // no network with outputs (random bytes, an empty or missing file, another INI file), changing
  // nothing.
  std::string Load(const std::string& fileName, SavedRun* run = nullptr);
  std::string LoadText(std::string_view text, SavedRun* run = nullptr);
  // What the file last loaded said of its run.
  SavedRun LastLoad() const { return lastLoad_; }
  // The Czech warning of the last load that took a file leniently (a damaged run section, or a
  // value read with a default in its place); empty when the file read as written.
  const std::string& LoadWarning() const { return loadWarning_; }
  // Saves the network shown (a snapshot's when one is shown) with its run into `fileName`,
  // keeping the rest of the file. Throws FileWriteError, leaving the file as it was.
  void Save(const std::string& fileName) const;
  // The content of a new network file holding the network shown with its run.
  std::string FileText() const;
  // The same content appended to `file` a piece at a time (see MoveTrainer::AppendFile).
  void AppendFile(PendingFile& file) const;

  // One play tick with the network shown.
  TickOutcome Tick();
  // One play tick in which the learner, not the network, moves the agent by (stepX, stepY)
  // pixels within the playfield; a hit places agent and target anew, as Tick does. The agent
  // steered by hand is never taken for a stalled one.
  TickOutcome SteerTick(double stepX, double stepY);
  // Places agent and target anew.
  void NewPositions();
  // Moves the target to (x, y).
  void MoveTarget(std::int32_t x, std::int32_t y);

  // Learns `count` examples as "Učení" does: from the snapshot shown if one is (which then
  // becomes the run's, and `start` is cleared), else from the run as it is; `start` as
  // MoveTrainer::LearnBatch (a batch whose first example starts the network afresh starts a
  // new run and a new history). While scoring, the run is scored and recorded at every multiple
  // of StepInterval() examples that it passes, and at the end. `keepGoing` hears of each
  // progress step after the listener and may stop the batch. Returns the examples learned.
  std::int64_t LearnBatch(std::int64_t count, bool& start, const SessionProgress& keepGoing = {});

  // Learns one example with agent and target at `at` ("Naučit tento vzor"), as a batch learns
  // its examples but drawing nothing: from the snapshot shown if one is (which then becomes the
  // run's), recorded and scored as a batch of one. Returns every value of the step.
  LearningTrace LearnExampleAt(const Positions& at);
  // Learns the learner's demonstrations `passes` times ("Učit z ukázek"; see
  // MoveTrainer::LearnDemonstrations), from the snapshot shown if one is, recorded and scored as
  // one batch. Returns the examples learned.
  std::int64_t LearnDemonstrations(const std::vector<Demonstration>& demonstrations,
                                   std::int32_t passes);

  // Whether the run is scored at every snapshot (the network view scores only while it is
  // open). Turned on, the latest snapshot is scored if it was not.
  void SetScoring(bool wanted);
  bool Scoring() const { return scoring_; }
  // The score's options: by default as much as the network's size allows (PreviewScoreOptions);
  // given options are used at any size.
  void SetScoreOptions(const std::optional<ScoreOptions>& options) { scoreOptions_ = options; }
  // How the run as it is would be scored now; nothing when it is too large to be.
  std::optional<ScoreOptions> CurrentScoreOptions() const;
  // Examples between the points of a batch that are scored: a multiple of the run's examples
  // learned is such a point. By default the nice number (1, 2, 2.5 or 5 times a power of ten)
  // at which scoring takes at most a fifth of the work of a batch; 0 when nothing is scored.
  std::int64_t StepInterval() const;
  // Sets the interval: 0 restores the default, and below 0 nothing is scored within a batch.
  void SetStepInterval(std::int64_t examples) { stepInterval_ = examples; }
  // With `onGridOnly`, a batch's end is scored only where it lands on the StepInterval grid and
  // is recorded unscored elsewhere, so that many small batches in a row (a link's replay) score
  // as one long batch would; without, the default, every batch's end is scored.
  void SetEndScoredOnGridOnly(bool onGridOnly) { endOnGridOnly_ = onGridOnly; }
  bool EndScoredOnGridOnly() const { return endOnGridOnly_; }
  // Scores the latest snapshot of the current run if it is the run as it is and has no score
  // yet (an edit made since); false when there was nothing to score.
  bool ScoreLatest();
  // What a front end calls once edits have paused for kEditScorePauseMilliseconds: ScoreLatest
  // while the run is scored, nothing otherwise; false when nothing was scored.
  bool ScoreEditsPaused() { return scoring_ && ScoreLatest(); }
  // Makes every batch pause at each multiple of `examples` of the run's examples learned and
  // tell the listener SaveDue (0, the default, never). tavomove-train's --save-every.
  void SetSaveInterval(std::int64_t examples) { saveInterval_ = examples; }
  // A flag that, once set, ends a score before its next episode and drops its figures, and keeps
  // a score from starting (not owned; null for none).
  void SetStop(const std::atomic<bool>* stop) { stop_ = stop; }
  // The memory the histories may take; thinning keeps every run's first, latest and best.
  void SetHistoryBudget(std::size_t bytes) { histories_.SetBudget(bytes); }
  // With `keep`, a batch that starts the network afresh goes on in the history of the network
  // as built instead of starting a new run, so that the curve begins with the network as built
  // (tavomove-train's run); without, as the window does, it starts a new run.
  void SetRestartKeepsRun(bool keep) { restartKeepsRun_ = keep; }

  // The learning rate and momentum of the next batch; false when out of range, changing nothing.
  bool SetRule(const LearningRule& rule);
  // Takes a rate and a momentum typed by the user (a decimal point or comma); on a text that is
  // no number or out of range, returns the Czech message that says what it must be and changes
  // nothing, else returns nothing.
  std::optional<std::string> TypeRule(std::string_view rate, std::string_view momentum);

  // The network shown and played: the shown snapshot's, else the run's.
  TAVO_NETWORK& ShownNetwork();
  const TAVO_NETWORK& ShownNetwork() const;
  // The snapshot shown, if any.
  const std::optional<ShownSnapshot>& Shown() const { return shown_; }
  // The snapshot itself and the history it belongs to; null when none is shown.
  const Snapshot* ShownEntry() const;
  const RunHistory* ShownHistory() const;
  // Examples the network shown has learned.
  double ShownExamples() const;
  // ShownExamples as far as it is known: nothing for the run as it is after a file without its
  // run was loaded ("?" in the window), until a batch (even of no examples) counts anew.
  std::optional<double> ShownCount() const;
  // The scores of the network shown: the snapshot's, or the run's latest snapshot's; nothing when
  // those were not measured.
  std::optional<CurvePoint> ShownPoint() const;
  // The slider's place among the shown run's snapshots.
  HistorySpan Span() const;

  // Shows snapshot `id` of run `run` (0 the current one); the current run's latest snapshot
  // shows the run as it is. False when there is no such snapshot or it kept no state.
  bool Select(std::size_t run, std::uint64_t id);
  // Shows snapshot `id`, or when its state was let go the nearest one kept.
  bool SelectNearest(std::size_t run, std::uint64_t id);
  // Shows the snapshot at `index` of Span() in the shown run.
  bool SelectAt(std::int32_t index);
  // Shows the run as it is.
  void SelectLatest();
  // Shows the current run's best snapshot (or the run as it is when that is the latest).
  bool SelectBest();
  // Steps `delta` places through Span() from what is shown; false at either end.
  bool StepSelection(int delta);
  // Shows the first snapshot of Span().
  bool SelectFirst();
  // Makes the snapshot shown the run's network, an earlier run's taking up that run again with
  // its topology and seed; the current run's snapshots after it stay as an abandoned branch
  // until the next batch. The agent plays on from where it is. False when none is shown. Throws
  // NetworkTooLargeError for an earlier run too large now, changing nothing.
  bool ContinueFromShown();

  // Sets a weight of the network shown (first making its snapshot the run's); false with a
  // Czech message in `error` for a value that is not a number or beyond kMaxEditedWeight, or a
  // place the network lacks, changing nothing.
  bool EditWeight(const WeightPlace& place, double value, std::string* error);
  // EditWeight of a weight typed by the user (a decimal point or comma).
  bool TypeWeight(const WeightPlace& place, std::string_view text, std::string* error);
  // Reads the weight at `place` of the network shown; nothing for a place it lacks.
  std::optional<double> WeightAt(const WeightPlace& place) const;
  // Undoes the latest edit since the last batch; false when there is none.
  bool UndoEdit();

  // Counts every change of the weights shown, so that what is drawn from them knows when to be
  // drawn anew.
  std::uint64_t NetworkVersion() const { return networkVersion_; }
  // The stall of the agent, when it stands still away from the target.
  const std::optional<Stall>& CurrentStall() const { return stall_; }

  // What the latest batch did, for the note on scoring: the steps of progress it reported and
  // the points it recorded after its first step. Both 0 before any batch and once the network
  // was replaced (built, repeated, loaded, or continued from a snapshot).
  struct BatchTally {
    std::int64_t Steps = 0;
    std::int64_t Points = 0;
  };
  const BatchTally& LastBatch() const { return lastBatch_; }

  // What a batch job carries of the session's settings to the session that learns it: see
  // SetScoring, SetScoreOptions, SetStepInterval, SetRestartKeepsRun and SetEndScoredOnGridOnly.
  struct BatchSettings {
    bool Scoring = false;
    std::optional<ScoreOptions> Options;
    std::int64_t StepInterval = 0;
    bool RestartKeepsRun = false;
    bool EndOnGridOnly = false;
  };
  BatchSettings CurrentBatchSettings() const;

  // The batch's side of the session, for a batch learned a piece at a time or learned elsewhere
  // and taken back (run/batch.h); LearnBatch is made of these, and nothing but a batch calls them.
  //
  // Does what every batch does before its first example: a snapshot shown becomes the run's
  // (clearing `start`), the examples learned are known again, the tally starts anew, and the
  // listener hears BatchStarting. Returns whether the first example starts the network afresh.
  bool OpenBatch(std::int64_t count, bool& start);
  // Starts the history of the new run that a batch starting the network afresh begins.
  void StartBatchRun();
  // The batch has learned `done` of its `count` examples, in this session when `learnedHere`
  // (its network changed), standing for `steps` steps of a batch (a worker merges steps in a row);
  // the listener hears BatchStep.
  void BatchStepped(std::int64_t done, std::int64_t count, bool learnedHere,
                    std::int64_t steps = 1);
  // The run reached a multiple of the save interval within the batch; the listener hears SaveDue.
  void BatchSaveDue();
  // The batch changed the run's network: what is drawn from it and the stall start anew.
  void BatchChangedNetwork();
  // Records the run as it is at a point of the batch, scored (while scoring) unless `scored` is
  // false, counted in the tally, and tells the listener.
  void RecordBatchPoint(SnapshotKind kind, bool scored = true);
  // Takes over a point of the batch recorded elsewhere, with its score: the run becomes `state`
  // but for the play, which went on here, and is recorded and told as RecordBatchPoint does.
  // False, taking nothing, for a state that does not fit the run's network.
  bool AdoptBatchPoint(RunState state, SnapshotKind kind,
                       const std::optional<SteeringScore>& score);
  // The batch ended having learned `learned` examples; the listener hears BatchEnded.
  void CloseBatch(std::int64_t learned);
  // Takes the settings of a job to learn, and starts with empty histories: a session that learns
  // jobs for another keeps no history of its own worth looking at.
  void TakeBatchSettings(const BatchSettings& settings);
  std::int64_t SaveInterval() const { return saveInterval_; }

 private:
  struct Edit {
    WeightPlace Place;
    double Before = 0.0;
    std::uint64_t Id = 0;
  };

  const RunHistory& HistoryOf(std::size_t run) const;
  std::vector<std::size_t> Steppable(const RunHistory& history) const;
  std::optional<std::size_t> PlaceInSpan(const std::vector<std::size_t>& steppable) const;
  void StartHistory();
  // Counts a point the running batch records, once it has reported a step.
  void CountBatchPoint() {
    if (lastBatch_.Steps > 0) ++lastBatch_.Points;
  }
  // What a load does once the trainer holds the network read: `topology` and `found` are what
  // the trainer's load gave, `seedBefore` the run seed before it; answers through `run`.
  std::string TakeLoaded(std::string topology, SavedRun found, std::uint64_t seedBefore,
                         SavedRun* run);
  // Refuses a network read that has no outputs, and notes a lenient read for LoadWarning.
  LoadCheck CheckLoaded();
  // Throws what Build would refuse the topology with: too large, or no network with outputs.
  void RefuseUnbuildable() const;
  // Records the run as it is; scored (while scoring) unless it is an edit or `scored` is false.
  void Record(SnapshotKind kind, bool scored = true);
  // Records `state` with `score` and tells the listener.
  void RecordState(RunState state, SnapshotKind kind, const std::optional<SteeringScore>& score);
  // Runs `learn`, which learns on from the network shown, as a batch of its own that starts
  // nothing afresh: told, recorded and scored as one.
  template <class Learn>
  auto LearnAsBatch(const Learn& learn);
  std::optional<SteeringScore> ScoreNow();
  void ForgetSelection();
  void AfterNetworkChange();
  void FeedStall(bool placedAnew);

  MoveTrainer trainer_;
  RunHistories histories_;
  SessionListener* listener_ = nullptr;
  std::string topology_;
  PlayGeometry geometry_ = kWindowGeometry;
  bool scoring_ = false;
  std::optional<ScoreOptions> scoreOptions_;
  std::int64_t stepInterval_ = 0;
  bool endOnGridOnly_ = false;
  std::int64_t saveInterval_ = 0;
  const std::atomic<bool>* stop_ = nullptr;
  bool restartKeepsRun_ = false;
  std::uint64_t networkVersion_ = 0;
  BatchTally lastBatch_;
  std::optional<ShownSnapshot> shown_;
  TAVO_NETWORK shownNetwork_;
  std::vector<Edit> edits_;
  StallDetector stallDetector_;
  std::optional<Stall> stall_;
  SavedRun lastLoad_ = SavedRun::None;
  std::string loadWarning_;
  std::string pendingWarning_;
  bool countKnown_ = true;
};

// Calls `visit` with each field of `s` (RunSession::BatchSettings, const or not) in order.
template <class Settings, class Visit>
requires std::same_as<std::remove_const_t<Settings>, RunSession::BatchSettings>
void VisitFields(Settings& s, Visit&& visit) {
  visit(s.Scoring);
  visit(s.Options);
  visit(s.StepInterval);
  visit(s.RestartKeepsRun);
  visit(s.EndOnGridOnly);
}
