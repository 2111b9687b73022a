// One run of tavomove-train: build or load, learn in batches, score after each, stream the curve,
// save every N examples, and prepare the outputs that the command puts in place at the end.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/output_guard.h"
#include "cli/train_options.h"
#include "run/demonstrations.h"
#include "run/steering_score.h"
#include "run/trainer.h"
#include "storage/durable_file.h"

// One run of a command: what to build and where its outputs go, placeholders filled in.
struct RunPlan {
  // The topology to build; ignored with --load.
  std::string Topology;
  std::uint64_t Seed = 0;
  // The learning rule of the run: as given, the default, or a loaded run's own.
  double Rate = 0.0;
  double Momentum = 0.0;
  std::string Save;
  std::string SaveBest;
  std::string ExportOnnx;
  std::string ExportCode;
  std::string Curve;
  std::string Report;
  std::string SaveEveryFolder;
  // The content of the --load file, read once by the command; null without --load.
  const std::string* LoadedText = nullptr;
  // The demonstrations of --demonstrations, read once by the command, learned in Passes passes
  // before the random examples; null without it.
  const std::vector<Demonstration>* Demonstrations = nullptr;
  std::int32_t Passes = 0;
  // The run's event file for --tensorboard (in a folder of its own, made at the end when it is
  // missing), and whether it holds the HParams session of a sweep's run; empty when not asked.
  std::string TensorBoardFile;
  bool TensorBoardSession = false;
};

// What a run did, with its outputs written to temporary files beside their targets.
struct RunResult {
  // The network's topology: the one built, or the one the loaded file holds.
  std::string Topology;
  std::uint64_t Seed = 0;
  // A point per finished score, the first before any learning.
  std::vector<CurvePoint> Curve;
  // The best of them as the run's history ranks it (BetterScore: the highest hit rate, then
  // direction accuracy, then the earliest), whose network --save-best keeps.
  std::optional<CurvePoint> Best;
  // Examples learned in this run; more than the last point's count when a stop came after it.
  std::int64_t Learned = 0;
  // Examples the network had learned before this run (a loaded network's), so that Start +
  // Learned is what the network has learned in all, as the curve counts.
  std::int64_t Start = 0;
  bool Stopped = false;
  // The outputs, finished but not yet in place; null when not asked for (or, for the network,
  // when a stop came and --save-on-stop was not given).
  std::unique_ptr<PendingFile> CurveFile;
  std::unique_ptr<PendingFile> ReportFile;
  std::unique_ptr<PendingFile> NetworkFile;
  // The network of the best batch, from the run's history (--save-best).
  std::unique_ptr<PendingFile> BestFile;
  // The final network as an ONNX model (--export-onnx), under the same rule as NetworkFile.
  std::unique_ptr<PendingFile> OnnxFile;
  // The final network as code (--export-code), under the same rule.
  std::unique_ptr<PendingFile> CodeFile;
  // The run's event file (--tensorboard), kept on a stop as the curve is.
  std::unique_ptr<PendingFile> TensorBoardFile;
  // When the run started and when each point of Curve was scored, seconds since 1970.
  double StartTime = 0.0;
  std::vector<double> PointTimes;
  // The rule the run learned with.
  LearningRule Rule;
  // The write that failed, when one did: the run then ended there, and none of its outputs is
  // ready; what it learned and scored is still here.
  std::optional<FileWriteError> WriteFailed;
};

// One output of each run of the command, named by its option: where the command line names it
// (with {seed} and the like), the run's own name, and the file the run prepares for it.
struct RunOutput {
  const char* Option;
  std::string TrainOptions::*Given;
  std::string RunPlan::*Name;
  // Null for the folder of --save-every, whose files are put in place as the run reaches them.
  std::unique_ptr<PendingFile> RunResult::*File;
  // True for the final network's outputs, which a stopped run writes only with --save-on-stop.
  bool Final;
};

// The outputs of each run, in the order their names are checked. --summary (one file for the
// whole command) and --tensorboard (a folder of event files per run) name their files otherwise
// and are checked beside them by the same rules.
inline constexpr RunOutput kRunOutputs[] = {
    {"--save", &TrainOptions::Save, &RunPlan::Save, &RunResult::NetworkFile, true},
    {"--save-best", &TrainOptions::SaveBest, &RunPlan::SaveBest, &RunResult::BestFile, false},
    {"--export-onnx", &TrainOptions::ExportOnnx, &RunPlan::ExportOnnx, &RunResult::OnnxFile, true},
    {"--export-code", &TrainOptions::ExportCode, &RunPlan::ExportCode, &RunResult::CodeFile, true},
    {"--curve", &TrainOptions::Curve, &RunPlan::Curve, &RunResult::CurveFile, false},
    {"--report", &TrainOptions::Report, &RunPlan::Report, &RunResult::ReportFile, false},
    {"--save-every", &TrainOptions::SaveEveryFolder, &RunPlan::SaveEveryFolder, nullptr, false},
};

// Hears what a run does; called on the run's own thread.
class RunWatcher {
 public:
  virtual ~RunWatcher() = default;
  // This run has learned `examples` so far (a loaded network's earlier ones not counted);
  // called every few milliseconds while it learns.
  virtual void Learned(std::int64_t examples) = 0;
  // A score starts after `examples` of this run.
  virtual void Scoring(std::int64_t examples) = 0;
  // A score ended after `examples` of this run; `point` counts all the network learned.
  virtual void Scored(const CurvePoint& point, std::int64_t examples) = 0;
};

// Tells when a run must end early: `stop` is the user's request, `failed` another run's failed
// write; both are read at every progress step and before every score. `guard` makes every file
// the run writes.
struct RunBrakes {
  const std::atomic<bool>* Stop = nullptr;
  const std::atomic<bool>* Failed = nullptr;
  OutputGuard* Guard = nullptr;
  bool Due() const { return Stop->load() || (Failed != nullptr && Failed->load()); }
};

// Examples of this run, from `start` learned before it, until the network has learned the next
// multiple of `every` in all: how scores and snapshots keep to the grid of an unbroken run.
std::int64_t UntilNextMultiple(std::int64_t start, std::int64_t every);

// A learned count (a double in the network file) as a whole number from 0 to 2^62: what a count
// read from a hand-edited file may be taken as without an undefined cast.
std::int64_t WholeCount(double count);

// The file of --save-every in `folder` for a network that has learned `examples` in all.
std::string SnapshotName(const std::string& folder, std::int64_t examples);

// The report's JSON for a run.
std::string ReportText(const RunResult& run, const TrainOptions& options);

// Runs `plan` as `options` say. When the curve, a network of --save-every or an output cannot be
// written, the result says so in WriteFailed; the caller then replaces none of the outputs.
RunResult RunOne(const RunPlan& plan, const TrainOptions& options, RunWatcher& watcher,
                 const RunBrakes& brakes);
