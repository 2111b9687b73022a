#include "cli/train_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>

#include "fields/field_codec.h"

namespace {

constexpr std::uint64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::uint64_t kSeedMax = std::numeric_limits<std::uint64_t>::max();

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Digits only, within the range of std::uint64_t; nothing else.
std::optional<std::uint64_t> ReadDigits(std::string_view text) {
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint64_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc{} || result.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// The option named by a CLI11 message such as "--topology: 1 required TEXT missing".
std::string NamedOption(const std::string& message) {
  if (message.rfind("--", 0) != 0) return {};
  const auto colon = message.find(':');
  return colon == std::string::npos ? std::string() : message.substr(0, colon);
}

// CLI11's help, but "--save-every N DIR" for the option of two values, not "N DIR x 2".
class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_option_opts(const CLI::Option* option) const override {
    if (option->get_name() == "--save-every") return " N DIR";
    return CLI::Formatter::make_option_opts(option);
  }
};

}  // namespace

std::uint64_t ReadWholeArgument(std::string_view option, std::string_view text, std::uint64_t low,
                                std::uint64_t high) {
  const std::optional<std::uint64_t> value = ReadDigits(text);
  if (!value || *value < low || *value > high) {
    throw ArgumentError(std::string(option) + ": expected a whole number from " +
                        std::to_string(low) + " to " + std::to_string(high) + ", got " +
                        Quoted(text));
  }
  return *value;
}

std::vector<std::uint64_t> ReadSeedList(std::string_view text) {
  const auto bad = [&text] {
    return ArgumentError(
        "--seeds: expected seeds such as 1-20, 1,4,9 or 1-3,7 (whole numbers "
        "from 0 to " +
        std::to_string(kSeedMax) + "), got " + Quoted(text));
  };
  std::vector<std::uint64_t> seeds;
  std::set<std::uint64_t> seen;
  std::string_view rest = text;
  for (;;) {
    const std::size_t comma = rest.find(',');
    const std::string_view item = Trim(rest.substr(0, comma));
    const std::size_t dash = item.find('-');
    const std::optional<std::uint64_t> first = ReadDigits(Trim(item.substr(0, dash)));
    const std::optional<std::uint64_t> last =
        dash == std::string_view::npos ? first : ReadDigits(Trim(item.substr(dash + 1)));
    if (!first || !last) throw bad();
    if (*last < *first) {
      throw ArgumentError("--seeds: the range " + std::string(item) +
                          " runs backwards; write it from the lower seed, got " + Quoted(text));
    }
    if (*last - *first >= static_cast<std::uint64_t>(kMaxRuns) ||
        seeds.size() + (*last - *first) >= static_cast<std::uint64_t>(kMaxRuns)) {
      throw ArgumentError("--seeds: at most " + GroupThousands(kMaxRuns, ',') +
                          " runs at once, got " + Quoted(text));
    }
    for (std::uint64_t s = *first;; ++s) {
      if (!seen.insert(s).second) {
        throw ArgumentError("--seeds: seed " + std::to_string(s) + " is listed twice in " +
                            Quoted(text));
      }
      seeds.push_back(s);
      if (s == *last) break;
    }
    if (comma == std::string_view::npos) return seeds;
    rest.remove_prefix(comma + 1);
  }
}

std::vector<std::string> ReadTopologyList(std::string_view text) {
  std::vector<std::string> topologies;
  std::string_view rest = text;
  for (;;) {
    const std::size_t comma = rest.find(',');
    const std::string item(Trim(rest.substr(0, comma)));
    if (item.empty()) {
      throw ArgumentError(
          "--topology: expected layer sizes such as 4-5-2, or several joined by ',' such as "
          "4-5-2,2-5-2, got " +
          Quoted(text));
    }
    if (std::find(topologies.begin(), topologies.end(), item) != topologies.end()) {
      throw ArgumentError("--topology: " + item + " is listed twice in " + Quoted(text));
    }
    topologies.push_back(item);
    if (comma == std::string_view::npos) return topologies;
    rest.remove_prefix(comma + 1);
  }
}

std::string ExpandPattern(std::string_view pattern, std::string_view topology, std::uint64_t seed) {
  std::string out;
  const std::string seedText = std::to_string(seed);
  for (std::size_t i = 0; i < pattern.size();) {
    if (pattern.substr(i, 6) == "{seed}") {
      out += seedText;
      i += 6;
    } else if (pattern.substr(i, 10) == "{topology}") {
      out += topology;
      i += 10;
    } else {
      out += pattern[i++];
    }
  }
  return out;
}

double ReadNumberArgument(std::string_view option, std::string_view text) {
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  if (text.empty() || result.ec != std::errc() || result.ptr != end || !std::isfinite(value)) {
    const std::string range =
        option == "--rate" ? "from 0 to 10" : "from 0 up to (not including) 1";
    throw ArgumentError(std::string(option) + ": expected a number " + range + ", got " +
                        Quoted(text));
  }
  return value;
}

