// How tavomove-train sets a session up for a run, so that the map of many runs in the windows and
// the page makes each of its runs exactly as the command line makes it: the same network, the
// same scored points and the same evaluation.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "run/session.h"
#include "run/steering_score.h"

// Builds `topology` in `session` from run seed `seed`, on evaluation set `evaluationSeed`, with
// the learning rule `rule`, and places agent and target as the window places them. Throws what
// RunSession::Build throws for a topology it cannot build.
void BuildCommandRun(RunSession& session, const std::string& topology, std::uint64_t seed,
                     std::uint64_t evaluationSeed, const LearningRule& rule);

// Scores `session`'s run with `score` every `scoreEvery` examples of the whole run (0: at the
// start and the end only), a network every `saveEvery` (0: none), stopping at `stop` (may be
// null), keeping only its first, latest and best networks; its history starts again with the
// run as it stands and scores its first point before any learning.
void ScoreAsCommand(RunSession& session, const ScoreOptions& score, std::int64_t scoreEvery,
                    std::int64_t saveEvery, const std::atomic<bool>* stop);
