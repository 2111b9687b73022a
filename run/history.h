// The history of a run: a snapshot after every batch (and at the points a long batch is scored),
// each able to give the run back exactly as it stood there, within a memory budget; and the
// histories of the runs before the current one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "run/steering_score.h"
#include "run/trainer.h"

// The memory all histories together may take by default: 64 MiB.
inline constexpr std::size_t kHistoryBudget = std::size_t{64} << 20;

// Earlier runs kept beside the current one.
inline constexpr std::size_t kEarlierRuns = 3;

// What led to a snapshot.
enum class SnapshotKind : std::uint8_t {
  Start,  // the network as built, loaded or repeated, before it learned in this run
  Batch,  // the end of a batch
  Step,   // a point inside a long batch where the learning curve was scored
  Edit,   // a weight or bias weight changed by hand
};

// One point of a run's history.
struct Snapshot {
  // Unique within its history and never reused, so a selection survives other changes.
  std::uint64_t Id = 0;
  SnapshotKind Kind = SnapshotKind::Batch;
  // LearnedCount at this point.
  double Examples = 0.0;
  // The rule the run learned with up to this point.
  LearningRule Rule;
  // The scores, when they were measured here.
  std::optional<SteeringScore> Score;
  // True for the snapshots after a point that the run went on from: they stay on the curve
  // until the next batch replaces them.
  bool Abandoned = false;
  // The run as it stood here; null once thinning has let it go (the scores stay).
  std::shared_ptr<const RunState> State;
};

// Bytes a snapshot of `state` takes, its entry included.
std::size_t SnapshotBytes(const RunState& state);

// The snapshots of one run, oldest first.
class RunHistory {
 public:
  // A history of the run of `topology` with the run seed `seed`, the `number`-th run of its
  // session (0 where there is no session to count in).
  RunHistory(std::string topology, std::uint64_t seed, std::uint32_t number = 0);

  const std::string& Topology() const { return topology_; }
  std::uint64_t Seed() const { return seed_; }
  // Which run of its session this is, from 1, counting only the runs kept beside the next one,
  // so that the numbers the user sees have no gaps: runs of one seed ("Start" checked) tell
  // apart.
  std::uint32_t Number() const { return number_; }
  // Whether the run learned the learner's demonstrations ("Učit z ukázek"), which its name in
  // the curve's legend tells, so that it stands apart from a run of the same seed taught by
  // random examples.
  bool Demonstrated() const { return demonstrated_; }
  void NoteDemonstrated() { demonstrated_ = true; }
  const std::vector<Snapshot>& Snapshots() const { return snapshots_; }
  bool Empty() const { return snapshots_.empty(); }

  // Appends a snapshot of `state`, dropping the abandoned snapshots first when `kind` is a
  // batch's or a step's. A state of more than `largestState` bytes is not kept (its scores
  // are). Returns the new snapshot's Id.
  std::uint64_t Record(RunState state, SnapshotKind kind, const std::optional<SteeringScore>& score,
                       std::size_t largestState = kHistoryBudget / 3);
  // Marks every snapshot after the one of `id` as abandoned (the best is then found among the
  // rest); false when there is no such one.
  bool ContinueFrom(std::uint64_t id);
  // Removes the latest snapshot (an edit undone).
  void DropLatest();
  // Gives the snapshot of `id` the scores measured for it later; false when it is gone.
  bool SetScore(std::uint64_t id, const SteeringScore& score);

  // The index of the snapshot of `id`, if it is still there.
  std::optional<std::size_t> Find(std::uint64_t id) const;
  // The best snapshot: the highest hit rate, then the highest direction accuracy, then the
  // earliest (BetterScore), among those scored and not abandoned; nothing when none is.
  std::optional<std::size_t> Best() const { return best_; }

  // Bytes the snapshots' states take now (each entry without its state is a few hundred bytes
  // more, which the budget leaves aside).
  std::size_t Bytes() const { return bytes_; }
  // Lets states go until `excess` bytes are freed or none is left to go: those off a stride
  // first, the oldest first, doubling the stride when none is left off it, so the states kept
  // stay evenly spread with the recent ones closest. The first, the latest and the best stay
  // unless `keepEnds` is false. Returns the bytes freed.
  std::size_t Thin(std::size_t excess, bool keepEnds);

 private:
  std::string topology_;
  std::uint64_t seed_ = 0;
  std::uint32_t number_ = 0;
  bool demonstrated_ = false;
  std::vector<Snapshot> snapshots_;
  void FindBest();

  std::uint64_t nextId_ = 1;
  std::size_t bytes_ = 0;
  std::size_t abandoned_ = 0;
  std::optional<std::size_t> best_;
  // Thinning lets go of the states off `stride_`, from `thinFrom_` on.
  std::uint64_t stride_ = 2;
  std::size_t thinFrom_ = 0;
};

// The current run's history and those of up to kEarlierRuns runs before it, all within one
// memory budget: when it is full, the earlier runs' states are thinned first, then the current
// run's, evenly from the oldest and keeping every run's first, latest and best; only then do
// the earlier runs' first, latest and best go, the oldest run's first.
class RunHistories {
 public:
  explicit RunHistories(std::size_t budget = kHistoryBudget);

  RunHistory& Current() { return current_; }
  const RunHistory& Current() const { return current_; }
  // The earlier runs, the most recent first.
  const std::deque<RunHistory>& Earlier() const { return earlier_; }
  std::size_t Budget() const { return budget_; }
  // Sets the budget and keeps within it at once.
  void SetBudget(std::size_t budget);

  // Starts the history of a new run, numbered one after the latest run kept; the current one
  // becomes the most recent earlier run (unless it holds nothing but its start: a network built
  // and left, whose number the new run then takes), and the oldest beyond kEarlierRuns goes.
  void StartRun(std::string topology, std::uint64_t seed);
  // Makes earlier run `index` the current one again and the current one the most recent
  // earlier run (as StartRun keeps it); false when there is no such run.
  bool Resume(std::size_t index);

  // Records a snapshot in the current run and keeps everything within the budget.
  std::uint64_t Record(RunState state, SnapshotKind kind,
                       const std::optional<SteeringScore>& score);

  // Bytes the states of all histories take now.
  std::size_t Bytes() const;

 private:
  void Fit();

  std::size_t budget_;
  RunHistory current_;
  std::deque<RunHistory> earlier_;
};
