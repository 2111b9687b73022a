#include "cli/train_command.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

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
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/processors.h"
#include "cli/sweep_summary.h"
#include "cli/train_options.h"
#include "cli/train_run.h"
#include "fields/field_codec.h"
#include "run/demonstrations.h"
#include "run/tensorboard.h"
#include "run/trainer.h"
#include "storage/code_export.h"
#include "storage/event_file.h"
#include "storage/file_text.h"
#include "storage/ini_file.h"
#include "storage/network_file.h"
#include "storage/onnx_model.h"

#ifndef TAVO_VERSION
#define TAVO_VERSION "unknown"
#endif

namespace {

int Fail(std::ostream& err, const std::string& message, int code) {
  err << "tavomove-train: " << message << "\n";
  return code;
}

std::string Grouped(double count) { return GroupThousands(WholeCount(count), ','); }

// A count with its noun, singular for one: "1 example", "2,000 examples".
std::string Counted(double count, const char* one, const char* many) {
  return Grouped(count) + " " + (count == 1.0 ? one : many);
}

// The message of a failed write, with the system's reason when there is one.
std::string WriteFailure(const std::exception& e) {
  const auto* write = dynamic_cast<const FileWriteError*>(&e);
  if (write == nullptr || write->Error() == 0) return e.what();
  return std::string(e.what()) + ": " + std::strerror(write->Error());
}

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

// A median of ticks: whole, or halfway between two, in full ("1,000,000", "12.5"), with its noun.
std::string Ticks(double median) {
  if (std::isnan(median)) return "- ticks";
  const double whole = std::floor(median);
  return Grouped(whole) + (median > whole ? ".5" : "") + (median == 1.0 ? " tick" : " ticks");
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
      << Counted(s.Episodes, "episode", "episodes") << " reached the target within "
      << Counted(options.Ticks, "tick", "ticks");
  if (s.Hits > 0) out << ", a hit took " << Ticks(s.MedianTicks) << " (median)";
  out << ".\n";
  if (s.Hits < s.Episodes) {
    out << "The episodes that missed ended " << Decimals(s.MeanMissDistance, "%.1f")
        << " px from the target on average.\n";
  }
  out << "Direction right on both axes for " << Percent(s.DirectionAccuracy) << " of "
      << Counted(s.Examples, "example", "examples") << "; mean squared error "
      << Decimals(s.Mse, "%.4f") << ".\n";
}

// The line a finished score gets while the run goes on.
std::string ScoreLine(const CurvePoint& p) {
  const SteeringScore& s = p.Score;
  return (p.Examples == 0 ? std::string("before learning")
                          : "after " + Counted(p.Examples, "example", "examples")) +
         ": hit rate " + Percent(s.HitRate) + ", median " + Ticks(s.MedianTicks) + ", direction " +
         Percent(s.DirectionAccuracy) + ", error " + Decimals(s.Mse, "%.4f");
}

// What one run learned and the scores of its network, told at the end: the scores are always
// those of the network that the lines name, which after a stop is the last one scored.
void PrintRun(std::ostream& out, const RunResult& r, const ScoreOptions& options) {
  const std::int64_t all = r.Start + r.Learned;
  out << "Learned " << Counted(static_cast<double>(r.Learned), "example", "examples");
  if (r.Start > 0) out << " (" << Grouped(static_cast<double>(all)) << " in all)";
  out << (r.Stopped ? " before the stop.\n" : ".\n");
  if (r.Curve.empty()) {
    out << "No score finished.\n";
    return;
  }
  const CurvePoint& last = r.Curve.back();
  if (WholeCount(last.Examples) != all) {
    out << "Scores of the network as it was after " << Counted(last.Examples, "example", "examples")
        << ", the last scored:\n";
  }
  PrintScores(out, last, options);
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
  // The file's content, read once (a pipe can be read only once).
  std::string Text;
  std::string Topology;
  SavedRun Run = SavedRun::None;
  std::uint64_t Seed = 0;
  double Learned = 0.0;
  // The rule the file's run learned with, or the default for a file without its run.
  LearningRule Rule;
};

// The most a --load file may hold: far more than the text of the largest network, and a limit to
// what a stream such as /dev/zero is read for.
constexpr std::size_t kMaxLoadBytes = static_cast<std::size_t>(kMaxNetworkWeights) * 128;

// Reads the --load file once into loaded.Text, as a stream (a pipe or FIFO too). A stop asked
// while it waits for a writer ends the wait: `stopped` is then set. Returns the error line, or
// nothing.
std::optional<std::string> ReadLoad(const TrainOptions& o, StopRequest& stop, LoadedFile& loaded,
                                    bool& stopped) {
  stop.Waiting.store(true);
  FileText file = ReadFileText(o.Load, kMaxLoadBytes, [&stop] { return !stop.Stop.load(); });
  stop.Waiting.store(false);
  // A stop while a plain file was read said nothing (see FirstStopMessage): it is told here.
  stopped = file.Stopped || stop.Stop.load();
  if (file.Stopped) return "--load: stopped while waiting for " + o.Load + " to be written";
  if (stopped) return "--load: stopped while reading " + o.Load;
  if (file.Error == ENOENT || file.Error == ENOTDIR) return "--load: No such file: " + o.Load;
  if (file.Error == EISDIR) return "--load: " + o.Load + " is a folder, not a network file";
  if (file.Error != 0) {
    return "--load: cannot read " + o.Load + " (" + std::strerror(file.Error) + ")";
  }
  if (file.TooLong) {
    return "--load: " + o.Load + " is longer than any network file (more than " +
           FormatInteger(static_cast<std::int64_t>(kMaxLoadBytes >> 20)) + " MiB)";
  }
  loaded.Text = std::move(file.Text);
  return std::nullopt;
}

// Reads the demonstrations of --demonstrations, a CSV file as the window and the page save it,
// once, as a stream. Returns the error line, or nothing.
std::optional<std::string> ReadDemonstrations(const TrainOptions& o, StopRequest& stop,
                                              std::vector<Demonstration>& read) {
  const std::string& name = o.Demonstrations;
  stop.Waiting.store(true);
  // Each row holds six numbers of at most a few dozen characters.
  FileText file =
      ReadFileText(name, kMostDemonstrations * 160 + 4096, [&stop] { return !stop.Stop.load(); });
  stop.Waiting.store(false);
  if (file.Stopped || stop.Stop.load()) {
    return "--demonstrations: stopped while reading " + name;
  }
  if (file.Error == ENOENT || file.Error == ENOTDIR)
    return "--demonstrations: No such file: " + name;
  if (file.Error == EISDIR) return "--demonstrations: " + name + " is a folder, not a CSV file";
  if (file.Error != 0) {
    return "--demonstrations: cannot read " + name + " (" + std::strerror(file.Error) + ")";
  }
  if (file.TooLong)
    return "--demonstrations: " + name + " is longer than any set of demonstrations";
  DemonstrationsFault fault;
  std::optional<std::vector<Demonstration>> set =
      ReadDemonstrationsCsv(file.Text, kWindowGeometry, &fault);
  if (!set) {
    std::string why;
    switch (fault.What) {
      case DemonstrationsFault::Kind::Header:
        why = "expected the header " + std::string(kDemonstrationHeader);
        break;
      case DemonstrationsFault::Kind::Fields:
        why = "expected six values joined by ','";
        break;
      case DemonstrationsFault::Kind::Position:
        why = "expected positions on the playfield, from 0 up to (not including) " +
              std::to_string(kWindowGeometry.FieldWidth);
        break;
      case DemonstrationsFault::Kind::Direction:
        why = "expected the directions dx and dy as -1, 0 or 1";
        break;
      case DemonstrationsFault::Kind::TooMany:
        why = "more than " + FormatInteger(static_cast<std::int64_t>(kMostDemonstrations)) +
              " demonstrations";
        break;
    }
    return "--demonstrations: " + name + ", line " + std::to_string(fault.Line) + ": " + why;
  }
  read = std::move(*set);
  return std::nullopt;
}

// Checks the network of --load, read into loaded.Text: it holds a network with outputs and,
// with --strict, every value it needs, each in range. Returns the error line, or nothing;
// warnings go to `err`, what the file holds to `loaded`.
std::optional<std::string> CheckLoad(const TrainOptions& o, std::ostream& err, LoadedFile& loaded) {
  std::string& topology = loaded.Topology;
  MoveTrainer probe;
  try {
    topology = probe.LoadText(loaded.Text, &loaded.Run);
  } catch (const NetworkTooLargeError& e) {
    return "--load: the network of " + o.Load + " is too large (" + TooLargeText(e) + ")";
  }
  loaded.Seed = probe.RunSeed();
  loaded.Learned = probe.MainNetwork.LearnedCount;
  loaded.Rule = probe.Rule;
  if (loaded.Run == SavedRun::Damaged) {
    if (o.Strict) {
      return "--load: the run kept in " + o.Load + " is damaged (a value missing or malformed)";
    }
    err << "tavomove-train: warning: --load: the run kept in " << o.Load
        << " is damaged (a value missing or malformed), so it is ignored: the network learns on "
           "from a fresh run (--strict refuses such a file)\n";
  }
  const TAVO_NETWORK& net = probe.MainNetwork;
  IniFile ini = IniFile::FromText(loaded.Text);
  const NetworkFileFault fault = FindNetworkFileFault(net, ini);
  if (!fault.Key.empty()) {
    const std::string what = o.Load + ": the value of " + fault.Key + " is " + fault.Problem;
    if (o.Strict || net.LayerCount < 2) {
      return "--load: " + what + (net.LayerCount < 2 ? ", so it holds no network" : "");
    }
    // A "Network" that reads laxly still names the network loaded; a number beyond the range is
    // held at its end; any other fault was replaced.
    err << "tavomove-train: warning: --load: " << what
        << (fault.Key == "Network" ? "; loaded as it reads"
            : fault.Clamped        ? "; loaded as the largest finite number of its sign"
                                   : "; loaded with defaults in its place")
        << " (--strict refuses such a file)\n";
  }
  if (net.LayerCount < 2 || net.Layers[net.LayerCount - 1].NeuronCount <= 0) {
    return "--load: " + o.Load + " holds no network with outputs";
  }
  if (!o.ExportOnnx.empty()) {
    if (const std::string why = OnnxModelRefusal(net); !why.empty()) {
      return "--export-onnx: the network of " + o.Load + " has no ONNX model: " + why;
    }
  }
  if (!o.ExportCode.empty()) {
    if (const std::string why = NetworkCodeRefusal(net); !why.empty()) {
      return "--export-code: the network of " + o.Load + " cannot be written as code: " + why;
    }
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
  if (!IsStrictTopology(topology)) {
    return "--topology: expected layer sizes from 1 up joined by '-', such as 4-5-2, got \"" +
           topology + "\"";
  }
  // Build would read such a layer as 2^31 - 1 neurons; the refusal names the weights in full.
  if (const std::optional<std::uint64_t> weights = WeightsBeyondBuild(topology)) {
    constexpr std::uint64_t kAll = std::numeric_limits<std::uint64_t>::max();
    return "--topology: " + topology + " is too large (" +
           (*weights == kAll ? "more than " + std::to_string(kAll - 1) : std::to_string(*weights)) +
           " weights, at most " + FormatInteger(kMaxNetworkWeights) + ")";
  }
  MoveTrainer probe;
  try {
    probe.Build(topology);
  } catch (const NetworkTooLargeError& e) {
    return "--topology: " + topology + " is too large (" + TooLargeText(e) + ")";
  }
  if (!BuildsNetworkWithOutputs(topology)) {
    return "--topology: \"" + topology +
           "\" builds no network with outputs; expected layer sizes such as 4-5-2";
  }
  const TAVO_NETWORK& net = probe.MainNetwork;
  if (const auto warning = ShapeWarning(net, topology)) {
    err << "tavomove-train: warning: --topology " << topology << ": " << *warning << "\n";
  }
  return std::nullopt;
}

// `name` with the links at its end followed as a write follows them, a link to a link too, and a
// dangling one to the file a write would make there; `name` itself when it is no link. `seen`,
// when given, hears each link's own text, and ends the walk there by returning false.
std::string FollowedLinks(const std::string& name,
                          const std::function<bool(const std::string& link)>& seen = {}) {
  std::string target = name;
  for (int hop = 0; hop < 40; ++hop) {
    std::error_code error;
    if (!std::filesystem::is_symlink(target, error)) break;
    const std::string link = std::filesystem::read_symlink(target, error).string();
    if (error || (seen && !seen(link))) break;
    target = !link.empty() && link.front() == '/'
                 ? link
                 : std::filesystem::path(target).parent_path().append(link).string();
  }
  return target;
}

// One text for every spelling of a path (relative or absolute, through links or ".."), a dangling
// link's the file it would make.
std::string SameFileKey(const std::string& name) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(FollowedLinks(name), error);
  if (error) return name;
  const std::filesystem::path key = std::filesystem::weakly_canonical(absolute, error);
  return error ? absolute.lexically_normal().string() : key.string();
}

// Why `name` cannot be an output, as ReplaceRefusal says it, or because it only looks like a
// file: "-", standard output or error however named (/dev/stdout, /proc/self/fd/1, the file
// they are redirected to), a pipe or socket, anything in /proc or /sys. Empty when it can be.
std::string OutputRefusal(const std::string& name) {
  if (name == "-") {
    return "outputs go to files only (standard output shows the progress); name a file";
  }
  // Links followed as a write would follow them; /dev/stdout ends in "pipe:[123]" for a pipe.
  bool pipe = false;
  const std::string target = FollowedLinks(name, [&pipe](const std::string& link) {
    for (const char* kind : {"pipe:", "socket:", "anon_inode:"}) {
      if (link.rfind(kind, 0) == 0) pipe = true;
    }
    return !pipe;
  });
  if (pipe) return "it is a pipe or socket, not a plain file";
  struct stat st {};
  if (stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    const char* streams[] = {"standard input", "standard output", "standard error"};
    for (int fd = 0; fd < 3; ++fd) {
      struct stat open {};
      if (fstat(fd, &open) == 0 && open.st_dev == st.st_dev && open.st_ino == st.st_ino) {
        return std::string("it is the command's ") + streams[fd];
      }
    }
  }
  if (std::string why = ReplaceRefusal(name); !why.empty()) return why;
  std::string folder = std::filesystem::path(target).parent_path().string();
  if (folder.empty()) folder = ".";
  struct statfs fs {};
  constexpr decltype(fs.f_type) kProc = 0x9fa0;
  constexpr decltype(fs.f_type) kSys = 0x62656572;
  if (statfs(folder.c_str(), &fs) == 0 && (fs.f_type == kProc || fs.f_type == kSys)) {
    return "it is not a plain file";
  }
  return {};
}

// The examples learned in all of the --save-every file named `fileName` (no folder), or -1 for
// a name the run never writes (digits as SnapshotName writes them).
std::int64_t SnapshotCount(const std::string& fileName) {
  std::int64_t count = 0;
  const char* digits = fileName.c_str() + std::min<std::size_t>(fileName.size(), 4);
  const auto read = std::from_chars(digits, fileName.c_str() + fileName.size(), count);
  if (fileName.rfind("net-", 0) != 0 || read.ec != std::errc() || count < 0 ||
      std::filesystem::path(SnapshotName("d", count)).filename() != fileName) {
    return -1;
  }
  return count;
}

// True when a run from `start` examples learned, of `examples` more, writes the --save-every
// file of `count` every `every` examples.
bool SnapshotReached(std::int64_t count, std::int64_t start, std::int64_t every,
                     std::int64_t examples) {
  return count > start && count - start <= examples && count % every == 0;
}

// Checks the files that --save-every will write into `folder` as the run reaches them (each
// multiple of `every` after `start`, up to `examples` more): one that is there but cannot be
// replaced, a folder or a read-only file, is reported now rather than after hours of learning.
std::optional<std::string> CheckSnapshotFiles(const std::string& folder, std::int64_t start,
                                              std::int64_t every, std::int64_t examples) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::int64_t count = SnapshotCount(entry.path().filename().string());
    if (count < 0 || !SnapshotReached(count, start, every, examples)) continue;
    const std::string path = SnapshotName(folder, count);
    if (const std::string why = OutputRefusal(path); !why.empty()) {
      return "--save-every: cannot write " + path + ": " + why;
    }
  }
  return std::nullopt;
}

