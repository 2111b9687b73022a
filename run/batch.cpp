#include "run/batch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "storage/network_file.h"

namespace {

// The trainer learns at most this many examples in one call, within its count's range.
constexpr std::int64_t kLargestPiece = std::int64_t{1} << 30;

// Jobs and events are bytes between two sessions of this very program, so they carry no more
// than a tag to tell a stray text from one of them.
constexpr std::string_view kJobTag = "TavoMove job 2";

enum class EventTag : char { Started = 'S', Progress = 'P', Record = 'R', End = 'E' };

class ByteWriter {
 public:
  void U64(std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
  void I64(std::int64_t value) { U64(static_cast<std::uint64_t>(value)); }
  void I32(std::int32_t value) {
    U64(static_cast<std::uint64_t>(static_cast<std::int64_t>(value)));
  }
  void Byte(char value) { out_.push_back(value); }
  void Bool(bool value) { out_.push_back(value ? 1 : 0); }
  void Real(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    U64(bits);
  }
  void Text(std::string_view text) {
    U64(text.size());
    out_.append(text);
  }
  std::string& Out() { return out_; }

 private:
  std::string out_;
};

class ByteReader {
 public:
  explicit ByteReader(std::string_view in) : in_(in) {}
  bool AtEnd() const { return at_ == in_.size(); }
  std::uint64_t U64() {
    Need(8);
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
      value |= std::uint64_t{static_cast<unsigned char>(in_[at_ + static_cast<std::size_t>(i)])}
               << (8 * i);
    }
    at_ += 8;
    return value;
  }
  std::int64_t I64() { return static_cast<std::int64_t>(U64()); }
  std::int32_t I32() {
    const std::int64_t value = I64();
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
      Fail();
    }
    return static_cast<std::int32_t>(value);
  }
  char Byte() {
    Need(1);
    return in_[at_++];
  }
  bool Bool() {
    const char value = Byte();
    if (value != 0 && value != 1) Fail();
    return value == 1;
  }
  double Real() {
    const std::uint64_t bits = U64();
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  std::string_view Text() {
    const std::uint64_t size = U64();
    Need(size);
    const std::string_view text = in_.substr(at_, static_cast<std::size_t>(size));
    at_ += static_cast<std::size_t>(size);
    return text;
  }
  [[noreturn]] static void Fail() { throw std::invalid_argument("not a batch job or its events"); }

 private:
  void Need(std::uint64_t bytes) const {
    if (bytes > in_.size() - at_) Fail();
  }
  std::string_view in_;
  std::size_t at_ = 0;
};

void WriteState(ByteWriter& w, const RunState& state) {
  w.U64(state.Values.size());
  for (const double value : state.Values) w.Real(value);
  w.Real(state.LearnedCount);
  w.Real(state.At.AgentX);
  w.Real(state.At.AgentY);
  w.Real(state.At.TargetX);
  w.Real(state.At.TargetY);
  w.U64(state.PlayDraws);
  w.U64(state.ExampleDraws);
  w.U64(state.WeightState);
  w.Real(state.Rule.Rate);
  w.Real(state.Rule.Momentum);
}

RunState ReadState(ByteReader& r) {
  RunState state;
  const std::uint64_t count = r.U64();
  if (count > (std::numeric_limits<std::size_t>::max() / sizeof(double))) ByteReader::Fail();
  // As Capture leaves it: exactly as many as there are, which the history's budget counts.
  state.Values.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i) state.Values.push_back(r.Real());
  state.LearnedCount = r.Real();
  state.At.AgentX = r.Real();
  state.At.AgentY = r.Real();
  state.At.TargetX = r.Real();
  state.At.TargetY = r.Real();
  state.PlayDraws = r.U64();
  state.ExampleDraws = r.U64();
  state.WeightState = r.U64();
  state.Rule.Rate = r.Real();
  state.Rule.Momentum = r.Real();
  return state;
}