TrainOptions ReadTrainOptions(int argc, const char* const* argv, std::string& help) {
  TrainOptions o;
  // Every value is read as text and checked here, so that every bad one gets the same kind of
  // message instead of CLI11's own.
  std::string topology, examples, batch, seed, seeds, evalSeed, episodes, ticks, jobs, rate,
      momentum;
  std::vector<std::string> saveEvery;
  CLI::App app{
      "Lets a TavoMove network learn to steer without a window, scores how well it steers, and "
      "saves it. Several seeds (--seeds) or topologies make a sweep: one run each, side by side.",
      "tavomove-train"};
  app.allow_extras();
  app.formatter(std::make_shared<HelpFormatter>());
  app.set_help_flag("--help,-h", "Print this help and exit");
  app.add_flag("--version", o.Version, "Print the version and the vector path in use, and exit");
  app.add_option("--topology", topology,
                 "Layer sizes from the inputs to the outputs, such as 4-5-2; several joined by "
                 "',' (4-5-2,2-5-2) make a sweep (default 4-5-2)")
      ->type_name("T");
  app.add_option("--examples", examples, "Random examples each run learns (default 20000)")
      ->type_name("N");
  app.add_option("--batch", batch,
                 "Score the network every N examples (default: only at the start and the end)")
      ->type_name("N");
  app.add_option("--seed", seed,
                 "Run seed: the same seed and options repeat the run (default: from the clock)")
      ->type_name("S");
  app.add_option("--seeds", seeds,
                 "A sweep of run seeds such as 1-20, 1,4,9 or 1-3,7: one run per seed, and a "
                 "summary of their scores")
      ->type_name("LIST");
  app.add_option("--eval-seed", evalSeed,
                 "Seed of the evaluation set that every network is scored on (default " +
                     std::to_string(kEvaluationSeed) + ", the window's)")
      ->type_name("S");
  app.add_option("--load", o.Load, "Start from the network of this file instead of building")
      ->type_name("FILE");
  app.add_flag("--strict", o.Strict,
               "Refuse a network file with a missing or malformed value instead of loading it "
               "with defaults");
  app.add_option("--save", o.Save, "Save the network to this file at the end")->type_name("FILE");
  app.add_option("--save-best", o.SaveBest,
                 "Save the network of the best-scoring batch (hit rate, then direction "
                 "accuracy, then the earliest) to this file at the end")
      ->type_name("FILE");
  app.add_option("--rate", rate, "Learning rate, from 0 to 10 (default 0.1, or a loaded run's)")
      ->type_name("R");
  app.add_option("--momentum", momentum,
                 "Momentum, from 0 up to (not including) 1 (default 0.5, or a loaded run's)")
      ->type_name("M");
  app.add_option("--curve", o.Curve,
                 "Write the learning curve as CSV, a row as each score ends: examples, hit "
                 "rate, median ticks, direction accuracy, error, miss distance")
      ->type_name("FILE.csv");
  app.add_option("--report", o.Report, "Write the final scores as JSON")->type_name("FILE.json");
  app.add_option("--summary", o.Summary,
                 "Write the sweep's table as CSV: each run's final scores, then the mean, "
                 "standard deviation, minimum and maximum per topology")
      ->type_name("FILE.csv");
  app.add_option("--save-every", saveEvery,
                 "Save the network every N examples into the folder DIR, as "
                 "net-0000150000.ini and so on")
      ->expected(2);
  app.add_flag("--save-on-stop", o.SaveOnStop,
               "Write --save also when Ctrl-C stops the run, with the network as it was at the "
               "stop (the curve, report, summary and --save-best of the finished batches are "
               "kept anyway)");
  app.add_option("--jobs", jobs, "Runs of a sweep at once (default: one per processor core)")
      ->type_name("N");
  app.add_option("--episodes", episodes, "Episodes of play per score (default 200)")
      ->type_name("N");
  app.add_option("--ticks", ticks, "Ticks an episode may take, 20 a second (default 600)")
      ->type_name("N");
  app.footer(
      "In a sweep, --save, --save-best, --curve, --report and the folder of --save-every name one "
      "file per run with {seed} and {topology}, such as curve-{topology}-{seed}.csv.\n"
      "A network file saved by tavomove-train or the window keeps its run: --load goes on from "
      "it (its seed, examples, rate and momentum) unless --seed, --rate or --momentum say "
      "otherwise.\n"
      "Exit codes: 0 done, 1 a file could not be written, 2 a bad argument, 130 stopped by "
      "Ctrl-C, 143 stopped by SIGTERM.");
  help = app.help();

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    o.Help = true;
    return o;
  } catch (const CLI::ArgumentMismatch& e) {
    const std::string option = NamedOption(e.what());
    // CLI11 counts values: --save-every takes two at each use.
    const std::size_t values = option == "--save-every" ? 2 : 1;
    if (!option.empty() && app.count(option) > values) {
      throw ArgumentError(option + ": given more than once");
    }
    if (option == "--save-every") {
      throw ArgumentError(
          "--save-every: expected a count and a folder, as in --save-every "
          "100000 nets");
    }
    if (!option.empty()) throw ArgumentError(option + ": expected a value after it");
    throw ArgumentError(e.what());
  } catch (const CLI::ConversionError& e) {
    // "Could not convert: --strict = maybe": a value given to a switch, in our own words.
    const std::string what = e.what();
    for (const char* flag : {"--strict", "--save-on-stop", "--version"}) {
      const std::string prefix = std::string("Could not convert: ") + flag + " = ";
      if (what.rfind(prefix, 0) == 0) {
        throw ArgumentError(std::string(flag) + ": a switch takes no value, got " +
                            Quoted(what.substr(prefix.size())));
      }
    }
    throw ArgumentError(what);
  } catch (const CLI::ParseError& e) {
    throw ArgumentError(e.what());
  }
  if (!app.remaining().empty()) {
    const std::string extra = app.remaining().front();
    if (extra.rfind("-", 0) == 0) {
      throw ArgumentError(extra + ": no such option (tavomove-train --help lists them)");
    }
    throw ArgumentError(Quoted(extra) +
                        ": not an option; values follow their option, as in "
                        "--examples 5000");
  }
  if (o.Version) return o;

  if (!o.Load.empty() && app.count("--topology") > 0) {
    throw ArgumentError("--topology: the network of --load has its own; give one or the other");
  }
  if (app.count("--seed") > 0 && app.count("--seeds") > 0) {
    throw ArgumentError("--seeds: give one seed with --seed or several with --seeds, not both");
  }
  if (app.count("--topology") > 0) o.Topologies = ReadTopologyList(topology);
  if (app.count("--examples") > 0)
    o.Examples = static_cast<std::int64_t>(ReadWholeArgument("--examples", examples, 0, kInt32Max));
  if (app.count("--batch") > 0)
    o.Batch = static_cast<std::int64_t>(ReadWholeArgument("--batch", batch, 1, kInt32Max));
  if (app.count("--seed") > 0) o.Seeds = {ReadWholeArgument("--seed", seed, 0, kSeedMax)};
  if (app.count("--seeds") > 0) {
    o.Seeds = ReadSeedList(seeds);
    o.SeedList = true;
  }
  o.SeedGiven = !o.Seeds.empty();
  if (app.count("--rate") > 0) {
    o.Rate = ReadNumberArgument("--rate", rate);
    if (!(*o.Rate >= 0.0 && *o.Rate <= kMaxLearningRate)) {
      throw ArgumentError("--rate: expected a number from 0 to 10, got " + Quoted(rate));
    }
  }
  if (app.count("--momentum") > 0) {
    o.Momentum = ReadNumberArgument("--momentum", momentum);
    if (!(*o.Momentum >= 0.0 && *o.Momentum < 1.0)) {
      throw ArgumentError("--momentum: expected a number from 0 up to (not including) 1, got " +
                          Quoted(momentum));
    }
  }
  if (app.count("--eval-seed") > 0)
    o.EvaluationSeed = ReadWholeArgument("--eval-seed", evalSeed, 0, kSeedMax);
  if (app.count("--episodes") > 0)
    o.Score.Episodes =
        static_cast<std::int32_t>(ReadWholeArgument("--episodes", episodes, 1, 1000000));
  if (app.count("--ticks") > 0)
    o.Score.Ticks = static_cast<std::int32_t>(ReadWholeArgument("--ticks", ticks, 1, 1000000));
  if (app.count("--jobs") > 0)
    o.Jobs = static_cast<std::int64_t>(ReadWholeArgument("--jobs", jobs, 1, kMaxJobs));
  if (!saveEvery.empty()) {
    o.SaveEvery =
        static_cast<std::int64_t>(ReadWholeArgument("--save-every", saveEvery[0], 1, kInt32Max));
    o.SaveEveryFolder = saveEvery[1];
    if (o.SaveEveryFolder.empty()) {
      throw ArgumentError("--save-every: expected a folder after the count, got \"\"");
    }
  }
  const auto runs =
      static_cast<std::int64_t>(std::max<std::size_t>(o.Seeds.size(), 1) * o.Topologies.size());
  if (runs > kMaxRuns) {
    throw ArgumentError("--seeds: at most " + GroupThousands(kMaxRuns, ',') +
                        " runs at once (seeds times topologies), got " + GroupThousands(runs, ','));
  }
  for (const auto& [name, value] : {std::pair<const char*, const std::string*>{"--load", &o.Load},
                                    {"--save", &o.Save},
                                    {"--save-best", &o.SaveBest},
                                    {"--curve", &o.Curve},
                                    {"--report", &o.Report},
                                    {"--summary", &o.Summary}}) {
    if (app.count(name) > 0 && value->empty()) {
      throw ArgumentError(std::string(name) + ": expected a file name, got \"\"");
    }
  }
  return o;
}
