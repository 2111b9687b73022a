#include "cli/train_command.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "run/trainer.h"
#include "fields/field_codec.h"
#include "storage/durable_file.h"

namespace {

struct TrainOptions {
  std::string topology = "4-5-2";
  std::int64_t examples = 20000;
  std::int64_t batch = 0;
  std::optional<std::uint64_t> seed;
  std::string load;
  std::string save;
  std::string curve;
  std::string report;
  ScoreOptions score;
};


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

std::string CurveText(const std::vector<CurvePoint>& curve) {
  std::string text = "examples,hit_rate,median_ticks,direction_accuracy,mse\n";
  for (const CurvePoint& p : curve) {
    text += FormatGeneral(p.Examples) + "," + Number(p.Score.HitRate, "") + "," +
            Number(p.Score.MedianTicks, "") + "," + Number(p.Score.DirectionAccuracy, "") + "," +
            Number(p.Score.Mse, "") + "\n";
  }
  return text;
}

std::string ReportText(const CurvePoint& last, const std::string& topology, std::uint64_t seed,
                       const ScoreOptions& options) {
  const SteeringScore& s = last.Score;
  return "{\n  \"hit_rate\": " + Number(s.HitRate, "null") +
         ",\n  \"median_ticks\": " + Number(s.MedianTicks, "null") +
         ",\n  \"direction_accuracy\": " + Number(s.DirectionAccuracy, "null") +
         ",\n  \"mse\": " + Number(s.Mse, "null") +
         ",\n  \"mean_miss_distance\": " + Number(s.MeanMissDistance, "null") +
         ",\n  \"examples\": " + FormatGeneral(last.Examples) +
         ",\n  \"topology\": " + JsonText(topology) + ",\n  \"seed\": " + std::to_string(seed) +
         ",\n  \"episodes\": " + std::to_string(options.Episodes) +
         ",\n  \"ticks\": " + std::to_string(options.Ticks) + "\n}\n";
}

std::string Percent(double share) {
  if (std::isnan(share)) return "-";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f %%", share * 100.0);
  return buffer;
}

void PrintScores(std::ostream& out, const CurvePoint& p, const ScoreOptions& options) {
  const SteeringScore& s = p.Score;
  out << "Hit rate " << Percent(s.HitRate) << ": " << s.Hits << " of " << s.Episodes
      << " episodes reached the target within " << options.Ticks << " ticks";
  if (s.Hits > 0) out << ", a hit took " << Number(s.MedianTicks, "-") << " ticks (median)";
  out << ".\n";
  if (s.Hits < s.Episodes) {
    char distance[32];
    std::snprintf(distance, sizeof distance, "%.1f", s.MeanMissDistance);
    out << "The episodes that missed ended " << distance << " px from the target on average.\n";
  }
  char mse[32];
  std::snprintf(mse, sizeof mse, "%.4f", s.Mse);
  out << "Direction right on both axes for " << Percent(s.DirectionAccuracy) << " of " << s.Examples
      << " examples; mean squared error " << (std::isnan(s.Mse) ? "-" : mse) << ".\n";
}

// Shows progress: a bar redrawn in place on a terminal, otherwise a line at each tenth.
class ProgressReport {
 public:
  ProgressReport(std::ostream& out, bool terminal, std::int64_t total)
      : out_(out), terminal_(terminal), total_(total) {}

  void Show(std::int64_t done) {
    if (total_ <= 0) return;
    const auto tenth = static_cast<int>(done * 10 / total_);
    if (terminal_) {
      const auto filled = static_cast<int>(done * 40 / total_);
      out_ << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
           << std::string(static_cast<std::size_t>(40 - filled), ' ') << "] " << done << " / "
           << total_ << std::flush;
      if (done >= total_) out_ << "\n";
    } else if (tenth > shownTenth_) {
      shownTenth_ = tenth;
      out_ << "learned " << done << " of " << total_ << " examples\n" << std::flush;
    }
  }

 private:
  std::ostream& out_;
  bool terminal_;
  std::int64_t total_;
  int shownTenth_ = 0;
};

int Fail(std::ostream& err, const std::string& message, int code) {
  err << "tavomove-train: " << message << "\n";
  return code;
}

}  // namespace

int RunTrainCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                    bool terminal, const std::atomic<bool>& stop) {
  TrainOptions o;
  CLI::App app{
      "Lets a TavoMove network learn to steer without a window, scores how well it steers, and "
      "saves it.",
      "tavomove-train"};
  auto* topology = app.add_option("--topology", o.topology,
                                  "Layer sizes from the inputs to the outputs, such as 4-5-2")
                       ->capture_default_str();
  app.add_option("--examples", o.examples, "Random examples to learn")
      ->capture_default_str()
      ->check(CLI::Range(std::int64_t{0}, std::int64_t{std::numeric_limits<std::int32_t>::max()}));
  app.add_option("--batch", o.batch,
                 "Score the network every N examples (default: only at the start and the end)")
      ->check(CLI::Range(std::int64_t{1}, std::int64_t{std::numeric_limits<std::int32_t>::max()}));
  app.add_option("--seed", o.seed,
                 "Run seed: the same seed and options repeat the run (default: from the clock)")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--load", o.load, "Start from the network of this file instead of building")
      ->excludes(topology);
  app.add_option("--save", o.save, "Save the network to this file at the end");
  app.add_option("--curve", o.curve,
                 "Write the learning curve as CSV: examples, hit rate, median ticks, direction "
                 "accuracy, error");
  app.add_option("--report", o.report, "Write the final scores as JSON");
  app.add_option("--episodes", o.score.Episodes, "Episodes of play per score")
      ->capture_default_str()
      ->check(CLI::Range(1, 1000000));
  app.add_option("--ticks", o.score.Ticks, "Ticks an episode may take (20 ticks a second)")
      ->capture_default_str()
      ->check(CLI::Range(1, 1000000));
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return kTrainOk;
  } catch (const CLI::ParseError& e) {
    return Fail(err, e.what(), kTrainBadArguments);
  }

  o.score.Stop = &stop;
  const std::uint64_t seed = o.seed ? *o.seed : SeedFromClock();
  const PlayGeometry geometry = kWindowGeometry;
  MoveTrainer trainer;
  trainer.SetRunSeed(seed);
  bool start = true;
  std::string netTopology = o.topology;
  try {
    if (!o.load.empty()) {
      netTopology = trainer.Load(o.load);
      start = false;
    } else {
      trainer.Build(o.topology);
    }
  } catch (const NetworkTooLargeError& e) {
    const std::string what =
        e.Weights() > e.Limit()
            ? FormatInteger(e.Weights()) + " weights, at most " + FormatInteger(e.Limit())
            : FormatInteger(e.Weights()) + " weights but " + FormatInteger(MebiBytes(e.Bytes())) +
                  " MiB with its neurons, at most " + FormatInteger(kMaxNetworkBytes >> 20) +
                  " MiB";
    return Fail(err,
                std::string(o.load.empty() ? "--topology" : "--load") + ": network too large (" +
                    what + ")",
                kTrainBadArguments);
  }
  const TAVO_NETWORK& net = trainer.MainNetwork;
  if (net.LayerCount < 2 || net.Layers[net.LayerCount - 1].NeuronCount <= 0) {
    if (!o.load.empty()) {
      return Fail(err, "--load: " + o.load + " holds no network with outputs", kTrainBadArguments);
    }
    return Fail(err, "--topology: \"" + o.topology + "\" builds no network with outputs",
                kTrainBadArguments);
  }
  trainer.NewPositions(geometry.FieldWidth, geometry.FieldHeight);

  out << "Network " << netTopology << ", " << net.SynapseCount << " synapses, seed " << seed
      << "\n";
  std::vector<CurvePoint> curve;
  auto score = [&] {
    curve.push_back(
        {trainer.MainNetwork.LearnedCount, trainer.Evaluate(netTopology, geometry, o.score)});
  };
  score();
  ProgressReport progress(out, terminal, o.examples);
  std::int64_t done = 0;
  const std::int64_t batch = o.batch > 0 ? o.batch : std::max<std::int64_t>(o.examples, 1);
  while (done < o.examples && !stop.load()) {
    const auto count = static_cast<std::int32_t>(std::min(batch, o.examples - done));
    const std::int64_t before = done;
    done += trainer.LearnBatch(count, netTopology, geometry, start,
                               [&](std::int32_t learned, std::int32_t) {
                                 progress.Show(before + learned);
                                 return !stop.load();
                               });
    if (stop.load()) break;
    score();
    if (!terminal && o.batch > 0) {
      out << "after " << done << " examples: hit rate " << Percent(curve.back().Score.HitRate)
          << ", direction " << Percent(curve.back().Score.DirectionAccuracy) << "\n";
    }
  }
  if (stop.load()) {
    if (terminal) out << "\n";
    return Fail(err, "stopped after " + std::to_string(done) + " examples; nothing written",
                kTrainInterrupted);
  }

  out << "Learned " << Number(trainer.MainNetwork.LearnedCount, "0") << " examples.\n";
  PrintScores(out, curve.back(), o.score);
  try {
    // Ctrl-C before the first write still writes nothing; once writing, all of it is written.
    if (stop.load()) {
      return Fail(err, "stopped; nothing written", kTrainInterrupted);
    }
    if (!o.save.empty()) trainer.Save(o.save);
    if (!o.curve.empty()) ReplaceFileContent(o.curve, CurveText(curve));
    if (!o.report.empty())
      ReplaceFileContent(o.report, ReportText(curve.back(), netTopology, seed, o.score));
  } catch (const std::exception& e) {
    return Fail(err, e.what(), kTrainWriteFailed);
  }
  return kTrainOk;
}
