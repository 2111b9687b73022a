#include "run/batch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "run/session.h"
#include "tests/run/same_run.h"

namespace {

// Counts what a listener hears, to see that adoption tells it what LearnBatch tells.
struct Heard : SessionListener {
  int starting = 0;
  int ended = 0;
  int history = 0;
  // Holds the latest progress value, not a count of steps, because merged progress may reach the
  // listener in fewer calls.
  std::int64_t lastStep = 0;
  void BatchStarting(bool) override { ++starting; }
  void BatchStep(std::int64_t done, std::int64_t) override { lastStep = done; }
  void BatchEnded(std::int64_t) override { ++ended; }
  void HistoryChanged() override { ++history; }
};

// One session drives LearnBatch; the other hands every batch to a worker that learns it
// `stepsPerSlice` steps at a time, adopting the events as they come.
class HandedOver {
 public:
  explicit HandedOver(bool freshWorker = false, int stepsPerSlice = 1)
      : freshWorker_(freshWorker), stepsPerSlice_(stepsPerSlice) {}

  std::int64_t Learn(RunSession& session, std::int64_t count, bool& start,
                     std::int64_t stopAfterSteps = -1,
                     const std::function<void()>& meanwhile = {}) {
    if (freshWorker_ || !worker_) worker_ = std::make_unique<BatchWorker>();
    const std::string job = BatchHandover::Begin(session, count, start);
    worker_->Begin(job);
    std::int64_t steps = 0;
    std::int64_t learned = -1;
    bool going = true;
    bool ended = false;
    while (!ended) {
      if (going) {
        // A batch stopped after some steps goes a step a slice, to stop where the other does.
        const int slice = stopAfterSteps >= 0 ? 1 : stepsPerSlice_;
        int stepsInSlice = 0;
        going = worker_->Advance([&] { return ++stepsInSlice >= slice; });
        ++steps;
        if (stopAfterSteps >= 0 && steps >= stopAfterSteps) worker_->Stop();
      }
      if (meanwhile) meanwhile();
      ended = BatchHandover::Adopt(session, worker_->TakeEvents(), start, &learned);
      if (!going && !ended) ADD_FAILURE() << "the worker ended without an end event";
      if (!going) break;
    }
    return learned;
  }

