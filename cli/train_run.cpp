#include "cli/train_run.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "fields/field_codec.h"
#include "run/history.h"
#include "run/playfield.h"
#include "run/trainer.h"
#include "storage/ini_file.h"
#include "storage/network_file.h"

namespace {

// A number for the curve and the report: shortest text that reads back the same, never in the
// user's locale; NaN (nothing measured) gives `none`.
std::string Number(double value, const char* none) {
  if (std::isnan(value)) return none;
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::unique_ptr<PendingFile> Prepared(OutputGuard& guard, const std::string& fileName,
                                      const std::string& content) {
  auto file = guard.Begin(fileName);
  file->Append(content);
  file->Finish();
  return file;
}

// NaN, a share that measured nothing, ranks below every number.
double Rank(double share) { return std::isnan(share) ? -1.0 : share; }

}  // namespace

std::int64_t UntilNextMultiple(std::int64_t start, std::int64_t every) {
  return every - (start % every + every) % every;
}

std::int64_t WholeCount(double count) {
  // 2^62: more than any run learns, and a cast that is always defined.
  constexpr double kMost = 4611686018427387904.0;
  if (!(count > 0.0)) return 0;
  return count >= kMost ? static_cast<std::int64_t>(kMost) : static_cast<std::int64_t>(count);
}

std::string SnapshotName(const std::string& folder, std::int64_t examples) {
  char name[32];
  std::snprintf(name, sizeof name, "net-%010lld.ini", static_cast<long long>(examples));
  return folder + (folder.back() == '/' ? "" : "/") + name;
}

const CurvePoint* BestPoint(const std::vector<CurvePoint>& curve) {
  const CurvePoint* best = nullptr;
  for (const CurvePoint& p : curve) {
    if (best == nullptr) {
      best = &p;
      continue;
    }
    const double hit = Rank(p.Score.HitRate);
    const double bestHit = Rank(best->Score.HitRate);
    if (hit > bestHit ||
        (hit == bestHit && Rank(p.Score.DirectionAccuracy) > Rank(best->Score.DirectionAccuracy)))
      best = &p;
  }
  return best;
}

std::string CurveHeader() {
  return "examples,hit_rate,median_ticks,direction_accuracy,mse,mean_miss_distance\n";
}

std::string CurveRow(const CurvePoint& p) {
  return FormatGeneral(p.Examples) + "," + Number(p.Score.HitRate, "") + "," +
         Number(p.Score.MedianTicks, "") + "," + Number(p.Score.DirectionAccuracy, "") + "," +
         Number(p.Score.Mse, "") + "," + Number(p.Score.MeanMissDistance, "") + "\n";
}

std::string ReportText(const RunResult& run, const TrainOptions& options) {
  const CurvePoint none{
      0.0, {std::nan(""), std::nan(""), std::nan(""), std::nan(""), std::nan(""), 0, 0, 0}};
  const CurvePoint& last = run.Curve.empty() ? none : run.Curve.back();
  const SteeringScore& s = last.Score;
  const CurvePoint* best = BestPoint(run.Curve);
  // "examples" counts every example the network learned, a loaded run's earlier ones too;
  // "learned" this run's.
  std::string best_text = "null";
  if (best != nullptr) {
    best_text = "{\"examples\": " + FormatGeneral(best->Examples) +
                ", \"hit_rate\": " + Number(best->Score.HitRate, "null") +
                ", \"direction_accuracy\": " + Number(best->Score.DirectionAccuracy, "null") + "}";
  }
  return "{\n  \"hit_rate\": " + Number(s.HitRate, "null") +
         ",\n  \"median_ticks\": " + Number(s.MedianTicks, "null") +
         ",\n  \"direction_accuracy\": " + Number(s.DirectionAccuracy, "null") +
         ",\n  \"mse\": " + Number(s.Mse, "null") +
         ",\n  \"mean_miss_distance\": " + Number(s.MeanMissDistance, "null") +
         ",\n  \"examples\": " + FormatGeneral(last.Examples) +
         ",\n  \"learned\": " + std::to_string(run.Learned) +
         ",\n  \"stopped\": " + (run.Stopped ? "true" : "false") + ",\n  \"best\": " + best_text +
         ",\n  \"topology\": " + JsonText(run.Topology) +
         ",\n  \"seed\": " + std::to_string(run.Seed) +
         ",\n  \"rate\": " + Number(run.Rule.Rate, "null") +
         ",\n  \"momentum\": " + Number(run.Rule.Momentum, "null") +
         ",\n  \"evaluation_seed\": " + std::to_string(options.EvaluationSeed) +
         ",\n  \"episodes\": " + std::to_string(options.Score.Episodes) +
         ",\n  \"ticks\": " + std::to_string(options.Score.Ticks) + "\n}\n";
}

namespace {

void RunInto(RunResult& result, const RunPlan& plan, const TrainOptions& options,
             RunWatcher& watcher, const RunBrakes& brakes) {
  result.Seed = plan.Seed;
  const PlayGeometry geometry = kWindowGeometry;
  MoveTrainer trainer;
  trainer.SetRunSeed(plan.Seed);
  trainer.SetEvaluationSeed(options.EvaluationSeed);
  bool start = true;
  if (!options.Load.empty()) {
    SavedRun saved = SavedRun::None;
    result.Topology = trainer.Load(options.Load, &saved);
    start = false;
    // A file that keeps its run goes on with it, from its own seed, unless one was given.
    if (saved == SavedRun::Resumed && !options.SeedGiven) {
      result.Seed = trainer.RunSeed();
    } else {
      trainer.SetRunSeed(plan.Seed);
    }
  } else {
    trainer.Build(plan.Topology);
    result.Topology = plan.Topology;
  }
  trainer.Rule.Rate = plan.Rate;
  trainer.Rule.Momentum = plan.Momentum;
  result.Rule = trainer.Rule;
  result.Start = WholeCount(trainer.MainNetwork.LearnedCount);
  // A loaded run is where it was; a new one is placed as the window places it.
  if (options.Load.empty()) trainer.NewPositions(geometry.FieldWidth, geometry.FieldHeight);
  // Every scored batch kept, so that the best can be saved at the end; the budget holds at
  // least a few networks of any size, since the user asked for this one.
  RunHistory history(result.Topology, result.Seed);
  const std::size_t largest = std::max(kHistoryBudget / 3, 2 * SnapshotBytes(trainer.Capture()));
  OutputGuard& guard = *brakes.Guard;
  if (!plan.Curve.empty()) {
    result.CurveFile = guard.Begin(plan.Curve);
    result.CurveFile->Append(CurveHeader());
  }

  ScoreOptions scoreOptions = options.Score;
  scoreOptions.Stop = brakes.Stop;
  // Scores now; false when a stop cut the score short, whose figures are then dropped.
  const auto score = [&] {
    if (brakes.Due()) return false;
    watcher.Scoring(result.Learned);
    const CurvePoint point{trainer.MainNetwork.LearnedCount,
                           trainer.Evaluate(result.Topology, geometry, scoreOptions)};
    if (brakes.Due()) return false;
    result.Curve.push_back(point);
    if (!plan.SaveBest.empty()) {
      history.Record(trainer.Capture(), SnapshotKind::Batch, point.Score, largest);
      // Only the best and the latest are wanted: the rest may go at once.
      history.Thin(history.Bytes(), true);
    }
    if (result.CurveFile) result.CurveFile->Append(CurveRow(point));
    watcher.Scored(point, result.Learned);
    return true;
  };

  const std::int64_t total = options.Examples;
  const std::int64_t batch = options.Batch > 0 ? options.Batch : std::max<std::int64_t>(total, 1);
  constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
  // Scores and snapshots fall on the grid of the whole run, counted from its very start, so that
  // a resumed run scores where the unbroken one does; counts here are this run's.
  std::int64_t nextScore = options.Batch > 0 ? UntilNextMultiple(result.Start, batch) : batch;
  std::int64_t nextSave =
      options.SaveEvery > 0 ? UntilNextMultiple(result.Start, options.SaveEvery) : kNever;
  bool finished = score();
  while (finished && result.Learned < total && !brakes.Due()) {
    // Learning in pieces that end at every score and every save gives the same bits as one
    // batch: the examples and weights come from the run's streams, not from the pieces.
    const std::int64_t until = std::min({total, nextScore, nextSave});
    const std::int64_t before = result.Learned;
    result.Learned += trainer.LearnBatch(static_cast<std::int32_t>(until - before), result.Topology,
                                         geometry, start, [&](std::int32_t learned, std::int32_t) {
                                           watcher.Learned(before + learned);
                                           return !brakes.Due();
                                         });
    if (result.Learned < until || brakes.Due()) {
      finished = false;
      break;
    }
    if (result.Learned == nextSave) {
      // Named by all the network has learned, so that a resumed run adds to the folder of the
      // run it goes on with instead of overwriting its first files.
      const std::string name =
          SnapshotName(plan.SaveEveryFolder, WholeCount(trainer.MainNetwork.LearnedCount));
      const std::unique_ptr<PendingFile> snapshot = guard.Begin(name);
      snapshot->Append(trainer.FileText());
      guard.Commit({snapshot.get()});
      nextSave = nextSave > kNever - options.SaveEvery ? kNever : nextSave + options.SaveEvery;
    }
    if (result.Learned == nextScore || result.Learned == total) {
      finished = score();
      nextScore = nextScore > kNever - batch ? kNever : nextScore + batch;
    }
  }
  result.Stopped = !finished || result.Learned < total;

  if (result.CurveFile) result.CurveFile->Finish();
  if (!plan.Report.empty())
    result.ReportFile = Prepared(guard, plan.Report, ReportText(result, options));
  if (!plan.Save.empty() && (!result.Stopped || options.SaveOnStop)) {
    result.NetworkFile = Prepared(guard, plan.Save, trainer.FileText());
  }
  // The best of the finished batches is kept also when a stop came.
  if (const std::optional<std::size_t> best = history.Best(); !plan.SaveBest.empty() && best) {
    const Snapshot& snapshot = history.Snapshots()[*best];
    TAVO_NETWORK network;
    if (!snapshot.State ||
        !NetworkOf(result.Topology, snapshot.State->Values, snapshot.Examples, network)) {
      throw FileWriteError(plan.SaveBest);
    }
    result.BestFile =
        Prepared(guard, plan.SaveBest, trainer.FileText(network, *snapshot.State, result.Seed));
  }
}

}  // namespace

RunResult RunOne(const RunPlan& plan, const TrainOptions& options, RunWatcher& watcher,
                 const RunBrakes& brakes) {
  RunResult result;
  try {
    RunInto(result, plan, options, watcher, brakes);
  } catch (const FileWriteError& e) {
    // What was learned and scored is still told; no output of the run is put in place.
    result.WriteFailed = e;
    result.CurveFile.reset();
    result.ReportFile.reset();
    result.NetworkFile.reset();
    result.BestFile.reset();
  }
  return result;
}
