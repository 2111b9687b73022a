#include "cli/train_run.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <stdexcept>

#include "fields/field_codec.h"
#include "run/command_run.h"
#include "run/curve_file.h"
#include "run/history.h"
#include "run/playfield.h"
#include "run/session.h"
#include "run/tensorboard.h"
#include "run/trainer.h"
#include "storage/code_export.h"
#include "storage/ini_file.h"
#include "storage/network_file.h"
#include "storage/onnx_model.h"

namespace {

// A number for the curve and the report: shortest text that reads back the same, never in the
// user's locale; NaN (nothing measured) gives `none`.
std::string Number(double value, const char* none) {
  return std::isnan(value) ? none : FormatShortest(value);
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

std::string ReportText(const RunResult& run, const TrainOptions& options) {
  const CurvePoint none{
      0.0, {std::nan(""), std::nan(""), std::nan(""), std::nan(""), std::nan(""), 0, 0, 0}};
  const CurvePoint& last = run.Curve.empty() ? none : run.Curve.back();
  const SteeringScore& s = last.Score;
  const std::optional<CurvePoint>& best = run.Best;
  // "examples" counts every example the network learned, a loaded run's earlier ones too;
  // "learned" this run's.
  std::string best_text = "null";
  if (best) {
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

// Hears the run's session: the progress and the scores for the watcher, each score a row of the
// curve, and the networks of --save-every.
class RunListener : public SessionListener {
 public:
  RunListener(RunResult& result, const RunPlan& plan, RunWatcher& watcher, OutputGuard& guard,
              const RunSession& session)
      : result_(result), plan_(plan), watcher_(watcher), guard_(guard), session_(session) {}

  void BatchStep(std::int64_t done, std::int64_t) override {
    result_.Learned = done;
    watcher_.Learned(done);
  }
  void ScoreStarting() override { watcher_.Scoring(result_.Learned); }
  void PointScored(const CurvePoint& point) override {
    result_.Curve.push_back(point);
    result_.PointTimes.push_back(EventWallTime());
    if (result_.CurveFile) result_.CurveFile->Append(CurveRow(point));
    watcher_.Scored(point, result_.Learned);
  }
  void SaveDue() override {
    // Named by all the network has learned, so that a resumed run adds to the folder of the run
    // it goes on with instead of overwriting its first files.
    const MoveTrainer& trainer = session_.Trainer();
    const std::string name =
        SnapshotName(plan_.SaveEveryFolder, WholeCount(trainer.MainNetwork.LearnedCount));
    const std::unique_ptr<PendingFile> snapshot = guard_.Begin(name);
    trainer.AppendFile(*snapshot);
    guard_.Commit({snapshot.get()});
  }

 private:
  RunResult& result_;
  const RunPlan& plan_;
  RunWatcher& watcher_;
  OutputGuard& guard_;
  const RunSession& session_;
};

void RunInto(RunResult& result, const RunPlan& plan, const TrainOptions& options,
             RunWatcher& watcher, const RunBrakes& brakes) {
  result.Seed = plan.Seed;
  result.StartTime = EventWallTime();
  RunSession session;
  MoveTrainer& trainer = session.Trainer();
  session.SetRunSeed(plan.Seed);
  trainer.SetEvaluationSeed(options.EvaluationSeed);
  bool start = true;
  if (!options.Load.empty()) {
    SavedRun saved = SavedRun::None;
    result.Topology = session.LoadText(*plan.LoadedText, &saved);
    start = false;
    // A file that keeps its run goes on with it, from its own seed, unless one was given.
    if (saved == SavedRun::Resumed && !options.SeedGiven) {
      result.Seed = trainer.RunSeed();
    } else {
      session.SetRunSeed(plan.Seed);
    }
    // Never refused: the command read its rule through the same check, and a file's rule is read
    // in range; a refusal still ends the run rather than let it learn with another rule.
    if (!session.SetRule({plan.Rate, plan.Momentum})) {
      throw std::invalid_argument("the run's session refuses the rate " + NumberName(plan.Rate) +
                                  " with the momentum " + NumberName(plan.Momentum));
    }
  } else {
    // Placed as the window places it, as the map of many runs builds its runs.
    BuildCommandRun(session, plan.Topology, plan.Seed, options.EvaluationSeed,
                    {plan.Rate, plan.Momentum});
    result.Topology = plan.Topology;
  }
  result.Rule = trainer.Rule;
  result.Start = WholeCount(trainer.MainNetwork.LearnedCount);

  OutputGuard& guard = *brakes.Guard;
  if (!plan.Curve.empty()) {
    result.CurveFile = guard.Begin(plan.Curve);
    result.CurveFile->Append(CurveHeader());
  }
  RunListener listener(result, plan, watcher, guard, session);
  session.SetListener(&listener);
  // The history starts again with the run as it stands now, its seed and rule set; the best
  // network is kept for --save-best.
  ScoreAsCommand(session, options.Score, options.Batch, options.SaveEvery, brakes.Stop);

  // The learner's demonstrations first, on the network as built or loaded, as "Učit z ukázek"
  // learns them; the random examples then go on from there.
  std::int64_t demonstrated = 0;
  if (plan.Demonstrations != nullptr && !brakes.Due()) {
    demonstrated = session.LearnDemonstrations(*plan.Demonstrations, plan.Passes);
    start = false;
  }
  if (!brakes.Due()) {
    session.LearnBatch(options.Examples, start,
                       [&](std::int64_t, std::int64_t) { return !brakes.Due(); });
  }
  session.SetListener(nullptr);
  result.Stopped = result.Learned < options.Examples || brakes.Due();
  result.Learned += demonstrated;

  const RunHistory& history = session.Histories().Current();
  if (const std::optional<std::size_t> best = history.Best()) {
    const Snapshot& snapshot = history.Snapshots()[*best];
    result.Best = CurvePoint{snapshot.Examples, *snapshot.Score};
  }
  if (result.CurveFile) result.CurveFile->Finish();
  if (!plan.Report.empty())
    result.ReportFile = Prepared(guard, plan.Report, ReportText(result, options));
  if (!plan.TensorBoardFile.empty()) {
    const std::filesystem::path folder = std::filesystem::path(plan.TensorBoardFile).parent_path();
    std::error_code error;
    std::filesystem::create_directory(folder, error);
    if (error) throw FileWriteError(plan.TensorBoardFile, error.value());
    const TensorBoardRun run{result.Topology, result.Rule.Rate, result.Rule.Momentum, result.Seed};
    result.TensorBoardFile = Prepared(
        guard, plan.TensorBoardFile,
        RunEventFile(result.Curve, run, {result.StartTime, EventWallTime(), result.PointTimes},
                     plan.TensorBoardSession, !result.Stopped));
  }
  // Networks are written a piece at a time, so that a large one is never held as text.
  if (!plan.Save.empty() && (!result.Stopped || options.SaveOnStop)) {
    result.NetworkFile = guard.Begin(plan.Save);
    trainer.AppendFile(*result.NetworkFile);
    result.NetworkFile->Finish();
  }
  if (!plan.ExportOnnx.empty() && (!result.Stopped || options.SaveOnStop)) {
    result.OnnxFile = guard.Begin(plan.ExportOnnx);
    result.OnnxFile->Append(OnnxModel(trainer.MainNetwork));
    result.OnnxFile->Finish();
  }
  if (!plan.ExportCode.empty() && (!result.Stopped || options.SaveOnStop)) {
    result.CodeFile = guard.Begin(plan.ExportCode);
    result.CodeFile->Append(NetworkCode(trainer.MainNetwork,
                                        *CodeLanguageNamed(options.ExportCodeLanguage),
                                        {result.Seed, result.Rule.Rate, result.Rule.Momentum}));
    result.CodeFile->Finish();
  }
  // The best of the finished batches is kept also when a stop came.
  if (!plan.SaveBest.empty() && history.Best()) {
    if (!session.SelectBest()) throw FileWriteError(plan.SaveBest);
    result.BestFile = guard.Begin(plan.SaveBest);
    session.AppendFile(*result.BestFile);
    result.BestFile->Finish();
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
    for (const RunOutput& output : kRunOutputs) {
      if (output.File != nullptr) (result.*output.File).reset();
    }
    result.TensorBoardFile.reset();
  }
  return result;
}
