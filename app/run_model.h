// The run as both windows see it: the session that every front end drives, recorded so that a
// link repeats it, with its events turned into Qt signals. The windows give every command that
// changes the run to Recorded(), ask Session() for the rest (play, selection, what is shown) and
// listen to the signals; they never talk to each other.
#pragma once

#include <QObject>
#include <QTimer>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "run/neuron_maps.h"
#include "run/recipe.h"

class RunModel : public QObject {
  Q_OBJECT

 public:
  explicit RunModel(QObject* parent = nullptr);
  ~RunModel() override;
  RunModel(const RunModel&) = delete;
  RunModel& operator=(const RunModel&) = delete;

  // The run's commands, recorded with the "Start" box as the window leaves it.
  RecordedRun& Recorded() { return run_; }
  const RecordedRun& Recorded() const { return run_; }
  // The run's session, for what is shown and played.
  RunSession& Session() { return run_.Session(); }
  const RunSession& Session() const { return run_.Session(); }
  // The session's trainer: its network, positions, seed and rule.
  MoveTrainer& Trainer() { return run_.Session().Trainer(); }
  const MoveTrainer& Trainer() const { return run_.Session().Trainer(); }
  // Tells both windows that a link began a run with its lesson (RecordedRun::CurrentLesson).
  void AnnounceLesson() { emit LessonChanged(); }
  // The neurons' maps of the network shown, with the target where it stands, as both windows
  // draw them: computed anew only when those changed (ShownMaps); null for a network too large.
  const NeuronMaps* Maps() { return maps_.Of(run_.Session()); }
  // Counts each computing of the maps, so that a picture of them knows when to be drawn anew.
  std::uint64_t MapsVersion() const { return maps_.Computed(); }

  // Learns a batch on the batch thread, as the page's worker does: `begin` makes its job here
  // (RecordedRun::BeginBatch, RecipePlayer::BeginBatch), the thread's BatchWorker learns it, and
  // its events are adopted here (RecordedRun::AdoptBatch), the session telling both windows as it
  // goes. A batch that ends within `quiet` milliseconds has ended when this returns, having let
  // nothing else run meanwhile; a longer one goes on while the event loop runs, LongBatch telling
  // of it. `ended` hears the examples learned once the end was adopted, or `failed` after the
  // thread's exception was shown (rethrown inside RunHandler); then the commands that waited run.
  void LearnOnThread(const std::function<std::string()>& begin,
                     std::function<void(std::int64_t learned, bool failed)> ended, int quiet);
  // Whether a batch is under way on the batch thread.
  bool Batching() const { return batching_; }
  // Stops the batch under way after the examples already learned; its end comes as usual.
  void StopBatch();
  // Runs `command` (inside RunHandler) now, or when no batch is under way any more, after the
  // commands that waited before it, so that a command that needs the run never meets a batch.
  void Command(std::function<void()> command);

 signals:
  void NetworkReplaced(Replaced why);
  void SeedChanged(quint64 seed);
  void Ticked(const TickOutcome& outcome);
  void PositionsMoved();
  void BatchStarting(bool restart);
  void BatchStep(qint64 done, qint64 count);
  void BatchEnded(qint64 learned);
  void HistoryChanged();
  void SelectionChanged();
  void RuleChanged();
  void NetworkEdited();
  void StallChanged();
  void LessonChanged();
  // A batch goes on behind the event loop, longer than its quiet time.
  void LongBatch();

 private:
  // Hears the session and emits the model's signals, apart from the model so that the names of
  // the session's events and of the signals do not meet.
  class Relay : public SessionListener {
   public:
    explicit Relay(RunModel& model) : model_(model) {}
    void NetworkReplaced(Replaced why) override { emit model_.NetworkReplaced(why); }
    void SeedChanged(std::uint64_t seed) override { emit model_.SeedChanged(seed); }
    void Ticked(const TickOutcome& outcome) override { emit model_.Ticked(outcome); }
    void PositionsMoved() override { emit model_.PositionsMoved(); }
    void BatchStarting(bool restart) override { emit model_.BatchStarting(restart); }
    void BatchStep(std::int64_t done, std::int64_t count) override {
      emit model_.BatchStep(done, count);
    }
    void BatchEnded(std::int64_t learned) override { emit model_.BatchEnded(learned); }
    void HistoryChanged() override { emit model_.HistoryChanged(); }
    void SelectionChanged() override { emit model_.SelectionChanged(); }
    void RuleChanged() override { emit model_.RuleChanged(); }
    void NetworkEdited() override;
    void StallChanged() override { emit model_.StallChanged(); }

   private:
    RunModel& model_;
  };

  // The thread that learns batches: one BatchWorker kept from batch to batch, as the page keeps
  // its worker, and the mailbox between it and the event loop.
  class BatchThread;

  // Adopts what the batch thread gave since the last time; at the batch's end, tells `ended_`
  // and runs the commands that waited.
  void TakeBatchEvents();
  void RunWaitingCommands();

  RecordedRun run_;
  std::unique_ptr<BatchThread> thread_;
  bool batching_ = false;
  std::function<void(std::int64_t, bool)> ended_;
  std::deque<std::function<void()>> waiting_;
  ShownMaps maps_;
  Relay relay_{*this};
  // Scores an edited network once the edits pause, so a turning wheel never waits for it.
  QTimer editScore_;
};