// The sweep a command makes: every axis as the runs take it.
struct Sweep {
  SweepAxes Axes;
  // Every run of the whole sweep, in order; the command makes those of its shard.
  std::vector<RunKey> Runs;
  // When the command started and where, as --tensorboard names its event files.
  double StartTime = 0.0;
  std::string Host;
};

// The folder `folder` (of an output, or of --save-every) when it is missing and can be made,
// for the command to make before the work; empty when it is there, or is something else that the
// output's own check names. Sets `why` when it is missing and cannot be made: the nearest path
// above it that is there is no folder, or takes no new folder.
std::string MissingFolder(const std::string& folder, std::string& why) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path path = folder.empty() ? fs::path(".") : fs::path(folder);
  if (fs::exists(path, error) || fs::is_symlink(path, error)) return {};
  fs::path above = fs::absolute(path, error).lexically_normal();
  while (above.has_relative_path() && !fs::exists(above, error)) {
    above = above.parent_path();
  }
  if (!fs::is_directory(above, error)) {
    why = "no such folder: " + folder + " (" + above.string() + " is not a folder)";
  } else if (access(above.c_str(), W_OK | X_OK) != 0) {
    why = "no such folder: " + folder + ", and " + above.string() + " takes no new folder (" +
          std::strerror(errno) + ")";
  }
  return folder;
}

