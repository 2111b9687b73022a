// The run as both windows see it: one object that owns the trainer and the history of the run,
// takes the windows' commands and announces with signals what happened. The windows connect to
// it and never to each other.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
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

// What F2 and the button "Náhled sítě" ask of the network view.
enum class ViewRequest {
  Toggle,  // open it, bring it back when minimised, or close it
  Open,    // open it or bring it back
  Close,   // close it, unless it is minimised: then bring it back
};

// The largest magnitude a weight typed by hand may have.
inline constexpr double kMaxEditedWeight = 1e6;

// A snapshot the windows show instead of the run as it is: of the current run (Run 0) or of
// earlier run Run - 1.
struct ShownSnapshot {
  std::size_t Run = 0;
  std::uint64_t Id = 0;
  bool operator==(const ShownSnapshot&) const = default;
};

class RunModel : public QObject {
  Q_OBJECT

 public:
  explicit RunModel(QObject* parent = nullptr);
  ~RunModel() override;

  // The run: its network, positions, seed and rule.
  MoveTrainer& Trainer() { return trainer_; }
  const MoveTrainer& Trainer() const { return trainer_; }
  // The histories of the current run and of the earlier ones.
  const RunHistories& Histories() const { return histories_; }

  // The topology box's text, which chooses between four inputs and two at every use; the main
  // window hands over every change.
  void SetTopology(std::string topology);
  const std::string& Topology() const { return topology_; }
  // The playfield's and the squares' sizes.
  void SetGeometry(const PlayGeometry& geometry) { geometry_ = geometry; }
  const PlayGeometry& Geometry() const { return geometry_; }

  // Starts the run anew from `seed` (the positions and every other stream), nothing else.
  void SetRunSeed(std::uint64_t seed);
  // Builds a new network from the topology. Throws NetworkTooLargeError, changing nothing.
  void Build();
  // Replaces the network by the one in `fileName`; returns its topology text. A file that holds
  // the run's own section continues that run (`run` tells, as MoveTrainer::Load). Throws
  // NetworkTooLargeError, changing nothing.
  std::string Load(const std::string& fileName, SavedRun* run = nullptr);
  // Saves the network shown (a snapshot's when one is shown) with its run to `fileName`.
  // Throws FileWriteError, leaving the file as it was.
  void Save(const std::string& fileName);
  // Starts the run again from `seed`: builds from the topology and places agent and target
  // anew. A topology too large throws NetworkTooLargeError before anything changes.
  void RepeatRun(std::uint64_t seed);

  // One play tick with the network shown.
  TickOutcome Tick();
  // Places agent and target anew.
  void NewPositions();
  // Moves the target to (x, y).
  void MoveTarget(std::int32_t x, std::int32_t y);

  // Learns `count` examples as "Učení" does, from the snapshot shown if one is (which then
  // becomes the run's, and `start` is cleared). `start` as MoveTrainer::LearnBatch; `keepGoing`
  // hears of each progress step after the windows did and may stop the batch. Returns the
  // examples learned.
  std::int32_t LearnBatch(
      std::int32_t count, bool& start,
      const std::function<bool(std::int32_t done, std::int32_t count)>& keepGoing);

  // Whether the windows want scores: the network view scores only while it is open.
  void SetScoring(bool wanted);
  bool Scoring() const { return scoring_; }

  // The learning rate and momentum of the next batch; false when out of range, changing nothing.
  bool SetRule(const LearningRule& rule);

  // The network the windows show and play: the shown snapshot's, else the run's.
  TAVO_NETWORK& ShownNetwork();
  // The snapshot shown, if any.
  const std::optional<ShownSnapshot>& Shown() const { return shown_; }
  // The snapshot itself and the history it belongs to; null when none is shown.
  const Snapshot* ShownEntry() const;
  const RunHistory* ShownHistory() const;
  // Shows snapshot `id` of run `run` (0 the current one); the current run's latest shows the
  // run as it is. False when there is no such snapshot or it kept no state.
  bool Select(std::size_t run, std::uint64_t id);
  // Shows the run as it is.
  void SelectLatest();
  // Shows the current run's best snapshot (or the run as it is when that is the latest).
  bool SelectBest();
  // Steps `delta` snapshots with a state from the one shown within its run (from the run as it
  // is when none is shown); Home and End go to the first and the latest.
  bool StepSelection(int delta);
  bool SelectFirst();
  // Makes the snapshot shown the run's network; the current run's snapshots after it stay as an
  // abandoned branch. False when none is shown.
  bool ContinueFromShown();

