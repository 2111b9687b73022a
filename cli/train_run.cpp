#include "cli/train_run.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "fields/field_codec.h"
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

// The content the window's save would give `fileName`: the network in its section, whatever
// else the file holds kept.
std::string NetworkText(const TAVO_NETWORK& network, const std::string& fileName) {
  IniFile ini(fileName);
  SaveToIni(network, ini, std::string(kNetworkFileName), "");
  return ini.Text();
}

std::string SnapshotName(const std::string& folder, std::int64_t examples) {
  char name[32];
  std::snprintf(name, sizeof name, "net-%010lld.ini", static_cast<long long>(examples));
  return folder + (folder.back() == '/' ? "" : "/") + name;
}

std::unique_ptr<PendingFile> Prepared(const std::string& fileName, const std::string& content) {
  auto file = std::make_unique<PendingFile>(fileName);
  file->Append(content);
  file->Finish();
  return file;
}

// NaN, a share that measured nothing, ranks below every number.
double Rank(double share) { return std::isnan(share) ? -1.0 : share; }

}  // namespace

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
  // "examples" counts this run's examples; once a network file keeps the count it was saved
  // with, a loaded network's earlier examples join it here.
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
         ",\n  \"evaluation_seed\": " + std::to_string(options.EvaluationSeed) +
         ",\n  \"episodes\": " + std::to_string(options.Score.Episodes) +
         ",\n  \"ticks\": " + std::to_string(options.Score.Ticks) + "\n}\n";
}

RunResult RunOne(const RunPlan& plan, const TrainOptions& options, RunWatcher& watcher,
                 const RunBrakes& brakes) {
  RunResult result;
  result.Seed = plan.Seed;
  const PlayGeometry geometry = kWindowGeometry;
  MoveTrainer trainer;
  trainer.SetRunSeed(plan.Seed);
  trainer.SetEvaluationSeed(options.EvaluationSeed);
  bool start = true;
  if (!options.Load.empty()) {
    result.Topology = trainer.Load(options.Load);
    start = false;
  } else {
    trainer.Build(plan.Topology);
    result.Topology = plan.Topology;
  }
  trainer.NewPositions(geometry.FieldWidth, geometry.FieldHeight);
  if (!plan.Curve.empty()) {
    result.CurveFile = std::make_unique<PendingFile>(plan.Curve);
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
    if (result.CurveFile) result.CurveFile->Append(CurveRow(point));
    watcher.Scored(point);
    return true;
  };

  const std::int64_t total = options.Examples;
  const std::int64_t batch = options.Batch > 0 ? options.Batch : std::max<std::int64_t>(total, 1);
  constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
  std::int64_t nextScore = batch;
  std::int64_t nextSave = options.SaveEvery > 0 ? options.SaveEvery : kNever;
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
      ReplaceFileContent(SnapshotName(plan.SaveEveryFolder, result.Learned),
                         NetworkText(trainer.MainNetwork, std::string()));
      nextSave = nextSave > kNever - options.SaveEvery ? kNever : nextSave + options.SaveEvery;
    }
    if (result.Learned == nextScore || result.Learned == total) {
      finished = score();
      nextScore = nextScore > kNever - batch ? kNever : nextScore + batch;
    }
  }
  result.Stopped = !finished || result.Learned < total;

  if (result.CurveFile) result.CurveFile->Finish();
  if (!plan.Report.empty()) result.ReportFile = Prepared(plan.Report, ReportText(result, options));
  if (!plan.Save.empty() && (!result.Stopped || options.SaveOnStop)) {
    result.NetworkFile = Prepared(plan.Save, NetworkText(trainer.MainNetwork, plan.Save));
  }
  return result;
}