void WriteScore(ByteWriter& w, const std::optional<SteeringScore>& score) {
  w.Bool(score.has_value());
  if (!score) return;
  w.Real(score->HitRate);
  w.Real(score->MedianTicks);
  w.Real(score->MeanMissDistance);
  w.Real(score->DirectionAccuracy);
  w.Real(score->Mse);
  w.I32(score->Episodes);
  w.I32(score->Hits);
  w.I32(score->Examples);
}

std::optional<SteeringScore> ReadScore(ByteReader& r) {
  if (!r.Bool()) return std::nullopt;
  SteeringScore s;
  s.HitRate = r.Real();
  s.MedianTicks = r.Real();
  s.MeanMissDistance = r.Real();
  s.DirectionAccuracy = r.Real();
  s.Mse = r.Real();
  s.Episodes = r.I32();
  s.Hits = r.I32();
  s.Examples = r.I32();
  return s;
}

// The layer sizes of `network` as a topology text that builds the same layers.
std::string ShapeOf(const TAVO_NETWORK& network) {
  std::string shape;
  AppendLayerSizes(shape, network);
  return shape;
}

}  // namespace

SessionBatch::SessionBatch(RunSession& session, std::int64_t count, bool& start)
    : session_(session), count_(count), start_(start) {
  // Learning from a snapshot shown goes on from its weights, never from fresh ones.
  if (count > 0 && session.shown_ && session.ContinueFromShown()) start = false;
  restart_ = start && count > 0;
  session.countKnown_ = true;
  session.lastBatch_ = {};
  if (session.listener_) session.listener_->BatchStarting(restart_);
  // A batch that starts the network afresh starts a new run, and a new history with it, once
  // its first example has rebuilt the network.
  historyStarted_ = !restart_ || session.restartKeepsRun_;
  scoreEvery_ = session.scoring_ ? session.StepInterval() : 0;
  if (restart_) {
    // The fresh start that the first example would make is made here, with the same bits, so
    // that a new run's history and curve begin with the network it learns from, at 0 examples.
    session.trainer_.StartAfresh();
    session.AfterNetworkChange();
    if (!historyStarted_) {
      StartHistory();
      session.Record(SnapshotKind::Start);
    }
  }
}

void SessionBatch::StartHistory() {
  if (historyStarted_) return;
  session_.histories_.StartRun(session_.topology_, session_.trainer_.RunSeed());
  session_.edits_.clear();
  historyStarted_ = true;
}

bool SessionBatch::Advance(const SessionProgress& keepGoing, const std::function<bool()>& pause) {
  RunSession& s = session_;
  while (done_ < count_ && !stopped_) {
    if (!pieceOpen_) {
      // A stop asked for while the last point was scored or saved ends the batch there.
      if (done_ > 0 && keepGoing && !keepGoing(done_, count_)) {
        stopped_ = true;
        break;
      }
      atStep_ = false;
      // Each piece ends at the batch's end or at the run's next point to score or save: the
      // pieces give the same bits as one batch, since examples and weights come from the run's
      // streams.
      const double learned = restart_ && done_ == 0 ? 0.0 : s.trainer_.MainNetwork.LearnedCount;
      onGrid_ = learned >= 0.0 && learned < 1e15;
      base_ = onGrid_ ? static_cast<std::int64_t>(learned) : 0;
      until_ = count_;
      for (const std::int64_t every : {scoreEvery_, s.saveInterval_}) {
        if (every > 0 && onGrid_) {
          until_ = std::min(until_, done_ + (base_ / every + 1) * every - base_);
        }
      }
      before_ = done_;
      pieceOpen_ = true;
    }
    bool paused = false;
    while (done_ < until_ && !stopped_ && !paused) {
      const auto piece = static_cast<std::int32_t>(std::min(until_ - done_, kLargestPiece));
      const std::int64_t from = done_;
      done_ += s.trainer_.LearnBatch(piece, s.topology_, s.geometry_, start_,
                                     [&](std::int32_t learned, std::int32_t) {
                                       StartHistory();
                                       ++s.networkVersion_;
                                       const std::int64_t at = from + learned;
                                       ++s.lastBatch_.Steps;
                                       if (s.listener_) s.listener_->BatchStep(at, count_);
                                       if (keepGoing && !keepGoing(at, count_)) stopped_ = true;
                                       if (!stopped_ && at < until_ && pause && pause()) {
                                         paused = true;
                                       }
                                       return !stopped_ && !paused;
                                     });
    }
    if (paused) return true;
    pieceOpen_ = false;
    if (done_ < until_) stopped_ = true;
    if (stopped_ || !onGrid_) continue;
    const std::int64_t reached = base_ + (done_ - before_);
    if (s.saveInterval_ > 0 && reached % s.saveInterval_ == 0 && s.listener_) {
      s.listener_->SaveDue();
    }
    if (scoreEvery_ > 0 && reached % scoreEvery_ == 0 && done_ < count_) {
      s.CountBatchPoint();
      s.Record(SnapshotKind::Step);
      atStep_ = true;
    }
  }
  return false;
}