  // Sets a weight of the network shown (first making its snapshot the run's); false with a
  // Czech message in `error` for a value that is not a number or beyond kMaxEditedWeight, or a
  // place the network lacks, changing nothing.
  bool EditWeight(const WeightPlace& place, double value, QString* error);
  // Reads the weight at `place` of the network shown; nothing for a place it lacks.
  std::optional<double> WeightAt(const WeightPlace& place);
  // Undoes the latest edit since the last batch; false when there is none.
  bool UndoEdit();

  // Counts every change of the weights shown, so that what is drawn from them knows when to be
  // drawn anew.
  std::uint64_t NetworkVersion() const { return networkVersion_; }

  // The stall of the agent, when it stands still away from the target.
  const std::optional<Stall>& CurrentStall() const { return stall_; }

  // Whether the network view is open (the view tells), and asking it to open or close.
  bool ViewOpen() const { return viewOpen_; }
  void SetViewOpen(bool open);
  void RequestView(ViewRequest request) { emit ViewRequested(request); }
  // Whether the steering field is wanted on the playfield (the view tells).
  bool FieldWanted() const { return fieldWanted_; }
  void SetFieldWanted(bool wanted);
  // The main window's frame, beside which the network view goes; and asking the main window
  // to move so that both fit.
  void SetMainFrame(const QRect& frame, const QSize& client, int controlsHeight) {
    mainFrame_ = frame;
    mainDecoration_ = frame.size() - client;
    mainControls_ = controlsHeight;
  }
  const QRect& MainFrame() const { return mainFrame_; }
  // What the desktop adds around a window's own area (title bar and borders), as around the
  // main window's.
  const QSize& Decoration() const { return mainDecoration_; }
  // Pixels from the main window frame's top to the bottom of its controls, above the playfield.
  int MainControlsHeight() const { return mainControls_; }
  void RequestMainWindowMove(const QPoint& to) { emit MainWindowMoveRequested(to); }
  // The program is ending: the main window closed, and the view closes with it.
  void SetEnding() { ending_ = true; }
  bool Ending() const { return ending_; }

  // What the file last loaded said of its run.
  SavedRun LastLoad() const { return lastLoad_; }

 signals:
  void NetworkReplaced(Replaced why);
  void SeedChanged(quint64 seed);
  void Ticked(const TickOutcome& outcome);
  void PositionsMoved();
  void BatchStarting(bool restart);
  void BatchStep(std::int32_t done, std::int32_t count);
  void BatchEnded(std::int32_t learned);
  void HistoryChanged();
  void SelectionChanged();
  void RuleChanged();
  void NetworkEdited();
  void StallChanged();
  void ViewOpenChanged(bool open);
  void ViewRequested(ViewRequest request);
  void FieldWantedChanged(bool wanted);
  void MainWindowMoveRequested(const QPoint& to);

 private:
  void StartHistory(SnapshotKind kind);
  void Record(SnapshotKind kind, bool score);
  std::optional<SteeringScore> ScoreNow();
  void ScoreLatest();
  void ForgetSelection();
  void AfterNetworkChange();
  TAVO_NEURON* NeuronAt(TAVO_NETWORK& network, const WeightPlace& place);
  void FeedStall(bool placedAnew);

  MoveTrainer trainer_;
  RunHistories histories_;
  std::string topology_;
  PlayGeometry geometry_ = kWindowGeometry;
  bool scoring_ = false;
  std::uint64_t networkVersion_ = 0;

  std::optional<ShownSnapshot> shown_;
  TAVO_NETWORK shownNetwork_;

  struct Edit {
    WeightPlace Place;
    double Before = 0.0;
    std::uint64_t Id = 0;
  };
  std::vector<Edit> edits_;
  // Scores an edited network once the edits pause, so a turning wheel never waits for it.
  QTimer editScore_;

  // The scoring of a long batch takes no more than a fifth of its time.
  QElapsedTimer batchClock_;
  qint64 scoringTime_ = 0;

  StallDetector stallDetector_;
  std::optional<Stall> stall_;

  bool viewOpen_ = false;
  bool fieldWanted_ = false;
  QRect mainFrame_;
  QSize mainDecoration_;
  int mainControls_ = 0;
  bool ending_ = false;
  SavedRun lastLoad_ = SavedRun::None;
};