 private:
  bool freshWorker_;
  int stepsPerSlice_;
  std::unique_ptr<BatchWorker> worker_;
};

struct Batch {
  std::int64_t Count;
  bool CheckStart;              // "Start" checked before it
  int ShowFirst;                // -1, or the span index shown before it
  std::int64_t StopAfterSteps;  // -1 runs it to its end
};

struct Case {
  const char* Name;
  const char* Topology;
  std::uint64_t Seed;
  bool Scoring;
  std::int64_t Interval;  // 0: the session's own
  std::vector<Batch> Batches;
  bool RestartKeepsRun = false;  // tavomove-train's way with a fresh start
  bool EndOnGridOnly = false;    // a link's replay: batch ends scored on the grid only
};

const Case kCases[] = {
    {"first batch starts afresh, the rest learn on",
     "4-5-2",
     7,
     false,
     0,
     {{2000, false, -1, -1}, {1500, false, -1, -1}, {3, false, -1, -1}}},
    {"scored points inside long batches",
     "4-5-2",
     11,
     true,
     700,
     {{2000, false, -1, -1}, {2600, false, -1, -1}, {0, false, -1, -1}}},
    {"two inputs, a restart making a second run",
     "2-8-2",
     3,
     true,
     1000,
     {{2500, false, -1, -1}, {1200, true, -1, -1}, {900, false, -1, -1}}},
    {"from a snapshot shown, leaving a branch",
     "4-5-2",
     5,
     true,
     500,
     {{1200, false, -1, -1}, {1200, false, -1, -1}, {800, false, 1, -1}}},
    {"stopped at a progress step",
     "4-16-16-2",
     2,
     true,
     0,
     {{30000, false, -1, 3}, {4000, false, -1, -1}}},
    {"the session's own scored points", "4-5-2", 19, true, 0, {{150000, false, -1, -1}}},
    {"no network yet", "", 1, true, 0, {{50, false, -1, -1}}},
    {"a fresh start that keeps its run",
     "4-5-2",
     4,
     true,
     900,
     {{2500, false, -1, -1}, {1000, true, -1, -1}},
     true},
    {"small batches scored on the grid only",
     "4-5-2",
     6,
     true,
     100,
     {{50, false, -1, -1}, {50, false, -1, -1}, {30, false, -1, -1}, {120, false, -1, -1}},
     false,
     true},
};

TEST(BatchHandover, GivesWhatLearnBatchGives) {
  // A slice of three steps hands over three steps' progress at once, as the page's worker does.
  for (const auto& [freshWorker, stepsPerSlice] : {std::pair{false, 1}, {true, 1}, {false, 3}}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.Name) + (freshWorker ? ", a fresh worker per batch" : "") +
                   (stepsPerSlice > 1 ? ", three steps a slice" : ""));
      RunSession direct;
      RunSession handed;
      Heard heardDirect;
      Heard heardHanded;
      direct.SetListener(&heardDirect);
      handed.SetListener(&heardHanded);
      for (RunSession* s : {&direct, &handed}) {
        s->SetTopology(c.Topology);
        s->SetScoring(c.Scoring);
        s->SetStepInterval(c.Interval);
        s->SetRestartKeepsRun(c.RestartKeepsRun);
        s->SetEndScoredOnGridOnly(c.EndOnGridOnly);
        // A session has no network until one is built; no topology builds none.
        if (*c.Topology != '\0') {
          s->RepeatRun(c.Seed);
        } else {
          s->SetRunSeed(c.Seed);
        }
      }
      HandedOver over(freshWorker, stepsPerSlice);
      bool startDirect = true;
      bool startHanded = true;
      for (const Batch& b : c.Batches) {
        if (b.CheckStart) startDirect = startHanded = true;
        if (b.ShowFirst >= 0) {
          ASSERT_TRUE(direct.SelectAt(b.ShowFirst));
          ASSERT_TRUE(handed.SelectAt(b.ShowFirst));
        }
        std::int64_t steps = 0;
        const std::int64_t learnedDirect =
            direct.LearnBatch(b.Count, startDirect, [&](std::int64_t, std::int64_t) {
              return b.StopAfterSteps < 0 || ++steps < b.StopAfterSteps;
            });
        const std::int64_t learnedHanded =
            over.Learn(handed, b.Count, startHanded, b.StopAfterSteps);
        EXPECT_EQ(learnedDirect, learnedHanded);
        EXPECT_EQ(startDirect, startHanded);
        if (b.StopAfterSteps > 0) {
          EXPECT_LT(learnedHanded, b.Count);
        }
        ExpectSameRun(direct, handed, false);
        // What the note on scoring counts: the handover merges steps in a row, but counts them.
        EXPECT_EQ(direct.LastBatch().Points, handed.LastBatch().Points);
        EXPECT_EQ(direct.LastBatch().Steps, handed.LastBatch().Steps);
      }
      EXPECT_EQ(heardDirect.starting, heardHanded.starting);
      EXPECT_EQ(heardDirect.ended, heardHanded.ended);
      EXPECT_EQ(heardDirect.history, heardHanded.history);
      EXPECT_EQ(heardDirect.lastStep, heardHanded.lastStep);
    }
  }
}

// Small batches in a row with their ends scored on the grid only score where one long batch of
// them all scores: on the grid, and at the end of the last, scored as usual.
TEST(SessionBatch, SmallBatchesScoredOnTheGridScoreAsOneLongBatch) {
  RunSession small;
  RunSession one;
  for (RunSession* s : {&small, &one}) {
    s->SetTopology("4-5-2");
    s->SetScoring(true);
    s->SetStepInterval(100);
    s->RepeatRun(8);
  }
  // The network as built learns on, so that its first snapshot (0 examples) is on the curve.
  bool start = false;
  small.SetEndScoredOnGridOnly(true);
  for (const std::int64_t count : {50, 50, 30, 120, 20}) small.LearnBatch(count, start);
  small.SetEndScoredOnGridOnly(false);
  small.LearnBatch(25, start);
  bool oneStart = false;
  one.LearnBatch(295, oneStart);

  std::vector<const Snapshot*> scored;
  std::vector<double> unscored;
  for (const Snapshot& s : small.Histories().Current().Snapshots()) {
    if (s.Score) {
      scored.push_back(&s);
    } else {
      unscored.push_back(s.Examples);
    }
  }
  EXPECT_EQ(unscored, (std::vector<double>{50, 130, 250, 270}));
  std::vector<const Snapshot*> oneScored;
  for (const Snapshot& s : one.Histories().Current().Snapshots()) oneScored.push_back(&s);
  ASSERT_EQ(oneScored.size(), 4u);
  ASSERT_EQ(scored.size(), 4u);
  for (std::size_t i = 0; i < scored.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(scored[i]->Examples, (std::vector<double>{0, 100, 200, 295})[i]);
    EXPECT_EQ(scored[i]->Examples, oneScored[i]->Examples);
    EXPECT_TRUE(SameScore(scored[i]->Score, oneScored[i]->Score));
  }
}