// The event file of --tensorboard in `folder`, named by when and where the command started.
std::string TensorBoardFileIn(const std::string& folder, const Sweep& sweep) {
  return (std::filesystem::path(folder) / EventFileName(sweep.StartTime, sweep.Host)).string();
}

// True when the command makes a sweep, whose --tensorboard holds the HParams data.
bool IsSweep(const TrainOptions& o, const Sweep& sweep) {
  return o.SeedList || sweep.Runs.size() > 1;
}

// The runs of the command with their outputs' names, every name checked; the first error line.
// `folders` gets the missing folders that the outputs need, to be made before the work.
std::optional<std::string> PlanRuns(const TrainOptions& o, const Sweep& sweep, std::int64_t start,
                                    std::vector<RunPlan>& plans,
                                    std::vector<std::string>& folders) {
  const std::pair<const char*, std::size_t> axes[] = {{"seed", sweep.Axes.Seeds.size()},
                                                      {"topology", sweep.Axes.Topologies.size()},
                                                      {"rate", sweep.Axes.Rates.size()},
                                                      {"momentum", sweep.Axes.Momenta.size()}};
  const std::pair<const char*, const char*> plural[] = {
      {"seed", "seeds"}, {"topology", "topologies"}, {"rate", "rates"}, {"momentum", "momenta"}};
  for (const RunOutput& output : kRunOutputs) {
    const std::string& pattern = o.*output.Given;
    if (pattern.empty()) continue;
    for (std::size_t a = 0; a < std::size(axes); ++a) {
      const auto& [axis, count] = axes[a];
      const std::string field = std::string("{") + axis + "}";
      if (count <= 1 || pattern.find(field) != std::string::npos) continue;
      const bool folder = output.File == nullptr;
      std::string example = folder ? "nets-{topology}-{seed}" : "run-{topology}-{seed}";
      for (const std::size_t b : {std::size_t{2}, std::size_t{3}}) {
        if (axes[b].second > 1) example += std::string("-{") + axes[b].first + "}";
      }
      if (!folder) example += ".csv";
      return std::string(output.Option) + ": a sweep of " + std::to_string(count) + " " +
             plural[a].second + " writes one per run; put " + field + " in the name, as in " +
             example;
    }
  }
  // Every file once: two outputs of one name would overwrite each other.
  std::vector<std::pair<std::string, std::string>> claimed;  // key, and "option name"
  const std::string loadKey = o.Load.empty() ? std::string() : SameFileKey(o.Load);
  const auto claim = [&claimed, &loadKey, &folders](
                         const char* option,
                         const std::string& name) -> std::optional<std::string> {
    std::string why;
    const std::string missing =
        MissingFolder(std::filesystem::path(FollowedLinks(name)).parent_path().string(), why);
    if (missing.empty()) why = OutputRefusal(name);
    if (!why.empty()) return std::string(option) + ": cannot write " + name + ": " + why;
    if (!missing.empty()) folders.push_back(missing);
    const std::string key = SameFileKey(name);
    const auto same = std::find_if(claimed.begin(), claimed.end(),
                                   [&key](const auto& c) { return c.first == key; });
    if (same != claimed.end()) {
      // Told whenever the two names differ, such as for a link to the other output.
      const std::size_t colon = same->second.find(": ");
      const std::string other = same->second.substr(colon + 2);
      return std::string(option) + ": " + name + " is written twice" +
             (other == name
                  ? std::string()
                  : " (the same file as " + same->second.substr(0, colon) + " " + other + ")");
    }
    // Only a network may replace the network it learns on (a run resumed in place).
    if (key == loadKey && std::string_view(option) != "--save" &&
        std::string_view(option) != "--save-best") {
      return std::string(option) + ": " + name + " is the network file given to --load";
    }
    claimed.emplace_back(key, std::string(option) + ": " + name);
    return std::nullopt;
  };
  if (!o.Summary.empty()) {
    if (auto error = claim("--summary", o.Summary)) return error;
  }
  if (!o.TensorBoard.empty()) {
    struct stat st {};
    if (stat(o.TensorBoard.c_str(), &st) != 0)
      return "--tensorboard: no such folder: " + o.TensorBoard;
    if (!S_ISDIR(st.st_mode)) return "--tensorboard: " + o.TensorBoard + " is not a folder";
    const std::string experiment = TensorBoardFileIn(o.TensorBoard, sweep);
    if (IsSweep(o, sweep)) {
      if (auto error = claim("--tensorboard", experiment)) return error;
    } else if (const std::string why = OutputRefusal(experiment); !why.empty()) {
      return "--tensorboard: cannot write into " + o.TensorBoard + ": " + why;
    }
  }
  for (std::size_t i = 0; i < sweep.Runs.size(); ++i) {
    if (!InShard(i, o.ShardIndex, o.ShardCount)) continue;
    const RunKey& key = sweep.Runs[i];
    RunPlan plan;
    plan.Topology = o.Load.empty() ? key.Topology : std::string();
    plan.Seed = key.Seed;
    plan.Rate = key.Rate;
    plan.Momentum = key.Momentum;
    for (const RunOutput& output : kRunOutputs) {
      const std::string& given = o.*output.Given;
      plan.*output.Name = given.empty() ? "" : ExpandPattern(given, key);
    }
    if (!o.TensorBoard.empty()) {
      const std::string runFolder =
          (std::filesystem::path(o.TensorBoard) /
           TensorBoardRunName({key.Topology, key.Rate, key.Momentum, key.Seed}))
              .string();
      plan.TensorBoardFile = TensorBoardFileIn(runFolder, sweep);
      plan.TensorBoardSession = IsSweep(o, sweep);
      struct stat st {};
      if (stat(runFolder.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) return "--tensorboard: " + runFolder + " is not a folder";
        if (auto error = claim("--tensorboard", plan.TensorBoardFile)) return error;
      }
    }
    for (const RunOutput& output : kRunOutputs) {
      const std::string& name = plan.*output.Name;
      if (output.File == nullptr || name.empty()) continue;
      if (auto error = claim(output.Option, name)) return error;
    }
    std::string why;
    const std::string missing =
        plan.SaveEveryFolder.empty() ? std::string() : MissingFolder(plan.SaveEveryFolder, why);
    if (!why.empty()) return "--save-every: " + why;
    if (!missing.empty()) {
      folders.push_back(missing);
    } else if (!plan.SaveEveryFolder.empty()) {
      struct stat st {};
      const std::string& folder = plan.SaveEveryFolder;
      if (stat(folder.c_str(), &st) != 0) return "--save-every: no such folder: " + folder;
      if (!S_ISDIR(st.st_mode)) return "--save-every: " + folder + " is not a folder";
      if (const std::string refusal = OutputRefusal(SnapshotName(folder, 0)); !refusal.empty()) {
        return "--save-every: cannot write into " + folder + ": " + refusal;
      }
      if (auto error = CheckSnapshotFiles(folder, start, o.SaveEvery, o.Examples)) return error;
    }
    plans.push_back(std::move(plan));
  }
  // A network of --save-every must not replace another output, nor the network it started from.
  for (const RunPlan& plan : plans) {
    if (plan.SaveEveryFolder.empty()) continue;
    const std::filesystem::path folder = SameFileKey(plan.SaveEveryFolder);
    std::vector<std::pair<std::string, std::string>> others = claimed;
    if (!loadKey.empty()) others.emplace_back(loadKey, "");
    for (const auto& [key, what] : others) {
      const std::filesystem::path path = key;
      const std::int64_t count = SnapshotCount(path.filename().string());
      if (path.parent_path() != folder || count < 0 ||
          !SnapshotReached(count, start, o.SaveEvery, o.Examples))
        continue;
      if (what.empty()) {
        return "--save-every: " + SnapshotName(plan.SaveEveryFolder, count) +
               " would replace the network file given to --load";
      }
      return what + " is written by --save-every too";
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
           Counted(static_cast<double>(runs), "run", "runs") + " done";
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

// A run's name in a sweep's lines: its topology and seed, and its rate and momentum where the
// sweep has several.
std::string RunLabel(const RunResult& r, const SweepAxes& axes) {
  std::string label = r.Topology;
  if (axes.Rates.size() > 1) label += " rate " + NumberName(r.Rule.Rate);
  if (axes.Momenta.size() > 1) label += " momentum " + NumberName(r.Rule.Momentum);
  return label + " seed " + std::to_string(r.Seed);
}

// --merge-summary OUT IN...: reads every shard's summary, checks that together they hold the
// sweep once, and writes the summary the whole sweep writes on one machine.
int MergeSummaries(const TrainOptions& o, std::ostream& out, std::ostream& err, StopRequest& stop) {
  const std::string& merged = o.MergeSummary.front();
  std::vector<SummaryFile> files;
  const std::string mergedKey = SameFileKey(merged);
  for (std::size_t i = 1; i < o.MergeSummary.size(); ++i) {
    const std::string& name = o.MergeSummary[i];
    struct stat st {};
    if (stat(name.c_str(), &st) != 0) {
      return Fail(err, "--merge-summary: No such file: " + name, kTrainBadArguments);
    }
    if (S_ISDIR(st.st_mode)) {
      return Fail(err, "--merge-summary: " + name + " is a folder, not a shard's summary",
                  kTrainBadArguments);
    }
    if (SameFileKey(name) == mergedKey) {
      return Fail(err, "--merge-summary: " + name + " is the merged summary's own name",
                  kTrainBadArguments);
    }
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in.good() && !in.eof()) {
      return Fail(err, "--merge-summary: cannot read " + name + " (" + std::strerror(errno) + ")",
                  kTrainBadArguments);
    }
    files.push_back({name, text.str()});
  }
  if (const std::string why = OutputRefusal(merged); !why.empty()) {
    return Fail(err, "--merge-summary: cannot write " + merged + ": " + why, kTrainBadArguments);
  }
  std::string summary;
  try {
    summary = MergeShardSummaries(files);
  } catch (const ArgumentError& e) {
    return Fail(err, e.what(), kTrainBadArguments);
  }
  try {
    const std::unique_ptr<PendingFile> file = stop.Outputs.Begin(merged);
    file->Append(summary);
    if (stop.Count.load() >= 2)
      return Fail(err, "stopped at once; nothing written", StopCode(stop));
    stop.Outputs.Commit({file.get()});
  } catch (const std::exception& e) {
    return Fail(err, WriteFailure(e), kTrainWriteFailed);
  }
  out << "Merged the summaries of " << Counted(static_cast<double>(files.size()), "shard", "shards")
      << " into " << merged << "\n";
  return kTrainOk;
}

// The console's width for the help: the terminal's, or 80 elsewhere.
int HelpWidth(const Console& console) {
  const int width = console.Terminal && console.Width ? console.Width() : 0;
  return width > 0 ? width : 80;
}

// What the command has made ready before any work: the options read, the network of --load and
// the demonstrations read and checked, and every run planned with its outputs checked.
struct PreparedCommand {
  TrainOptions Options;
  // True when no seed was given and the runs take one from the clock.
  bool ClockSeed = false;
  LoadedFile Loaded;
  std::vector<Demonstration> Demonstrations;
  Sweep Runs;
  std::vector<RunPlan> Plans;
  bool Sharded = false;

  // True when the command makes one run, shown as it goes, rather than a sweep or a shard.
  bool SingleRun() const { return Plans.size() == 1 && !Sharded; }
};

// What the runs did: a result for each run that ended, and the first failed write.
struct RunOutcome {
  std::vector<std::optional<RunResult>> Results;
  bool Failed = false;
  std::string Failure;
};

// Reads the arguments and checks everything the command needs before any work; makes the
// outputs' missing folders. Fills `p` and returns nothing when the runs are to be made; returns
// the exit code when the command ends here (the help, the version, a merge, --check or an error,
// told on `err`).
std::optional<int> PrepareCommand(int argc, const char* const* argv, std::ostream& out,
                                  std::ostream& err, const Console& console, StopRequest& stop,
                                  PreparedCommand& p) {
  TrainOptions& o = p.Options;
  std::string help;
  try {
    o = ReadTrainOptions(argc, argv, help, HelpWidth(console));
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
    // The version alone on the first line, as help2man and packagers read it.
    out << "tavomove-train " << TAVO_VERSION << "\nvector path " << PathName(ActiveComputePath())
        << "\n";
    return kTrainOk;
  }
  if (!o.MergeSummary.empty()) return MergeSummaries(o, out, err, stop);
  for (const std::string& warning : o.Warnings)
    err << "tavomove-train: warning: " << warning << "\n";

  p.ClockSeed = o.Seeds.empty();
  if (p.ClockSeed) o.Seeds = {SeedFromClock()};
  LoadedFile& loaded = p.Loaded;
  if (!o.Load.empty()) {
    bool stopped = false;
    if (auto error = ReadLoad(o, stop, loaded, stopped)) {
      return Fail(err, *error, stopped ? StopCode(stop) : kTrainBadArguments);
    }
    if (auto error = CheckLoad(o, err, loaded)) return Fail(err, *error, kTrainBadArguments);
    // {topology} in a file name is the loaded network's; {seed} its run's when it goes on.
    o.Topologies = {loaded.Topology};
    if (loaded.Run == SavedRun::Resumed && !o.SeedGiven) o.Seeds = {loaded.Seed};
  } else {
    for (const std::string& topology : o.Topologies) {
      if (auto error = CheckTopology(topology, err)) return Fail(err, *error, kTrainBadArguments);
    }
  }
  if (!o.Demonstrations.empty()) {
    if (auto error = ReadDemonstrations(o, stop, p.Demonstrations)) {
      return Fail(err, *error, stop.Stop.load() ? StopCode(stop) : kTrainBadArguments);
    }
  }
  Sweep& sweep = p.Runs;
  sweep.Axes.Topologies = o.Topologies;
  // Without --rate or --momentum a run learns with the default rule, or a loaded run's own (a
  // file's -0 as 0, as --momentum -0 is read).
  sweep.Axes.Rates = o.Rates.empty() ? std::vector<double>{loaded.Rule.Rate + 0.0} : o.Rates;
  sweep.Axes.Momenta =
      o.Momenta.empty() ? std::vector<double>{loaded.Rule.Momentum + 0.0} : o.Momenta;
  sweep.Axes.Seeds = o.Seeds;
  sweep.Axes.Examples = o.Examples;
  sweep.Axes.Episodes = o.Score.Episodes;
  sweep.Axes.Ticks = o.Score.Ticks;
  sweep.Axes.EvaluationSeed = o.EvaluationSeed;
  sweep.Axes.Load = o.Load;
  sweep.Runs =
      SweepRuns(sweep.Axes.Topologies, sweep.Axes.Rates, sweep.Axes.Momenta, sweep.Axes.Seeds);
  sweep.StartTime = EventWallTime();
  sweep.Host = EventFileHost();
  std::vector<std::string> folders;
  if (auto error = PlanRuns(o, sweep, WholeCount(loaded.Learned), p.Plans, folders)) {
    return Fail(err, *error, kTrainBadArguments);
  }
  for (RunPlan& plan : p.Plans) {
    plan.LoadedText = o.Load.empty() ? nullptr : &loaded.Text;
    plan.Demonstrations = o.Demonstrations.empty() ? nullptr : &p.Demonstrations;
    plan.Passes = o.Passes;
  }
  p.Sharded = o.ShardCount > 0;
  if (o.Check) {
    out << "Checked " << Counted(static_cast<double>(p.Plans.size()), "run", "runs");
    if (p.Sharded) {
      out << " (shard " << o.ShardIndex << "/" << o.ShardCount << " of "
          << Counted(static_cast<double>(sweep.Runs.size()), "run", "runs") << ")";
    }
    out << ": every argument and output is fine; nothing done\n";
    return kTrainOk;
  }
  // The outputs' missing folders, checked above, made as `mkdir -p` makes them (another shard may
  // be making the same at the same time).
  for (const std::string& folder : folders) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error && !std::filesystem::is_directory(folder)) {
      return Fail(err, "cannot make the folder " + folder + ": " + error.message(),
                  kTrainWriteFailed);
    }
  }
  return std::nullopt;
}

