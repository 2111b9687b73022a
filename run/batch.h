// A batch of "Učení" as work that can be done a piece at a time, and done in another session (the
// web page's worker, which must give way to its event loop between pieces, and the window's batch
// thread) and taken back: the job that hands the run over, the events that come back, and their
// adoption, which leaves the session's network, history and curve exactly as
// RunSession::LearnBatch would have left them. Both sides reach the session only through its
// batch interface (RunSession::OpenBatch and what follows it).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "run/session.h"

// A batch under way in a session: LearnBatch's work, in pieces that the caller drives. The
// session must not be driven otherwise until the batch is finished.
class SessionBatch {
 public:
  // Starts a batch of `count` examples as LearnBatch does: from the snapshot shown if one is
  // (which then becomes the run's, and `start` is cleared), else from the run as it is; the
  // listener hears BatchStarting. `start` must outlive the batch: it is cleared after the first
  // example learned, as LearnBatch clears it.
  SessionBatch(RunSession& session, std::int64_t count, bool& start);
  SessionBatch(const SessionBatch&) = delete;
  SessionBatch& operator=(const SessionBatch&) = delete;

  // Learns until the batch is done, `keepGoing` stops it (as LearnBatch's does), or `pause`
  // returns true at a progress step (the listener hears SaveDue at every save point passed);
  // returns true while examples are left to learn and the batch was not stopped. Pieces give the
  // same bits, snapshots and scores as one go.
  bool Advance(const SessionProgress& keepGoing = {}, const std::function<bool()>& pause = {});
  // Stops the batch after the examples already learned, as a keepGoing returning false does.
  void Stop() { stopped_ = true; }
  // Ends the batch: the network of the examples learned becomes the run's latest snapshot and the
  // listener hears BatchEnded. Returns the examples learned.
  std::int64_t Finish();

  // Examples learned so far, and the batch's count.
  std::int64_t Done() const { return done_; }
  std::int64_t Count() const { return count_; }

 private:
  void StartHistory();

  RunSession& session_;
  std::int64_t count_;
  bool& start_;
  bool restart_ = false;
  bool historyStarted_ = true;
  std::int64_t scoreEvery_ = 0;
  std::int64_t done_ = 0;
  bool stopped_ = false;
  // Whether the last piece ended at a point recorded with its score.
  bool atStep_ = false;
  // The piece under way: from `before_` to `until_` of the batch, the run having learned `base_`
  // at its start (on the grid of points when `onGrid_`).
  bool pieceOpen_ = false;
  std::int64_t before_ = 0;
  std::int64_t until_ = 0;
  std::int64_t base_ = 0;
  bool onGrid_ = false;
};

// The handing over of a batch between two sessions, each side one call.
struct BatchHandover {
  // Starts a batch of `count` examples of `session` to be learned elsewhere: does what LearnBatch
  // does before its first example (a snapshot shown becomes the run's, clearing `start`; the
  // listener hears BatchStarting) and returns the job for a BatchWorker. The session must not be
  // driven otherwise until the job's end was adopted, but for play (Tick, NewPositions,
  // MoveTarget), which goes on with the network as it was.
  static std::string Begin(RunSession& session, std::int64_t count, bool& start);

  // Adopts the events a BatchWorker gave for the job of Begin, in the order it gave them: each
  // scored point and the batch's end become the session's as LearnBatch would have made them,
  // the listener hearing BatchStep, HistoryChanged and BatchEnded; `start` becomes what the batch
  // left it, cleared as soon as a progress step tells of an example learned. The agent plays on
  // from where it is, and the play's own draws stay as they are. Returns whether the batch ended,
  // with the examples learned in `learned`; throws std::invalid_argument, adopting nothing more,
  // for events that cannot be read.
  static bool Adopt(RunSession& session, std::string_view events, bool& start,
                    std::int64_t* learned = nullptr);
};

// The side that learns a job: a session of its own, kept from job to job so that the run's
// streams go on from where the last job left them.
class BatchWorker {
 public:
  BatchWorker();
  BatchWorker(const BatchWorker&) = delete;
  BatchWorker& operator=(const BatchWorker&) = delete;
  ~BatchWorker();

  // Takes up the job `job` of BatchHandover::Begin; throws std::invalid_argument for a text that
  // is not such a job, NetworkTooLargeError for a network it cannot build.
  void Begin(std::string_view job);
  // Learns on until the batch is done, stopped, or `pause` returns true at a progress step;
  // returns true while the batch goes on. False at once when no job was begun. (The worker's
  // batch never pauses for saves: the session's save interval is tavomove-train's alone.)
  bool Advance(const std::function<bool()>& pause = {});
  // Stops the batch after the examples already learned; the next Advance ends it.
  void Stop();
  // The events since the last call, for BatchHandover::Adopt; progress steps that came one after
  // another are given as their latest.
  std::string TakeEvents();

 private:
  class Collector;

  RunSession session_;
  std::unique_ptr<Collector> collector_;
  std::optional<SessionBatch> batch_;
  bool start_ = false;
};