std::int64_t SessionBatch::Finish() {
  RunSession& s = session_;
  if (done_ > 0) {
    StartHistory();
    ++s.networkVersion_;
    s.AfterNetworkChange();
    // Stopped right at a point just recorded: that point is where the batch ended, not a second
    // point of the same count.
    if (!atStep_) {
      // Off the grid, a batch of a replay records its end unscored (SetEndScoredOnGridOnly).
      const double learned = s.trainer_.MainNetwork.LearnedCount;
      const bool onGrid = scoreEvery_ > 0 && learned >= 0.0 && learned < 1e15 &&
                          std::fmod(learned, static_cast<double>(scoreEvery_)) == 0.0;
      const bool scored = !s.endOnGridOnly_ || onGrid;
      s.CountBatchPoint();
      s.Record(SnapshotKind::Batch, scored);
    }
  }
  if (s.listener_) s.listener_->BatchEnded(done_);
  return done_;
}

std::int64_t RunSession::LearnBatch(std::int64_t count, bool& start,
                                    const SessionProgress& keepGoing) {
  SessionBatch batch(*this, count, start);
  batch.Advance(keepGoing);
  return batch.Finish();
}

std::string BatchHandover::Begin(RunSession& session, std::int64_t count, bool& start) {
  // Whatever LearnBatch does before its first example happens here, on the session that
  // keeps the run; the worker's SessionBatch finds no snapshot shown.
  if (count > 0 && session.shown_ && session.ContinueFromShown()) start = false;
  session.countKnown_ = true;
  session.lastBatch_ = {};
  if (session.listener_) session.listener_->BatchStarting(start && count > 0);
  const MoveTrainer& trainer = session.trainer_;
  ByteWriter w;
  w.Text(kJobTag);
  w.Text(session.topology_);
  w.Text(ShapeOf(trainer.MainNetwork));
  const PlayGeometry& g = session.geometry_;
  for (const std::int32_t size :
       {g.FieldWidth, g.FieldHeight, g.AgentWidth, g.AgentHeight, g.TargetWidth, g.TargetHeight}) {
    w.I32(size);
  }
  w.U64(trainer.RunSeed());
  w.U64(trainer.EvaluationSeed());
  WriteState(w, trainer.Capture());
  w.I64(count);
  w.Bool(start);
  w.Bool(session.scoring_);
  w.Bool(session.scoreOptions_.has_value());
  if (session.scoreOptions_) {
    w.I32(session.scoreOptions_->Episodes);
    w.I32(session.scoreOptions_->Ticks);
    w.I32(session.scoreOptions_->Examples);
  }
  w.I64(session.stepInterval_);
  w.Bool(session.restartKeepsRun_);
  w.Bool(session.endOnGridOnly_);
  return std::move(w.Out());
}

