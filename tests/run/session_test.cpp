#include "run/session.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fields/number_text.h"
#include "run/messages.h"
#include "run/view_texts.h"
#include "tests/network_weights.h"

namespace {

// The network the trainer alone makes from `seed` after `examples` learned in one go, as a
// built network whose first batch starts afresh.
std::vector<double> Reference(const char* topology, std::uint64_t seed, std::int32_t examples) {
  MoveTrainer trainer;
  trainer.SetRunSeed(seed);
  trainer.Build(topology);
  bool start = true;
  trainer.LearnBatch(examples, topology, kWindowGeometry, start);
  return Weights(trainer.MainNetwork);
}

// Counts what the session tells, in the order it comes.
struct Heard : SessionListener {
  std::vector<std::string> Events;
  void NetworkReplaced(Replaced) override { Events.push_back("replaced"); }
  void BatchStarting(bool restart) override { Events.push_back(restart ? "restart" : "batch"); }
  void BatchEnded(std::int64_t learned) override {
    Events.push_back("ended " + std::to_string(learned));
  }
  void SelectionChanged() override { Events.push_back("selection"); }
  void RuleChanged() override { Events.push_back("rule"); }
  void NetworkEdited() override { Events.push_back("edited"); }
};

// A session as the window makes it: seeded, built, scored as while the network view is open.
class Session : public ::testing::Test {
 protected:
  void Start(const char* topology, std::uint64_t seed) {
    run.SetTopology(topology);
    run.SetRunSeed(seed);
    run.Build();
    run.SetScoring(true);
  }
  void Learn(std::int64_t count) { EXPECT_EQ(run.LearnBatch(count, start), count); }
  int Abandoned() const {
    int n = 0;
    for (const Snapshot& s : run.Histories().Current().Snapshots()) n += s.Abandoned;
    return n;
  }

