#include "cli/train_command.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/sweep_summary.h"
#include "cli/train_options.h"
#include "cli/train_run.h"
#include "fields/field_codec.h"
#include "run/trainer.h"
#include "storage/ini_file.h"
#include "storage/network_file.h"

#ifndef TAVO_VERSION
#define TAVO_VERSION "unknown"
#endif

namespace {

int Fail(std::ostream& err, const std::string& message, int code) {
  err << "tavomove-train: " << message << "\n";
  return code;
}

std::string Grouped(double count) { return GroupThousands(static_cast<std::int64_t>(count), ','); }

std::string Percent(double share) {
  if (std::isnan(share)) return "-";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f %%", share * 100.0);
  return buffer;
}

std::string Decimals(double value, const char* format) {
  if (std::isnan(value)) return "-";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// A median of ticks: whole, or halfway between two, in full ("1,000,000", "12.5").
std::string Ticks(double median) {
  if (std::isnan(median)) return "-";
  const double whole = std::floor(median);
  return Grouped(whole) + (median > whole ? ".5" : "");
}

const char* PathName(ComputePath path) {
  switch (path) {
    case ComputePath::Baseline:
      return "baseline";
    case ComputePath::Avx2:
      return "avx2";
    case ComputePath::Avx512:
      return "avx512";
  }
  return "unknown";
}

void PrintScores(std::ostream& out, const CurvePoint& p, const ScoreOptions& options) {
  const SteeringScore& s = p.Score;
  out << "Hit rate " << Percent(s.HitRate) << ": " << GroupThousands(s.Hits, ',') << " of "
      << GroupThousands(s.Episodes, ',') << " episodes reached the target within "
      << GroupThousands(options.Ticks, ',') << " ticks";
  if (s.Hits > 0) out << ", a hit took " << Ticks(s.MedianTicks) << " ticks (median)";
  out << ".\n";
  if (s.Hits < s.Episodes) {
    out << "The episodes that missed ended " << Decimals(s.MeanMissDistance, "%.1f")
        << " px from the target on average.\n";
  }
  out << "Direction right on both axes for " << Percent(s.DirectionAccuracy) << " of "
      << GroupThousands(s.Examples, ',') << " examples; mean squared error "
      << Decimals(s.Mse, "%.4f") << ".\n";
}

// The line a finished score gets while the run goes on.
std::string ScoreLine(const CurvePoint& p) {
  const SteeringScore& s = p.Score;
  return (p.Examples == 0 ? std::string("before learning")
                          : "after " + Grouped(p.Examples) + " examples") +
         ": hit rate " + Percent(s.HitRate) + ", median " + Ticks(s.MedianTicks) +
         " ticks, direction " + Percent(s.DirectionAccuracy) + ", error " + Decimals(s.Mse, "%.4f");
}

// The width of the input and output layers that a network must have to play; a warning line
// for a network that has other widths, which runs all the same.
std::optional<std::string> ShapeWarning(const TAVO_NETWORK& net, const std::string& topology) {
  const std::int32_t first = net.Layers[0].NeuronCount;
  const std::int32_t last = net.Layers[net.LayerCount - 1].NeuronCount;
  std::string problems;
  if (first != 2 && first != 4) {
    problems += "its first layer is " + std::to_string(first) + " wide but is fed " +
                (UsesFourInputs(topology) ? "4" : "2") +
                " inputs (4 from a first layer of 4 or more, else 2)";
  }
  if (last != 2) {
    if (!problems.empty()) problems += ", and ";
    problems += "its last layer is " + std::to_string(last) + " wide but steering reads 2 outputs";
  }
  if (problems.empty()) return std::nullopt;
  return problems + "; it runs all the same";
}

std::string TooLargeText(const NetworkTooLargeError& e) {
  return e.Weights() > e.Limit()
             ? FormatInteger(e.Weights()) + " weights, at most " + FormatInteger(e.Limit())
             : FormatInteger(e.Weights()) + " weights but " + FormatInteger(MebiBytes(e.Bytes())) +
                   " MiB with its neurons, at most " + FormatInteger(kMaxNetworkBytes >> 20) +
                   " MiB";
}

// What --load found in its file.
struct LoadedFile {
  std::string Topology;
  SavedRun Run = SavedRun::None;
  std::uint64_t Seed = 0;
  double Learned = 0.0;
};

// Checks --load: the file is there and readable, holds a network with outputs and, with
// --strict, every value it needs. Returns the error line, or nothing; warnings go to `err`, what
// the file holds to `loaded`.
std::optional<std::string> CheckLoad(const TrainOptions& o, std::ostream& err,
                                     LoadedFile& loaded) {
  std::string& topology = loaded.Topology;
  struct stat st {};
  if (stat(o.Load.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return "--load: No such file: " + o.Load;
    return "--load: cannot read " + o.Load + " (" + std::strerror(errno) + ")";
  }
  if (S_ISDIR(st.st_mode)) return "--load: " + o.Load + " is a folder, not a network file";
  if (!std::ifstream(o.Load).is_open()) {
    return "--load: cannot read " + o.Load + " (" + std::strerror(errno) + ")";
  }
  MoveTrainer probe;
  try {
    topology = probe.Load(o.Load, &loaded.Run);
  } catch (const NetworkTooLargeError& e) {
    return "--load: the network of " + o.Load + " is too large (" + TooLargeText(e) + ")";
  }
  loaded.Seed = probe.RunSeed();
  loaded.Learned = probe.MainNetwork.LearnedCount;
  if (loaded.Run == SavedRun::Damaged) {
    err << "tavomove-train: warning: --load: the run kept in " << o.Load
        << " is damaged (a value missing or malformed), so it is ignored: the network learns on "
           "from a fresh run\n";
  }
  const TAVO_NETWORK& net = probe.MainNetwork;
  IniFile ini(o.Load);
  const NetworkFileFault fault = FindNetworkFileFault(net, ini);
  if (!fault.Key.empty()) {
    const std::string what = o.Load + ": the value of " + fault.Key + " is " + fault.Problem;
    if (o.Strict || net.LayerCount < 2) {
      return "--load: " + what + (net.LayerCount < 2 ? ", so it holds no network" : "");
    }
    err << "tavomove-train: warning: --load: " << what
        << "; loaded with defaults in its place (--strict refuses such a file)\n";
  }
  if (net.LayerCount < 2 || net.Layers[net.LayerCount - 1].NeuronCount <= 0) {
    return "--load: " + o.Load + " holds no network with outputs";
  }
  if (const auto warning = ShapeWarning(net, topology)) {
    err << "tavomove-train: warning: --load " << o.Load << ": " << *warning << "\n";
  }
  return std::nullopt;
}

std::optional<std::string> CheckTopology(const std::string& topology, std::ostream& err) {
  // The window builds what it can of any text (a layer it cannot read has no neurons); a run
  // asked for by name must build the network its name says, or a report of "4-x-2" would
  // describe a 4-0-2 network.
  std::size_t from = 0;
  while (true) {
    const std::size_t to = std::min(topology.find('-', from), topology.size());
    const std::string_view layer = std::string_view(topology).substr(from, to - from);
    if (layer.empty() || layer.front() == '0' ||
        layer.find_first_not_of("0123456789") != std::string_view::npos) {
      return "--topology: expected layer sizes from 1 up joined by '-', such as 4-5-2, got \"" +
             topology + "\"";
    }
    if (to == topology.size()) break;
    from = to + 1;
  }
  MoveTrainer probe;
  try {
    probe.Build(topology);
  } catch (const NetworkTooLargeError& e) {
    return "--topology: " + topology + " is too large (" + TooLargeText(e) + ")";
  }
  const TAVO_NETWORK& net = probe.MainNetwork;
  if (net.LayerCount < 2 || net.Layers[net.LayerCount - 1].NeuronCount <= 0) {
    return "--topology: \"" + topology +
           "\" builds no network with outputs; expected layer sizes such as 4-5-2";
  }
  if (const auto warning = ShapeWarning(net, topology)) {
    err << "tavomove-train: warning: --topology " << topology << ": " << *warning << "\n";
  }
  return std::nullopt;
}

// One text for every spelling of a path (relative or absolute, through links or "..").
std::string SameFileKey(const std::string& name) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(name, error);
  if (error) return name;
  const std::filesystem::path key = std::filesystem::weakly_canonical(absolute, error);
  return error ? absolute.lexically_normal().string() : key.string();
}

// One output of the command, named by its option.
struct Output {
  const char* option;
  std::string TrainOptions::*pattern;
};
constexpr Output kRunOutputs[] = {{"--save", &TrainOptions::Save},
                                  {"--save-best", &TrainOptions::SaveBest},
                                  {"--curve", &TrainOptions::Curve},
                                  {"--report", &TrainOptions::Report},
                                  {"--save-every", &TrainOptions::SaveEveryFolder}};

// The runs of the command with their outputs' names, every name checked; the first error line.
// Checks the files that --save-every will write into `folder` as the run reaches them (each
// `every` examples after `start`, up to `examples` more): one that is there but cannot be
// replaced, a folder or a read-only file, is reported now rather than after hours of learning.
std::optional<std::string> CheckSnapshotFiles(const std::string& folder, std::int64_t start,
                                              std::int64_t every, std::int64_t examples) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    std::int64_t count = 0;
    const char* digits = name.c_str() + std::min<std::size_t>(name.size(), 4);
    const auto read = std::from_chars(digits, name.c_str() + name.size(), count);
    if (name.rfind("net-", 0) != 0 || read.ec != std::errc() || count <= start ||
        count - start > examples || (count - start) % every != 0) {
      continue;
    }
    const std::string path = SnapshotName(folder, count);
    // Only the very name the run will write (digits as it writes them).
    if (std::filesystem::path(path).filename() != entry.path().filename()) continue;
    if (const std::string why = ReplaceRefusal(path); !why.empty()) {
      return "--save-every: cannot write " + path + ": " + why;
    }
  }
  return std::nullopt;
}