bool BatchHandover::Adopt(RunSession& session, std::string_view events, bool& start,
                          std::int64_t* learned) {
  RunSession& s = session;
  ByteReader r(events);
  // The run as the worker had it, but for the play, which went on here.
  const auto takeRun = [&s](RunState state) {
    state.At = s.trainer_.At;
    state.PlayDraws = s.trainer_.PlayDraws();
    if (!s.trainer_.Restore(state)) ByteReader::Fail();
  };
  while (!r.AtEnd()) {
    switch (static_cast<EventTag>(r.Byte())) {
      case EventTag::Started:
        s.histories_.StartRun(s.topology_, s.trainer_.RunSeed());
        s.edits_.clear();
        break;
      case EventTag::Progress: {
        const std::int64_t done = r.I64();
        const std::int64_t count = r.I64();
        s.lastBatch_.Steps += r.I64();
        if (s.listener_) s.listener_->BatchStep(done, count);
        break;
      }
      case EventTag::Record: {
        const auto kind = static_cast<SnapshotKind>(r.Byte());
        if (kind != SnapshotKind::Start && kind != SnapshotKind::Step &&
            kind != SnapshotKind::Batch) {
          ByteReader::Fail();
        }
        const std::optional<SteeringScore> score = ReadScore(r);
        RunState state = ReadState(r);
        takeRun(state);
        s.AfterNetworkChange();
        const double examples = state.LearnedCount;
        s.histories_.Record(std::move(state), kind, score);
        if (kind != SnapshotKind::Step) s.edits_.clear();
        if (kind != SnapshotKind::Start) s.CountBatchPoint();
        if (s.listener_) {
          if (score) s.listener_->PointScored({examples, *score});
          s.listener_->HistoryChanged();
        }
        break;
      }
      case EventTag::End: {
        const std::int64_t done = r.I64();
        start = r.Bool();
        if (learned != nullptr) *learned = done;
        if (s.listener_) s.listener_->BatchEnded(done);
        return true;
      }
      default:
        ByteReader::Fail();
    }
  }
  return false;
}

// Hears the worker's session and keeps what the other side must adopt, in order.
class BatchWorker::Collector : public SessionListener {
 public:
  explicit Collector(RunSession& session) : session_(session) {}

  void Reset() {
    restart_ = false;
    lastWasProgress_ = false;
    events_.Out().clear();
  }
  std::string Take() {
    lastWasProgress_ = false;
    return std::exchange(events_.Out(), std::string());
  }
  // A fresh start begins a new run unless the session keeps its run through it.
  void BatchStarting(bool restart) override { restart_ = restart && !keepsRun_; }
  void SetKeepsRun(bool keeps) { keepsRun_ = keeps; }
  void BatchStep(std::int64_t done, std::int64_t count) override {
    TellStarted();
    std::string& out = events_.Out();
    // Steps in a row are handed over as the latest, counting the steps it stands for, so that
    // the note on scoring counts the steps as a batch learned here counts them.
    stepsHeld_ = lastWasProgress_ ? stepsHeld_ + 1 : 1;
    if (lastWasProgress_) out.resize(progressAt_);
    progressAt_ = out.size();
    events_.Byte(static_cast<char>(EventTag::Progress));
    events_.I64(done);
    events_.I64(count);
    events_.I64(stepsHeld_);
    lastWasProgress_ = true;
  }
  void HistoryChanged() override {
    TellStarted();
    const Snapshot& latest = session_.Histories().Current().Snapshots().back();
    events_.Byte(static_cast<char>(EventTag::Record));
    events_.Byte(static_cast<char>(latest.Kind));
    WriteScore(events_, latest.Score);
    // Recorded a moment ago from the run as it stands still.
    WriteState(events_, session_.Trainer().Capture());
    lastWasProgress_ = false;
  }
  void End(std::int64_t done, bool start) {
    events_.Byte(static_cast<char>(EventTag::End));
    events_.I64(done);
    events_.Bool(start);
    lastWasProgress_ = false;
  }

