// tavomove-train's command line: the options, read and checked into a TrainOptions before any
// work starts, every bad argument answered by one line in one style.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "run/steering_score.h"
#include "run/trainer.h"

// Most runs one command makes: seeds times topologies.
inline constexpr std::int64_t kMaxRuns = 10000;
// Most threads --jobs takes.
inline constexpr std::int64_t kMaxJobs = 1024;

// What the command line asks for.
struct TrainOptions {
  // Topologies to build, in the order given; one unless a sweep compares several.
  std::vector<std::string> Topologies = {"4-5-2"};
  std::int64_t Examples = 20000;
  // Score every Batch examples; 0 scores only at the start and the end.
  std::int64_t Batch = 0;
  // Run seeds in the order given; empty when none was given (one seed from the clock, or the
  // seed of a loaded run).
  std::vector<std::uint64_t> Seeds;
  // True when --seed or --seeds gave them: a loaded run then goes on from these seeds instead of
  // its own.
  bool SeedGiven = false;
  // True when --seeds asked for a sweep, even of one seed.
  bool SeedList = false;
  std::uint64_t EvaluationSeed = kEvaluationSeed;
  std::string Load;
  bool Strict = false;
  // Output file names; each may hold {seed} and {topology}. Empty: not written.
  std::string Save;
  // The network of the best-scoring batch (--save-best).
  std::string SaveBest;
  std::string Curve;
  std::string Report;
  std::string Summary;
  // --save-every N DIR: the network every N examples into DIR (which may hold {seed} and
  // {topology}); 0 when not asked.
  std::int64_t SaveEvery = 0;
  std::string SaveEveryFolder;
  bool SaveOnStop = false;
  // Runs at once in a sweep; 0 means one per processor core.
  std::int64_t Jobs = 0;
  ScoreOptions Score;
  // --rate and --momentum; a run learns with the defaults (or a loaded run's own) without them.
  std::optional<double> Rate;
  std::optional<double> Momentum;
  bool Help = false;
  bool Version = false;
};

// A bad argument; what() is the line the user sees, starting with the option it names.
class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the command line (argv[0] is the program's name) into options, checking every value;
// fills `help` with the help text. Throws ArgumentError for the first bad argument.
TrainOptions ReadTrainOptions(int argc, const char* const* argv, std::string& help);

// Reads `text` as a whole number from `low` to `high`: decimal digits only, no sign, no blanks.
// Throws ArgumentError("<option>: expected a whole number from <low> to <high>, got \"<text>\"").
std::uint64_t ReadWholeArgument(std::string_view option, std::string_view text, std::uint64_t low,
                                std::uint64_t high);

// Reads `text` as a decimal number with '.' as the point, the whole text; throws ArgumentError
// ("<option>: expected a number <range>, got \"<text>\"") for anything else.
double ReadNumberArgument(std::string_view option, std::string_view text);

// Reads a list of seeds such as "1-20", "1,4,9" or "1-3,7" in the order written; throws
// ArgumentError for a malformed item, a range that runs backwards, a seed given twice or more
// than kMaxRuns seeds.
std::vector<std::uint64_t> ReadSeedList(std::string_view text);

// Reads a list of topologies joined by ',' ("4-5-2,2-5-2"), each trimmed of blanks; throws
// ArgumentError for an empty item or one given twice.
std::vector<std::string> ReadTopologyList(std::string_view text);

// `pattern` with every "{seed}" and "{topology}" replaced.
std::string ExpandPattern(std::string_view pattern, std::string_view topology, std::uint64_t seed);