std::optional<std::string> PlanRuns(const TrainOptions& o, std::int64_t start,
                                    std::vector<RunPlan>& plans) {
  const std::size_t seeds = o.Seeds.size();
  const std::size_t topologies = o.Topologies.size();
  for (const Output& output : kRunOutputs) {
    const std::string& pattern = o.*output.pattern;
    if (pattern.empty()) continue;
    const std::string example = output.pattern == &TrainOptions::SaveEveryFolder
                                    ? "nets-{topology}-{seed}"
                                    : "run-{topology}-{seed}.csv";
    if (seeds > 1 && pattern.find("{seed}") == std::string::npos) {
      return std::string(output.option) + ": a sweep of " + std::to_string(seeds) +
             " seeds writes one per run; put {seed} in the name, as in " + example;
    }
    if (topologies > 1 && pattern.find("{topology}") == std::string::npos) {
      return std::string(output.option) + ": a sweep of " + std::to_string(topologies) +
             " topologies writes one per run; put {topology} in the name, as in " + example;
    }
  }
  // Every file once: two outputs of one name would overwrite each other.
  std::vector<std::string> claimed;
  const std::string loadKey = o.Load.empty() ? std::string() : SameFileKey(o.Load);
  const auto claim = [&claimed, &loadKey](const char* option,
                                          const std::string& name) -> std::optional<std::string> {
    if (const std::string why = ReplaceRefusal(name); !why.empty()) {
      return std::string(option) + ": cannot write " + name + ": " + why;
    }
    const std::string key = SameFileKey(name);
    if (std::find(claimed.begin(), claimed.end(), key) != claimed.end()) {
      return std::string(option) + ": " + name + " is written twice";
    }
    // Only a network may replace the network it learns on (a run resumed in place).
    if (key == loadKey && std::string_view(option) != "--save" &&
        std::string_view(option) != "--save-best") {
      return std::string(option) + ": " + name + " is the network file given to --load";
    }
    claimed.push_back(key);
    return std::nullopt;
  };
  if (!o.Summary.empty()) {
    if (auto error = claim("--summary", o.Summary)) return error;
  }
  for (const std::string& topology : o.Topologies) {
    for (const std::uint64_t seed : o.Seeds) {
      RunPlan plan;
      plan.Topology = o.Load.empty() ? topology : std::string();
      plan.Seed = seed;
      plan.Save = o.Save.empty() ? "" : ExpandPattern(o.Save, topology, seed);
      plan.SaveBest = o.SaveBest.empty() ? "" : ExpandPattern(o.SaveBest, topology, seed);
      plan.Curve = o.Curve.empty() ? "" : ExpandPattern(o.Curve, topology, seed);
      plan.Report = o.Report.empty() ? "" : ExpandPattern(o.Report, topology, seed);
      plan.SaveEveryFolder =
          o.SaveEveryFolder.empty() ? "" : ExpandPattern(o.SaveEveryFolder, topology, seed);
      for (const auto& [option, name] :
           {std::pair<const char*, const std::string*>{"--save", &plan.Save},
            {"--save-best", &plan.SaveBest},
            {"--curve", &plan.Curve},
            {"--report", &plan.Report}}) {
        if (name->empty()) continue;
        if (auto error = claim(option, *name)) return error;
      }
      if (!plan.SaveEveryFolder.empty()) {
        struct stat st {};
        const std::string& folder = plan.SaveEveryFolder;
        if (stat(folder.c_str(), &st) != 0) return "--save-every: no such folder: " + folder;
        if (!S_ISDIR(st.st_mode)) return "--save-every: " + folder + " is not a folder";
        if (const std::string why = ReplaceRefusal(folder + "/net-0000000000.ini"); !why.empty()) {
          return "--save-every: cannot write into " + folder + ": " + why;
        }
        if (auto error = CheckSnapshotFiles(folder, start, o.SaveEvery, o.Examples)) return error;
      }
      plans.push_back(std::move(plan));
    }
  }
  return std::nullopt;
}