// Makes the runs of `p`, one with its own progress or a sweep's on `jobs` threads, until they end,
// a stop or a failed write.
RunOutcome MakeRuns(const PreparedCommand& p, std::ostream& out, const Console& console,
                    StopRequest& stop) {
  const TrainOptions& o = p.Options;
  const std::vector<RunPlan>& plans = p.Plans;
  RunOutcome outcome;
  outcome.Results.resize(plans.size());
  std::atomic<bool> failed{false};
  std::mutex failureMutex;
  const RunBrakes brakes{&stop.Stop, &failed, &stop.Outputs};
  const auto runGuarded = [&](std::size_t i, RunWatcher& watcher) {
    std::optional<RunResult>& result = outcome.Results[i];
    try {
      result = RunOne(plans[i], o, watcher, brakes);
      if (result->WriteFailed) throw *result->WriteFailed;
    } catch (const std::exception& e) {
      const std::lock_guard<std::mutex> lock(failureMutex);
      if (!failed.exchange(true)) outcome.Failure = WriteFailure(e);
    }
  };

  if (p.SingleRun()) {
    const RunPlan& plan = plans.front();
    if (o.Load.empty()) {
      out << "Network " << plan.Topology << ", seed " << plan.Seed << "\n";
    } else if (p.Loaded.Run == SavedRun::Resumed && !o.SeedGiven) {
      out << "Network from " << o.Load << ": its run goes on, seed " << plan.Seed << ", "
          << Counted(p.Loaded.Learned, "example", "examples") << " learned so far\n";
    } else {
      out << "Network from " << o.Load << ", seed " << plan.Seed << "\n";
    }
    ProgressDisplay display(out, console, o.Examples);
    SingleRunWatcher watcher(display, o.Batch > 0);
    runGuarded(0, watcher);
    display.Close();
  } else {
    const Sweep& sweep = p.Runs;
    const std::int64_t jobs = std::min<std::int64_t>(o.Jobs > 0 ? o.Jobs : UsableProcessors(),
                                                     static_cast<std::int64_t>(plans.size()));
    out << (p.Sharded ? "Shard " + std::to_string(o.ShardIndex) + "/" +
                            std::to_string(o.ShardCount) + " of a sweep of " +
                            Counted(static_cast<double>(sweep.Runs.size()), "run", "runs") + ": " +
                            Counted(static_cast<double>(plans.size()), "run", "runs")
                      : "Sweep of " + Counted(static_cast<double>(plans.size()), "run", "runs"))
        << ", " << jobs << " at once"
        << (p.ClockSeed ? ", seed " + std::to_string(o.Seeds.front()) : std::string()) << "\n";
    ProgressDisplay display(out, console, o.Examples * static_cast<std::int64_t>(plans.size()));
    SweepProgress sweepProgress(display, plans.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
      for (std::size_t i = next++; i < plans.size() && !brakes.Due(); i = next++) {
        SweepRunWatcher watcher(sweepProgress);
        runGuarded(i, watcher);
        if (!outcome.Results[i]) continue;
        const RunResult& r = *outcome.Results[i];
        ++sweepProgress.done;
        const std::string state = (r.Stopped ? "stopped after " : "after ") +
                                  Counted(static_cast<double>(r.Learned), "example", "examples");
        const CurvePoint* last = r.Curve.empty() ? nullptr : &r.Curve.back();
        display.Line(RunLabel(r, sweep.Axes) + ": " +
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
  outcome.Failed = failed.load();
  return outcome;
}

// The line a stop ends the command with: what the runs learned, which outputs of the finished
// batches were kept, and what became of the final network's.
std::string StopSummary(const PreparedCommand& p, const std::vector<const RunResult*>& finished,
                        bool wroteSummary) {
  const TrainOptions& o = p.Options;
  // Told from what was written: a stop before the first score has no best network, and the
  // runs of a sweep that never started wrote nothing.
  const auto wrote = [&finished](std::unique_ptr<PendingFile> RunResult::*file) {
    return std::any_of(finished.begin(), finished.end(),
                       [file](const RunResult* r) { return (r->*file) != nullptr; });
  };
  std::int64_t learned = 0;
  for (const RunResult* r : finished) learned += r->Learned;
  std::vector<std::string> kept;
  if (wrote(&RunResult::CurveFile)) kept.push_back("the curve");
  if (wrote(&RunResult::ReportFile)) kept.push_back("the report");
  if (wroteSummary) kept.push_back("the summary");
  if (wrote(&RunResult::TensorBoardFile)) kept.push_back("the TensorBoard files");
  if (wrote(&RunResult::BestFile)) kept.push_back("the best network");
  std::string message =
      "stopped after " + Counted(static_cast<double>(learned), "example", "examples");
  for (std::size_t i = 0; i < kept.size(); ++i) {
    message += (i == 0 ? "; kept " : i + 1 == kept.size() ? " and " : ", ") + kept[i];
  }
  if (!kept.empty()) message += " of the finished batches";
  // The final network's outputs, under one rule.
  std::vector<const char*> finalOptions;
  bool wroteFinal = false;
  for (const RunOutput& output : kRunOutputs) {
    if (!output.Final || (o.*output.Given).empty()) continue;
    finalOptions.push_back(output.Option);
    wroteFinal = wroteFinal || wrote(output.File);
  }
  std::string finals;
  for (std::size_t i = 0; i < finalOptions.size(); ++i) {
    finals += (i == 0 ? "" : i + 1 == finalOptions.size() ? " and " : ", ");
    finals += finalOptions[i];
  }
  const bool both = finalOptions.size() > 1;
  const bool several = p.Plans.size() > 1;
  if (!finals.empty() && o.SaveOnStop) {
    if (wroteFinal) {
      message += "; " + finals + (both ? " hold " : " holds ") +
                 (several ? "each started run's network" : "the network") +
                 " as it was at the stop";
    }
  } else if (!finals.empty()) {
    // The runs of a sweep that ended before the stop wrote theirs.
    message += several ? "; " + finals + " not written for the runs the stop cut short"
                       : "; " + finals + " not written";
    message += both ? " (--save-on-stop writes them)" : " (--save-on-stop writes it)";
  }
  return message;
}

// Tells what the runs learned and how their networks score, and puts every output in place, all
// of them or, after a failed write or a second stop, none. Returns the exit code.
int FinishCommand(const PreparedCommand& p, RunOutcome& outcome, std::ostream& out,
                  std::ostream& err, StopRequest& stop) {
  const TrainOptions& o = p.Options;
  if (stop.Count.load() >= 2) {
    return Fail(err, "stopped at once; nothing written", StopCode(stop));
  }
  std::vector<const RunResult*> finished;
  std::vector<PendingFile*> files;
  bool stopped = false;
  for (const auto& r : outcome.Results) {
    if (!r) {
      stopped = true;
      continue;
    }
    finished.push_back(&*r);
    stopped = stopped || r->Stopped;
    for (const RunOutput& output : kRunOutputs) {
      if (output.File != nullptr && (*r).*output.File) files.push_back(((*r).*output.File).get());
    }
    if (r->TensorBoardFile) files.push_back(r->TensorBoardFile.get());
  }
  // What the runs learned and how their networks score, told also when the files fail.
  const auto printResults = [&] {
    if (p.SingleRun() && finished.size() == 1) {
      PrintRun(out, *finished.front(), o.Score);
    } else if (!finished.empty()) {
      out << SummaryTable(finished, !p.Sharded);
    }
    out << std::flush;
  };
  if (outcome.Failed) {
    printResults();
    return Fail(err, outcome.Failure, kTrainWriteFailed);
  }
  const Sweep& sweep = p.Runs;
  std::unique_ptr<PendingFile> summary;
  std::unique_ptr<PendingFile> experiment;
  try {
    if (!o.TensorBoard.empty() && IsSweep(o, sweep) && !finished.empty()) {
      experiment = stop.Outputs.Begin(TensorBoardFileIn(o.TensorBoard, sweep));
      experiment->Append(ExperimentEventFile(sweep.StartTime, sweep.Axes.Topologies,
                                             sweep.Axes.Rates, sweep.Axes.Momenta,
                                             sweep.Axes.Seeds));
      files.push_back(experiment.get());
    }
    if (!o.Summary.empty()) {
      summary = stop.Outputs.Begin(o.Summary);
      summary->Append(p.Sharded ? ShardSummaryCsv(finished, sweep.Axes, o.ShardIndex, o.ShardCount)
                                : SummaryCsv(finished));
      files.push_back(summary.get());
    }
    // A second Ctrl-C up to here still writes nothing; once the renames start they all happen.
    if (stop.Count.load() >= 2) {
      return Fail(err, "stopped at once; nothing written", StopCode(stop));
    }
    stop.Outputs.Commit(files);
  } catch (const std::exception& e) {
    printResults();
    return Fail(err, WriteFailure(e), kTrainWriteFailed);
  }

  printResults();
  if (stopped) return Fail(err, StopSummary(p, finished, summary != nullptr), StopCode(stop));
  return kTrainOk;
}

}  // namespace

std::string FirstStopMessage(int signal, bool waiting) {
  if (waiting) return {};
  // Either signal ends at once the second time, whichever came first.
  return signal == SIGTERM
             ? "tavomove-train: SIGTERM: stopping at the next step and keeping what is finished; a "
               "second SIGTERM or Ctrl-C ends at once\n"
             : "tavomove-train: stopping at the next step and keeping what is finished; a second "
               "Ctrl-C ends at once\n";
}

int RunTrainCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                    const Console& console, StopRequest& stop) {
  PreparedCommand prepared;
  if (const std::optional<int> ended =
          PrepareCommand(argc, argv, out, err, console, stop, prepared)) {
    return *ended;
  }
  RunOutcome outcome = MakeRuns(prepared, out, console, stop);
  return FinishCommand(prepared, outcome, out, err, stop);
}