// The page plays on while its worker learns: the batch's network and history are LearnBatch's,
// and the agent goes on from where the play took it.
TEST(BatchHandover, PlayGoesOnDuringTheBatch) {
  RunSession direct;
  RunSession handed;
  for (RunSession* s : {&direct, &handed}) {
    s->SetTopology("4-5-2");
    s->SetScoring(true);
    s->SetStepInterval(5000);
    s->RepeatRun(23);
  }
  bool startDirect = true;
  bool startHanded = true;
  HandedOver over;
  direct.LearnBatch(150000, startDirect);
  over.Learn(handed, 150000, startHanded);
  ExpectSameRun(direct, handed, false);
  direct.LearnBatch(12000, startDirect);
  // The play goes on, reaching the target, which draws new positions from the play's stream.
  over.Learn(handed, 12000, startHanded, -1, [&] {
    // The target is put on the agent's position cut to whole pixels, less than a pixel away on
    // each axis, so the squares overlap and the next Tick hits.
    for (int i = 0; i < 3; ++i) {
      const Positions at = handed.Trainer().At;
      handed.MoveTarget(static_cast<std::int32_t>(at.AgentX), static_cast<std::int32_t>(at.AgentY));
      EXPECT_TRUE(handed.Tick().Hit);
    }
  });
  // The last argument is true from here on because only the handed session has played, so the two
  // agents and their play draws no longer match.
  ExpectSameRun(direct, handed, true);
  const RunState played = handed.Trainer().Capture();
  EXPECT_GT(played.PlayDraws, direct.Trainer().Capture().PlayDraws) << "no hit in the play";
  // The next batch, after the play, is again the one LearnBatch learns.
  direct.LearnBatch(1000, startDirect);
  // Checks that the play left no trace in the examples of a later batch, not just in those of the
  // batch it ran beside.
  over.Learn(handed, 1000, startHanded);
  ExpectSameRun(direct, handed, true);
}

TEST(BatchHandover, RefusesWhatIsNoJobOrEvent) {
  RunSession session;
  session.SetTopology("4-5-2");
  session.RepeatRun(1);
  bool start = true;
  const std::string job = BatchHandover::Begin(session, 100, start);
  BatchWorker worker;
  // Apart from the empty text and the lone heading, the job is cut by one character and lengthened
  // by one, so Begin has to check that the text ends exactly where the job does.
  for (const std::string& bad :
       {std::string(), std::string("[NEURON NETWORK]"), job.substr(0, job.size() - 1), job + "x"}) {
    EXPECT_THROW(worker.Begin(bad), std::invalid_argument);
  }
  // The same worker takes the good job after four refusals, so a refused job must not spoil it.
  worker.Begin(job);
  while (worker.Advance()) {
  }
  const std::string events = worker.TakeEvents();
  for (const std::string& bad : {std::string("Q"), events.substr(0, events.size() - 2)}) {
    RunSession other;
    other.SetTopology("4-5-2");
    other.RepeatRun(1);
    bool otherStart = true;
    // Opens the same kind of batch as in `session`, so that the damaged events are what differs
    // from the adoption that succeeds below.
    BatchHandover::Begin(other, 100, otherStart);
    EXPECT_THROW(BatchHandover::Adopt(other, bad, otherStart), std::invalid_argument);
  }
  EXPECT_TRUE(BatchHandover::Adopt(session, events, start));
  EXPECT_EQ(session.Trainer().MainNetwork.LearnedCount, 100.0);
}

// Pausing the batch at every progress step learns the bits of one go.
TEST(SessionBatch, PiecesGiveTheBitsOfOneGo) {
  RunSession once;
  RunSession pieces;
  for (RunSession* s : {&once, &pieces}) {
    s->SetTopology("4-16-16-2");
    s->SetScoring(true);
    s->SetStepInterval(20000);
    s->RepeatRun(8);
  }
  bool startOnce = true;
  bool startPieces = true;
  once.LearnBatch(100000, startOnce);
  SessionBatch batch(pieces, 100000, startPieces);
  int advances = 0;
  while (batch.Advance({}, [] { return true; })) ++advances;
  EXPECT_EQ(batch.Finish(), 100000);
  // Without this, a batch that ran through without pausing would pass too, and the test would show
  // nothing about pieces.
  EXPECT_GT(advances, 3);
  EXPECT_FALSE(startPieces);
  ExpectSameRun(once, pieces, false);
}

}  // namespace
