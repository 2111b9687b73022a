#include "run/command_run.h"

#include "run/history.h"

void BuildCommandRun(RunSession& session, const std::string& topology, std::uint64_t seed,
                     std::uint64_t evaluationSeed, const LearningRule& rule) {
  session.SetRunSeed(seed);
  session.Trainer().SetEvaluationSeed(evaluationSeed);
  session.SetTopology(topology);
  session.Build();
  session.SetRule(rule);
  session.NewPositions();
}

void ScoreAsCommand(RunSession& session, const ScoreOptions& score, std::int64_t scoreEvery,
                    std::int64_t saveEvery, const std::atomic<bool>* stop) {
  // Scored with the options given at any size, on the grid of the whole run counted from its very
  // start, so that a resumed run scores where the unbroken one does; the run's first, latest and
  // best networks kept.
  session.SetScoreOptions(score);
  session.SetStepInterval(scoreEvery > 0 ? scoreEvery : -1);
  session.SetSaveInterval(saveEvery);
  session.SetStop(stop);
  session.SetRestartKeepsRun(true);
  session.SetHistoryBudget(3 * SnapshotBytes(session.Trainer().Capture()));
  session.RestartHistory();
  session.SetScoring(true);
}