// Shows one run as it goes: the status line, and a line per score when it scores in batches.
class SingleRunWatcher : public RunWatcher {
 public:
  SingleRunWatcher(ProgressDisplay& display, bool lines) : display_(display), lines_(lines) {}
  void Learned(std::int64_t examples) override { display_.Show(examples, false); }
  void Scoring(std::int64_t examples) override { display_.Show(examples, true, {}, true); }
  void Scored(const CurvePoint& point, std::int64_t examples) override {
    if (lines_) display_.Line(ScoreLine(point));
    display_.Show(examples, false, {}, true);
  }

 private:
  ProgressDisplay& display_;
  bool lines_;
};

// What a sweep shows: the examples of all runs together and how many runs are done.
struct SweepProgress {
  SweepProgress(ProgressDisplay& shown, std::size_t count) : display(shown), runs(count) {}
  ProgressDisplay& display;
  std::size_t runs;
  std::atomic<std::int64_t> examples{0};
  std::atomic<std::size_t> done{0};

  std::string Label() const {
    return GroupThousands(static_cast<std::int64_t>(done.load()), ',') + " of " +
           GroupThousands(static_cast<std::int64_t>(runs), ',') + " runs done";
  }
};

class SweepRunWatcher : public RunWatcher {
 public:
  explicit SweepRunWatcher(SweepProgress& sweep) : sweep_(sweep) {}
  void Learned(std::int64_t examples) override {
    const std::int64_t all = sweep_.examples.fetch_add(examples - counted_) + examples - counted_;
    counted_ = examples;
    sweep_.display.Show(all, false, sweep_.Label());
  }
  void Scoring(std::int64_t) override {}
  void Scored(const CurvePoint&, std::int64_t) override {}