  RunSession run;
  bool start = true;
};

// Stepping back shows and plays the network of a snapshot; the slider, the count and the scores
// follow what is shown; going on from it makes it the run's, the later snapshots an abandoned
// branch that neither the slider nor "best" offers, until the next batch drops it.
TEST_F(Session, StepsBackShowsAndGoesOnFromThere) {
  Start("4-5-2", 77);
  for (int batch = 0; batch < 4; ++batch) Learn(500);
  // The fresh start of the first batch, before its first example, then the four batches.
  ASSERT_EQ(run.Histories().Current().Snapshots().size(), 5u);
  EXPECT_EQ(run.Histories().Current().Snapshots().front().Examples, 0.0);
  EXPECT_EQ(run.Span().Count, 5);
  EXPECT_EQ(run.Span().At, 4);

  struct Step {
    const char* what;
    bool (RunSession::*move)();
    double shown;  // examples of the network shown; below 0 when it depends on the scores
    int at;
  };
  const auto back = [](RunSession& r) { return r.StepSelection(-1); };
  const auto forward = [](RunSession& r) { return r.StepSelection(1); };
  ASSERT_TRUE(back(run));
  ASSERT_TRUE(back(run));
  EXPECT_EQ(Weights(run.ShownNetwork()), Reference("4-5-2", 77, 1000));
  EXPECT_EQ(run.ShownExamples(), 1000.0);
  EXPECT_EQ(run.Span().At, 2);
  ASSERT_TRUE(run.ShownPoint());
  EXPECT_EQ(run.ShownPoint()->Examples, 1000.0);
  EXPECT_NE(Weights(run.Trainer().MainNetwork), Reference("4-5-2", 77, 1000));
  // Saving saves what is shown.
  RunSession loaded;
  loaded.LoadText(run.FileText());
  EXPECT_EQ(Weights(loaded.Trainer().MainNetwork), Reference("4-5-2", 77, 1000));
  EXPECT_EQ(loaded.Trainer().MainNetwork.LearnedCount, 1000.0);

  const Step steps[] = {
      {"first", &RunSession::SelectFirst, 0.0, 0},
      {"best", &RunSession::SelectBest, -1.0, -1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_TRUE((run.*s.move)());
    if (s.shown >= 0.0) {
      EXPECT_EQ(run.ShownExamples(), s.shown);
      EXPECT_EQ(run.Span().At, s.at);
    }
  }
  run.SelectLatest();
  EXPECT_FALSE(run.Shown());
  EXPECT_FALSE(forward(run));
  EXPECT_EQ(run.ShownExamples(), 2000.0);
  // The slider's last place is the run as it is.
  ASSERT_TRUE(run.SelectAt(4));
  EXPECT_FALSE(run.Shown());

  // On from the second batch: the two after it are left behind.
  ASSERT_TRUE(run.SelectAt(2));
  ASSERT_TRUE(run.ContinueFromShown());
  EXPECT_FALSE(run.Shown());
  EXPECT_EQ(Weights(run.Trainer().MainNetwork), Reference("4-5-2", 77, 1000));
  EXPECT_EQ(Abandoned(), 2);
  EXPECT_EQ(run.Span().Count, 3);
  EXPECT_EQ(run.Span().At, 2);
  EXPECT_EQ(run.ShownPoint()->Examples, 1000.0);
  // The best is one of the run as it goes on, never of the branch it left.
  const std::optional<std::size_t> best = run.Histories().Current().Best();
  ASSERT_TRUE(best);
  EXPECT_LE(*best, 2u);
  // A snapshot of the branch can still be shown; a step back goes to where it left the run.
  const std::uint64_t left = run.Histories().Current().Snapshots()[4].Id;
  ASSERT_TRUE(run.Select(0, left));
  EXPECT_EQ(run.ShownExamples(), 2000.0);
  EXPECT_EQ(run.Span().At, 2);
  ASSERT_TRUE(back(run));
  EXPECT_FALSE(run.Shown());

  Learn(500);
  EXPECT_EQ(Abandoned(), 0);
  EXPECT_EQ(Weights(run.Trainer().MainNetwork), Reference("4-5-2", 77, 1500));

  // A batch with a snapshot shown learns on from it, even when asked to start afresh.
  ASSERT_TRUE(run.SelectAt(1));
  start = true;
  Learn(1);
  EXPECT_FALSE(start);
  EXPECT_FALSE(run.Shown());
  EXPECT_EQ(run.Trainer().MainNetwork.LearnedCount, 501.0);
}

// Earlier runs stay beside the current one, numbered; one of their snapshots can be taken up
// again with its topology and seed.
TEST_F(Session, TakesUpAnEarlierRunAgain) {
  Start("2-4-2", 5);
  Learn(500);
  Learn(500);
  const std::vector<double> earlier = Weights(run.Trainer().MainNetwork);
  run.SetTopology("4-5-2");
  run.SetRunSeed(6);
  run.Build();
  start = true;
  Learn(500);
  ASSERT_EQ(run.Histories().Earlier().size(), 1u);
  const RunHistory& before = run.Histories().Earlier()[0];
  EXPECT_NE(before.Number(), run.Histories().Current().Number());

  Heard heard;
  run.SetListener(&heard);
  ASSERT_TRUE(run.Select(1, before.Snapshots().back().Id));
  EXPECT_EQ(Weights(run.ShownNetwork()), earlier);
  ASSERT_TRUE(run.ContinueFromShown());
  EXPECT_EQ(run.Topology(), "2-4-2");
  EXPECT_EQ(run.Trainer().RunSeed(), 5u);
  EXPECT_EQ(Weights(run.Trainer().MainNetwork), earlier);
  EXPECT_EQ(run.Trainer().MainNetwork.LearnedCount, 1000.0);
  ASSERT_EQ(run.Histories().Earlier().size(), 1u);
  EXPECT_EQ(run.Histories().Earlier()[0].Seed(), 6u);
  EXPECT_EQ(heard.Events, (std::vector<std::string>{"selection", "selection", "rule", "replaced"}));
  run.SetListener(nullptr);
}

// "Start" checked: the first example starts the network afresh, and a new run with it; the same
// seed and clicks give the same run, bit for bit.
TEST_F(Session, RepeatsARunFromItsSeed) {
  const auto clicks = [](RunSession& r) {
    r.SetTopology("4-5-2");
    r.RepeatRun(12345);
    bool fresh = true;
    r.LearnBatch(500, fresh);
    r.LearnBatch(300, fresh);
    return r.FileText();
  };
  RunSession again;
  EXPECT_EQ(clicks(run), clicks(again));
  EXPECT_EQ(Weights(run.Trainer().MainNetwork), Reference("4-5-2", 12345, 800));
  // A topology too large changes nothing and says why, in one wording.
  run.SetTopology("100000-100000-100000");
  try {
    run.RepeatRun(7);
    FAIL();
  } catch (const NetworkTooLargeError& e) {
    EXPECT_EQ(TooLargeMessage(e).rfind("Síť je příliš velká: s 20 000 100 000 vahami", 0), 0u);
  }
  EXPECT_EQ(run.Trainer().RunSeed(), 12345u);
  EXPECT_EQ(Weights(run.Trainer().MainNetwork), Reference("4-5-2", 12345, 800));
}

// A weight typed or turned is the network's at once, kept as a snapshot; undo takes edits back
// the latest first; a bad value changes nothing and says why.
TEST_F(Session, EditsAWeightAndUndoesIt) {
  Start("2-2", 3);
  Heard heard;
  run.SetListener(&heard);
  const WeightPlace connection{1, 0, 0};
  const WeightPlace bias{1, 1, -1};
  const double before = *run.WeightAt(connection);
  std::string error;
  ASSERT_TRUE(run.TypeWeight(connection, " 3,5 ", &error));
  EXPECT_EQ(run.Trainer().MainNetwork.Layers[1].Neurons[0].Weights[0], 3.5);
  EXPECT_EQ(run.Histories().Current().Snapshots().back().Kind, SnapshotKind::Edit);

  struct Bad {
    const char* text;
    WeightPlace place;
    const char* message;
  };
  const Bad refused[] = {
      {"abc", connection, kBadWeightMessage},    {"", connection, kBadWeightMessage},
      {"1e7", connection, kBadWeightMessage},    {"-1000000.5", connection, kBadWeightMessage},
      {"nan", connection, kBadWeightMessage},    {"inf", connection, kBadWeightMessage},
      {"1,2,3", connection, kBadWeightMessage},  {"+1", connection, kBadWeightMessage},
      {"1 00", connection, kBadWeightMessage},   {"1000 000", connection, kBadWeightMessage},
      {"1  000", connection, kBadWeightMessage}, {"1 000 001 000", connection, kBadWeightMessage},
      {"1", {1, 0, 5}, kNoSuchWeightMessage},    {"1", {0, 0, -1}, kNoSuchWeightMessage},
      {"1", {2, 0, -1}, kNoSuchWeightMessage},   {"1", {1, 2, 0}, kNoSuchWeightMessage},
  };
  for (const Bad& b : refused) {
    SCOPED_TRACE(b.text);
    error.clear();
    EXPECT_FALSE(run.TypeWeight(b.place, b.text, &error));
    EXPECT_EQ(error, b.message);
    EXPECT_EQ(*run.WeightAt(connection), 3.5);
  }
  ASSERT_TRUE(run.EditWeight(connection, 3.6, &error));
  ASSERT_TRUE(run.EditWeight(bias, -2.0, &error));
  EXPECT_EQ(*run.WeightAt(bias), -2.0);
  // The weights of 2-2 in order: two and a bias for each neuron.
  const double biasBefore = Reference("2-2", 3, 0).at(5);
  ASSERT_TRUE(run.UndoEdit());
  EXPECT_EQ(*run.WeightAt(bias), biasBefore);
  ASSERT_TRUE(run.UndoEdit());
  EXPECT_EQ(*run.WeightAt(connection), 3.5);
  ASSERT_TRUE(run.UndoEdit());
  EXPECT_EQ(*run.WeightAt(connection), before);
  EXPECT_FALSE(run.UndoEdit());

  // Thousands grouped as the program writes them in its messages ("1 000 000"), a plain or a
  // no-break space.
  const struct {
    const char* text;
    double value;
  } taken[] = {{"1 000", 1000.0},
               {"1 000,5", 1000.5},
               {"-1 000", -1000.0},
               {"-1\u00a0000\u202f000", -1000000.0},
               {" 12 345.25 ", 12345.25}};
  for (const auto& t : taken) {
    SCOPED_TRACE(t.text);
    ASSERT_TRUE(run.TypeWeight(connection, t.text, &error)) << error;
    EXPECT_EQ(*run.WeightAt(connection), t.value);
  }

  // A batch learns on from an edit and closes it to undo.
  ASSERT_TRUE(run.EditWeight(connection, 2.0, &error));
  start = false;
  Learn(50);
  EXPECT_NE(*run.WeightAt(connection), 2.0);
  EXPECT_FALSE(run.UndoEdit());
  EXPECT_EQ(heard.Events.back(), "ended 50");
  run.SetListener(nullptr);

  // An edit of a snapshot shown first makes that snapshot the run's.
  Learn(50);
  ASSERT_TRUE(run.StepSelection(-1));
  const std::vector<double> shown = Weights(run.ShownNetwork());
  ASSERT_TRUE(run.EditWeight(bias, 1.25, &error));
  EXPECT_FALSE(run.Shown());
  std::vector<double> expected = shown;
  expected[5] = 1.25;
  EXPECT_EQ(Weights(run.Trainer().MainNetwork), expected);
}

// A rate and a momentum typed are taken when both are numbers in range, with a point or a comma;
// otherwise the rule stays and the message says what they must be.
// An edit is scored when the front end's pause ends, and only while the run is scored: the
// edit's snapshot gets its score once, a later call finds nothing to score.
TEST_F(Session, ScoresAnEditOnceTheEditsPause) {
  Start("2-2", 3);
  Learn(500);
  std::string error;
  run.SetScoring(false);
  ASSERT_TRUE(run.EditWeight({1, 0, 0}, 1.5, &error));
  EXPECT_FALSE(run.ScoreEditsPaused());
  EXPECT_FALSE(run.Histories().Current().Snapshots().back().Score);
  run.SetScoring(true);
  ASSERT_TRUE(run.EditWeight({1, 0, 0}, 2.5, &error));
  EXPECT_EQ(run.Histories().Current().Snapshots().back().Kind, SnapshotKind::Edit);
  EXPECT_FALSE(run.Histories().Current().Snapshots().back().Score);
  EXPECT_TRUE(run.ScoreEditsPaused());
  EXPECT_TRUE(run.Histories().Current().Snapshots().back().Score);
  EXPECT_FALSE(run.ScoreEditsPaused());
}

TEST_F(Session, TakesTheLearningRuleInRange) {
  Start("4-5-2", 1);
  struct RuleCase {
    const char* rate;
    const char* momentum;
    const char* refusal;  // null when taken
    LearningRule rule;    // the rule after
  };
  const RuleCase cases[] = {
      {"0,2", " 0.3 ", nullptr, {0.2, 0.3}},
      {"10", "0.999", nullptr, {10.0, 0.999}},
      {"-0", "0", nullptr, {0.0, 0.0}},
      {"10.0001", "0.5", kBadRateMessage, {0.0, 0.0}},
      {"-0.1", "0.5", kBadRateMessage, {0.0, 0.0}},
      {"+1", "0.5", kBadRateMessage, {0.0, 0.0}},
      {"nan", "0.5", kBadRateMessage, {0.0, 0.0}},
      {"", "0.5", kBadRateMessage, {0.0, 0.0}},
      {"0.1", "1", kBadMomentumMessage, {0.0, 0.0}},
      {"0.1", "-0.5", kBadMomentumMessage, {0.0, 0.0}},
      {"0.1", "x", kBadMomentumMessage, {0.0, 0.0}},
      {"0.1", "0.5", nullptr, {0.1, 0.5}},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(std::string(c.rate) + " / " + c.momentum);
    const std::optional<std::string> refusal = run.TypeRule(c.rate, c.momentum);
    if (c.refusal == nullptr) {
      EXPECT_FALSE(refusal);
    } else {
      EXPECT_EQ(refusal.value_or(""), c.refusal);
    }
    EXPECT_EQ(run.Trainer().Rule, c.rule);
    // A -0 typed is 0, which is what it means.
    EXPECT_FALSE(std::signbit(run.Trainer().Rule.Rate));
  }
  // Each snapshot keeps the rule it learned with.
  run.TypeRule("0.25", "0.75");
  start = false;
  Learn(10);
  EXPECT_EQ(run.Histories().Current().Snapshots().back().Rule, (LearningRule{0.25, 0.75}));
}

// While scoring, a long batch is scored at every multiple of the interval that the run passes,
// the same points whatever the machine, and a stopped batch ends with one snapshot where it
// stopped.
TEST_F(Session, ScoresALongBatchOnTheRunsGrid) {
  Start("4-5-2", 9);
  EXPECT_EQ(run.StepInterval(), 200000);
  run.SetStepInterval(1000);
  Learn(300);  // starts afresh: a new run from 0
  start = false;
  Learn(2500);
  std::vector<double> points;
  std::vector<SnapshotKind> kinds;
  for (const Snapshot& s : run.Histories().Current().Snapshots()) {
    points.push_back(s.Examples);
    kinds.push_back(s.Kind);
    EXPECT_TRUE(s.Score);
  }
  EXPECT_EQ(points, (std::vector<double>{0, 300, 1000, 2000, 2800}));
  EXPECT_EQ(kinds,
            (std::vector<SnapshotKind>{SnapshotKind::Start, SnapshotKind::Batch, SnapshotKind::Step,
                                       SnapshotKind::Step, SnapshotKind::Batch}));
  // Learning in scored pieces gives the bits of one batch.
  EXPECT_EQ(Weights(run.Trainer().MainNetwork), Reference("4-5-2", 9, 2800));
  // The view's note tells the batch's three points and the steps of its three pieces at least.
  EXPECT_EQ(run.LastBatch().Points, 3);
  EXPECT_GE(run.LastBatch().Steps, 3);
  EXPECT_NE(ScoringNote(run).find(": při posledním učení přibyly 3 body za "), std::string::npos)
      << ScoringNote(run);

  // Stopped after 150 of the next 2000: one snapshot, where it stopped.
  std::int64_t seen = 0;
  const std::int64_t learned = run.LearnBatch(2000, start, [&](std::int64_t done, std::int64_t) {
    seen = done;
    return done < 150;
  });
  EXPECT_EQ(learned, seen);
  EXPECT_GE(learned, 150);
  EXPECT_EQ(run.Histories().Current().Snapshots().back().Examples,
            2800.0 + static_cast<double>(learned));
  EXPECT_EQ(run.Histories().Current().Snapshots().back().Kind, SnapshotKind::Batch);
  // Without scoring nothing is scored, and a batch is one snapshot.
  run.SetScoring(false);
  Learn(2500);
  EXPECT_FALSE(run.Histories().Current().Snapshots().back().Score);
  EXPECT_EQ(run.Histories().Current().Snapshots().size(), 7u);
  // A network built anew has had no batch.
  run.Build();
  EXPECT_EQ(run.LastBatch().Steps, 0);
  EXPECT_EQ(run.LastBatch().Points, 0);
  EXPECT_EQ(ScoringNote(run).find("při posledním učení"), std::string::npos);
}

// A network file's text in and out: the run goes on from it exactly, and a damaged run section
// is told apart.
TEST_F(Session, LoadsTheRunOfAFileText) {
  Start("4-5-2", 21);
  Learn(700);
  const std::string text = run.FileText();
  RunSession other;
  SavedRun saved = SavedRun::None;
  EXPECT_EQ(other.LoadText(text, &saved), "4-5-2");
  EXPECT_EQ(saved, SavedRun::Resumed);
  EXPECT_EQ(other.Trainer().RunSeed(), 21u);
  bool otherStart = false;
  other.LearnBatch(300, otherStart);
  start = false;
  Learn(300);
  EXPECT_EQ(Weights(other.Trainer().MainNetwork), Weights(run.Trainer().MainNetwork));

  std::string damaged = text;
  damaged.replace(damaged.find("ExampleDraws="), 13, "ExampleDraws=x");
  other.LoadText(damaged, &saved);
  EXPECT_EQ(saved, SavedRun::Damaged);
  EXPECT_EQ(other.LastLoad(), SavedRun::Damaged);
}

// A topology or a file that gives no network with outputs is refused with the Czech message,
// and the run stays as it was: its network, its streams, its history and its topology. A file
// that gives its network only with defaults loads with a warning.
TEST_F(Session, RefusesWhatGivesNoNetworkAndKeepsTheRun) {
  Start("4-5-2", 31);
  Learn(200);
  const std::vector<double> weights = Weights(run.Trainer().MainNetwork);
  const std::size_t snapshots = run.Histories().Current().Snapshots().size();
  const auto expectKept = [&] {
    EXPECT_EQ(Weights(run.Trainer().MainNetwork), weights);
    EXPECT_EQ(run.Trainer().MainNetwork.LearnedCount, 200.0);
    EXPECT_EQ(run.Trainer().RunSeed(), 31u);
    EXPECT_EQ(run.Histories().Current().Snapshots().size(), snapshots);
    EXPECT_EQ(run.Topology(), "4-5-2");
  };
  for (const char* topology : {"abc", "", "4--2", "4-0-2", "-4-2", "7", "4-x-2"}) {
    SCOPED_TRACE(topology);
    run.SetTopology(topology);
    for (const bool repeat : {false, true}) {
      try {
        repeat ? run.RepeatRun(5) : run.Build();
        ADD_FAILURE() << "built";
      } catch (const RunRefusedError& e) {
        EXPECT_EQ(std::string(e.what()),
                  std::string("Z topologie „") + topology +
                      "“ žádná síť nevznikne. Napište počty neuronů ve vrstvách od vstupů k "
                      "výstupům, každý aspoň 1, oddělené pomlčkou, například 4-5-2. Síť "
                      "zůstala, jak byla.");
      }
    }
    run.SetTopology("4-5-2");
    expectKept();
  }
  const char* const files[] = {
      "",
      "\x89PNG\r\n\x1a garbage \xff\xfe",
      "[Settings]\nNetwork=4-5-2\n",
      "[NEURON NETWORK]\nName=x\nNetwork=abc\n",
      "[NEURON NETWORK]\nNetwork=4\n",
      "[NEURON NETWORK]\nNetwork=4-0\n",
  };
  for (const char* file : files) {
    SCOPED_TRACE(file);
    try {
      run.LoadText(file);
      ADD_FAILURE() << "loaded";
    } catch (const RunRefusedError& e) {
      EXPECT_EQ(std::string(e.what()), kNoNetworkFileMessage);
    }
    expectKept();
  }
  // The streams stayed where they were: the run learns on as if nothing had been tried.
  start = false;
  Learn(100);
  EXPECT_EQ(Weights(run.Trainer().MainNetwork), Reference("4-5-2", 31, 300));

  struct Lenient {
    const char* file;
    const char* warning;
  };
  const Lenient lenient[] = {
      {"[NEURON NETWORK]\nNetwork=2-3-1\n",
       "Síť se načetla, ale hodnota klíče Neuron0-0 v souboru chybí; na jejím místě je výchozí "
       "hodnota."},
      {"[NEURON NETWORK]\nNetwork=2-3-1x\n",
       "Síť se načetla, ale hodnota klíče Network v souboru není zapsaná přesně; síť je taková, "
       "jak se ten text dá přečíst."},
  };
  for (const Lenient& c : lenient) {
    SCOPED_TRACE(c.file);
    EXPECT_NO_THROW(run.LoadText(c.file));
    EXPECT_EQ(run.LoadWarning(), c.warning);
    EXPECT_EQ(run.Trainer().MainNetwork.SynapseCount, 9);
  }
  EXPECT_NO_THROW(run.LoadText(run.FileText()));
  EXPECT_EQ(run.LoadWarning(), "");
}

// "Naučit tento vzor" and "Učit z ukázek" learn on from the network shown as batches of their
// own: recorded and scored, and saved as the network that learned those examples through the
// engine; "Start" starts nothing afresh for them.
TEST_F(Session, LearnsAGivenExampleAndDemonstrationsAsBatches) {
  Start("4-5-2", 41);
  Learn(500);
  start = false;
  Learn(500);
  ASSERT_TRUE(run.StepSelection(-1));  // the first batch's network
  const Positions at{100.25, 500.0, 300.0, 20.0};
  const LearningTrace trace = run.LearnExampleAt(at);
  EXPECT_FALSE(run.Shown());
  EXPECT_EQ(run.Trainer().MainNetwork.LearnedCount, 501.0);
  EXPECT_EQ(run.Histories().Current().Snapshots().back().Examples, 501.0);
  EXPECT_TRUE(run.Histories().Current().Snapshots().back().Score);
  EXPECT_EQ(trace.Targets, (std::vector<double>{1.0, 0.0}));

  // The engine alone: the network after 500 examples, then this example's inputs and targets.
  MoveTrainer engine;
  engine.SetRunSeed(41);
  engine.Build("4-5-2");
  bool fresh = true;
  engine.LearnBatch(500, "4-5-2", kWindowGeometry, fresh);
  const double inputs[4] = {FixedTextValue(100.25 / 609), FixedTextValue(500.0 / 609),
                            FixedTextValue(300.0 / 609), FixedTextValue(20.0 / 609)};
  const double targets[2] = {1.0, 0.0};
  engine.MainNetwork.LearnValues(inputs, 4, targets, 2, 1);
  RunSession saved;
  saved.LoadText(run.FileText());
  EXPECT_EQ(Weights(saved.Trainer().MainNetwork), Weights(engine.MainNetwork));
  EXPECT_EQ(saved.Trainer().MainNetwork.LearnedCount, 501.0);

  const std::vector<Demonstration> shown = {{{10.0, 10.0, 500.0, 500.0}, 1, 1},
                                            {{400.0, 300.0, 100.0, 300.0}, -1, 0}};
  EXPECT_EQ(run.LearnDemonstrations(shown, 10), 20);
  EXPECT_EQ(run.Trainer().MainNetwork.LearnedCount, 521.0);
  EXPECT_EQ(run.Histories().Current().Snapshots().back().Examples, 521.0);
  EXPECT_EQ(run.LearnDemonstrations({}, 10), 0);
  EXPECT_EQ(run.Histories().Current().Snapshots().back().Examples, 521.0);
}

// A stop asked for while a long batch's point is scored ends the batch at that point, which is
// then its end: the curve gets no second point of the same count.
TEST_F(Session, AStopAtAScoredPointEndsTheBatchThere) {
  Start("2-3-2", 8);
  run.SetScoreOptions(ScoreOptions{10, 50, 100, nullptr});
  run.SetStepInterval(100);
  struct AtPoint : SessionListener {
    const RunSession* Run = nullptr;
    bool Reached = false;
    void HistoryChanged() override {
      const Snapshot& latest = Run->Histories().Current().Snapshots().back();
      Reached = Reached || (latest.Kind == SnapshotKind::Step && latest.Examples == 300.0);
    }
  } heard;
  heard.Run = &run;
  run.SetListener(&heard);
  start = false;
  EXPECT_EQ(run.LearnBatch(1000, start, [&](std::int64_t, std::int64_t) { return !heard.Reached; }),
            300);
  run.SetListener(nullptr);
  const std::vector<Snapshot>& snapshots = run.Histories().Current().Snapshots();
  std::vector<double> examples;
  for (const Snapshot& s : snapshots) examples.push_back(s.Examples);
  EXPECT_EQ(examples, (std::vector<double>{0.0, 100.0, 200.0, 300.0}));
  EXPECT_TRUE(snapshots.back().Score);
  EXPECT_EQ(run.Trainer().MainNetwork.LearnedCount, 300.0);
}

}  // namespace