 private:
  // The new run of a fresh start, before anything recorded in it.
  void TellStarted() {
    if (!restart_) return;
    events_.Byte(static_cast<char>(EventTag::Started));
    restart_ = false;
    lastWasProgress_ = false;
  }

  RunSession& session_;
  ByteWriter events_;
  bool restart_ = false;
  bool keepsRun_ = false;
  bool lastWasProgress_ = false;
  std::size_t progressAt_ = 0;
  std::int64_t stepsHeld_ = 0;
};

BatchWorker::BatchWorker() : collector_(std::make_unique<Collector>(session_)) {
  session_.SetListener(collector_.get());
}

BatchWorker::~BatchWorker() = default;

void BatchWorker::Begin(std::string_view job) {
  ByteReader r(job);
  if (r.Text() != kJobTag) ByteReader::Fail();
  const std::string topology(r.Text());
  const std::string shape(r.Text());
  PlayGeometry g;
  g.FieldWidth = r.I32();
  g.FieldHeight = r.I32();
  g.AgentWidth = r.I32();
  g.AgentHeight = r.I32();
  g.TargetWidth = r.I32();
  g.TargetHeight = r.I32();
  const std::uint64_t seed = r.U64();
  const std::uint64_t evaluationSeed = r.U64();
  const RunState state = ReadState(r);
  const std::int64_t count = r.I64();
  const bool start = r.Bool();
  const bool scoring = r.Bool();
  std::optional<ScoreOptions> options;
  if (r.Bool()) {
    options.emplace();
    options->Episodes = r.I32();
    options->Ticks = r.I32();
    options->Examples = r.I32();
  }
  const std::int64_t interval = r.I64();
  const bool restartKeepsRun = r.Bool();
  const bool endOnGridOnly = r.Bool();
  if (!r.AtEnd()) ByteReader::Fail();

  batch_.reset();
  collector_->Reset();
  MoveTrainer& trainer = session_.trainer_;
  // The streams stay where the last job left them when this one goes on from there.
  if (trainer.RunSeed() != seed) trainer.SetRunSeed(seed);
  trainer.SetEvaluationSeed(evaluationSeed);
  if (ShapeOf(trainer.MainNetwork) != shape) {
    const NetworkSize size = MeasureTopology(shape);
    if (size.Bytes > kMaxNetworkBytes) throw NetworkTooLargeError(size);
    TAVO_NETWORK network;
    if (!NetworkOf(shape, state.Values, state.LearnedCount, network)) ByteReader::Fail();
    trainer.MainNetwork.Swap(network);
  }
  if (!trainer.Restore(state)) ByteReader::Fail();
  session_.topology_ = topology;
  session_.SetGeometry(g);
  session_.scoring_ = scoring;
  session_.scoreOptions_ = options;
  session_.stepInterval_ = interval;
  session_.restartKeepsRun_ = restartKeepsRun;
  session_.endOnGridOnly_ = endOnGridOnly;
  collector_->SetKeepsRun(restartKeepsRun);
  // The worker's own history is never looked at; what it records goes over as events.
  session_.histories_ = RunHistories(session_.histories_.Budget());
  session_.edits_.clear();
  start_ = start;
  batch_.emplace(session_, count, start_);
}

bool BatchWorker::Advance(const std::function<bool()>& pause) {
  if (!batch_) return false;
  if (batch_->Advance({}, pause)) return true;
  const std::int64_t done = batch_->Finish();
  batch_.reset();
  collector_->End(done, start_);
  return false;
}

void BatchWorker::Stop() {
  if (batch_) batch_->Stop();
}

std::string BatchWorker::TakeEvents() { return collector_->Take(); }