 private:
  SweepProgress& sweep_;
  std::int64_t counted_ = 0;
};

int StopCode(const StopRequest& stop) {
  return stop.Signal.load() == SIGTERM ? kTrainTerminated : kTrainInterrupted;
}

}  // namespace

int RunTrainCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                    const Console& console, StopRequest& stop) {
  TrainOptions o;
  std::string help;
  try {
    o = ReadTrainOptions(argc, argv, help);
  } catch (const ArgumentError& e) {
    return Fail(err, e.what(), kTrainBadArguments);
  }
  if (o.Help) {
    out << help;
    return kTrainOk;
  }
  // The engine takes the widest path for a value it does not know; a user who named one
  // expects it, or to hear that it is not there.
  if (const char* asked = std::getenv("TAVO_COMPUTE_PATH")) {
    if (!IsComputePathName(asked)) {
      return Fail(err,
                  std::string("TAVO_COMPUTE_PATH: expected baseline or avx2 (or nothing, for the "
                              "widest path), got \"") +
                      asked + "\"",
                  kTrainBadArguments);
    }
    if (std::string_view(asked) == "avx2" && ActiveComputePath() != ComputePath::Avx2) {
      return Fail(err, "TAVO_COMPUTE_PATH: avx2 asked for, but this processor has no AVX2",
                  kTrainBadArguments);
    }
  }
  if (o.Version) {
    out << "tavomove-train " << TAVO_VERSION << ", vector path " << PathName(ActiveComputePath())
        << "\n";
    return kTrainOk;
  }

  const bool clockSeed = o.Seeds.empty();
  if (clockSeed) o.Seeds = {SeedFromClock()};
  LoadedFile loaded;
  if (!o.Load.empty()) {
    if (auto error = CheckLoad(o, err, loaded)) return Fail(err, *error, kTrainBadArguments);
    // {topology} in a file name is the loaded network's; {seed} its run's when it goes on.
    o.Topologies = {loaded.Topology};
    if (loaded.Run == SavedRun::Resumed && !o.SeedGiven) o.Seeds = {loaded.Seed};
  } else {
    for (const std::string& topology : o.Topologies) {
      if (auto error = CheckTopology(topology, err)) return Fail(err, *error, kTrainBadArguments);
    }
  }
  std::vector<RunPlan> plans;
  if (auto error = PlanRuns(o, static_cast<std::int64_t>(loaded.Learned), plans)) {
    return Fail(err, *error, kTrainBadArguments);
  }

  std::vector<std::optional<RunResult>> results(plans.size());
  std::atomic<bool> failed{false};
  std::string failure;
  std::mutex failureMutex;
  const RunBrakes brakes{&stop.Stop, &failed};
  const auto runGuarded = [&](std::size_t i, RunWatcher& watcher) {
    try {
      results[i] = RunOne(plans[i], o, watcher, brakes);
    } catch (const std::exception& e) {
      const std::lock_guard<std::mutex> lock(failureMutex);
      if (!failed.exchange(true)) failure = e.what();
    }
  };

  if (plans.size() == 1) {
    const RunPlan& plan = plans.front();
    if (o.Load.empty()) {
      out << "Network " << plan.Topology << ", seed " << plan.Seed << "\n";
    } else if (loaded.Run == SavedRun::Resumed && !o.SeedGiven) {
      out << "Network from " << o.Load << ": its run goes on, seed " << plan.Seed << ", "
          << GroupThousands(static_cast<std::int64_t>(loaded.Learned), ',')
          << " examples learned so far\n";
    } else {
      out << "Network from " << o.Load << ", seed " << plan.Seed << "\n";
    }
    ProgressDisplay display(out, console, o.Examples);
    SingleRunWatcher watcher(display, o.Batch > 0);
    runGuarded(0, watcher);
    display.Close();
  } else {
    const std::int64_t jobs = std::min<std::int64_t>(
        o.Jobs > 0 ? o.Jobs : std::max<std::int64_t>(std::thread::hardware_concurrency(), 1),
        static_cast<std::int64_t>(plans.size()));
    out << "Sweep of " << GroupThousands(static_cast<std::int64_t>(plans.size()), ',') << " runs, "
        << jobs << " at once"
        << (clockSeed ? ", seed " + std::to_string(o.Seeds.front()) : std::string()) << "\n";
    ProgressDisplay display(out, console, o.Examples * static_cast<std::int64_t>(plans.size()));
    SweepProgress sweep(display, plans.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
      for (std::size_t i = next++; i < plans.size() && !brakes.Due(); i = next++) {
        SweepRunWatcher watcher(sweep);
        runGuarded(i, watcher);
        if (!results[i]) continue;
        const RunResult& r = *results[i];
        ++sweep.done;
        const std::string state =
            r.Stopped ? "stopped after " + GroupThousands(r.Learned, ',') + " examples"
                      : "after " + GroupThousands(r.Learned, ',') + " examples";
        const CurvePoint* last = r.Curve.empty() ? nullptr : &r.Curve.back();
        display.Line(r.Topology + " seed " + std::to_string(r.Seed) + ": " +
                     (last ? "hit rate " + Percent(last->Score.HitRate) + ", direction " +
                                 Percent(last->Score.DirectionAccuracy) + " "
                           : std::string("no score ")) +
                     state);
      }
    };
    std::vector<std::thread> threads;
    for (std::int64_t j = 1; j < jobs; ++j) {
      try {
        threads.emplace_back(work);
      } catch (const std::system_error&) {
        break;  // the system gives no more threads: the ones there share the runs
      }
    }
    work();
    for (std::thread& t : threads) t.join();
    display.Close();
  }

  if (stop.Count.load() >= 2) {
    return Fail(err, "stopped at once; nothing written", StopCode(stop));
  }
  if (failed.load()) return Fail(err, failure, kTrainWriteFailed);

  std::vector<const RunResult*> finished;
  std::vector<PendingFile*> files;
  bool stopped = false;
  std::int64_t learned = 0;
  for (const auto& r : results) {
    if (!r) {
      stopped = true;
      continue;
    }
    finished.push_back(&*r);
    stopped = stopped || r->Stopped;
    learned += r->Learned;
    for (PendingFile* file : {r->CurveFile.get(), r->ReportFile.get(), r->NetworkFile.get(),
                              r->BestFile.get()}) {
      if (file != nullptr) files.push_back(file);
    }
  }
  std::unique_ptr<PendingFile> summary;
  try {
    if (!o.Summary.empty()) {
      summary = std::make_unique<PendingFile>(o.Summary);
      summary->Append(SummaryCsv(finished));
      files.push_back(summary.get());
    }
    // A second Ctrl-C up to here still writes nothing; once the renames start they all happen.
    if (stop.Count.load() >= 2) {
      return Fail(err, "stopped at once; nothing written", StopCode(stop));
    }
    CommitAll(files);
  } catch (const std::exception& e) {
    return Fail(err, e.what(), kTrainWriteFailed);
  }

  if (plans.size() == 1 && finished.size() == 1) {
    const RunResult& r = *finished.front();
    out << "Learned " << GroupThousands(r.Learned, ',') << " examples.\n";
    if (!r.Curve.empty()) PrintScores(out, r.Curve.back(), o.Score);
  } else if (!finished.empty()) {
    out << SummaryTable(finished);
  }
  if (stopped) {
    // Told from what was written: a stop before the first score has no best network, and the
    // runs of a sweep that never started wrote nothing.
    const auto wrote = [&finished](std::unique_ptr<PendingFile> RunResult::*file) {
      return std::any_of(finished.begin(), finished.end(),
                         [file](const RunResult* r) { return (r->*file) != nullptr; });
    };
    std::vector<std::string> kept;
    if (wrote(&RunResult::CurveFile)) kept.push_back("the curve");
    if (wrote(&RunResult::ReportFile)) kept.push_back("the report");
    if (summary) kept.push_back("the summary");
    if (wrote(&RunResult::BestFile)) kept.push_back("the best network");
    std::string message = "stopped after " + GroupThousands(learned, ',') + " examples";
    for (std::size_t i = 0; i < kept.size(); ++i) {
      message += (i == 0 ? "; kept " : i + 1 == kept.size() ? " and " : ", ") + kept[i];
    }
    if (!kept.empty()) message += " of the finished batches";
    if (!o.Save.empty() && o.SaveOnStop) {
      if (wrote(&RunResult::NetworkFile)) {
        message += plans.size() > 1 ? "; --save holds each started run's network as it was "
                                      "at the stop"
                                    : "; --save holds the network as it was at the stop";
      }
    } else if (!o.Save.empty()) {
      // The runs of a sweep that ended before the stop wrote theirs.
      message += plans.size() > 1 ? "; --save not written for the runs the stop cut short"
                                  : "; --save not written";
      message += " (--save-on-stop writes it)";
    }
    return Fail(err, message, StopCode(stop));
  }
  return kTrainOk;
}
