// tavomove-train's command line: the options, read and checked into a TrainOptions before any
// work starts, every bad argument answered by one line in one style.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "run/steering_score.h"
#include "run/trainer.h"

// Most runs one command makes: seeds times topologies times rates times momenta.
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
  // The final network as an ONNX model (--export-onnx), written when --save would be.
  std::string ExportOnnx;
  // The final network as code (--export-code LANG FILE): the language's name, as
  // CodeLanguageNamed reads it, and the file, under the rule of --save.
  std::string ExportCodeLanguage;
  std::string ExportCode;
  std::string Curve;
  std::string Report;
  std::string Summary;
  // --tensorboard DIR: the folder of the TensorBoard event files, a folder per run in it.
  std::string TensorBoard;
  // --demonstrations FILE: a learner's demonstrations (CSV) learned before any random example,
  // in Passes passes; empty when not asked.
  std::string Demonstrations;
  std::int32_t Passes = 10;
  // --save-every N DIR: the network every N examples into DIR (which may hold {seed} and
  // {topology}); 0 when not asked.
  std::int64_t SaveEvery = 0;
  std::string SaveEveryFolder;
  bool SaveOnStop = false;
  // Runs at once in a sweep; 0 means one per processor the process may use (UsableProcessors).
  std::int64_t Jobs = 0;
  ScoreOptions Score;
  // --rate and --momentum, each a list in the order given; empty when not given (a run then
  // learns with the defaults, or a loaded run's own).
  std::vector<double> Rates;
  std::vector<double> Momenta;
  // --shard K/N: this command makes the K-th of N parts of the sweep; 0 of 0 is the whole sweep.
  std::int64_t ShardIndex = 0;
  std::int64_t ShardCount = 0;
  // --merge-summary OUT IN...: the merged summary's name, then the shards' summaries.
  std::vector<std::string> MergeSummary;
  // --check: every argument and output checked, then nothing done.
  bool Check = false;
  // Lines the command prints as warnings before it starts: what it read in a way the user may not
  // have meant ("--rate 0,1", a sweep of 0 and 1).
  std::vector<std::string> Warnings;
  bool Help = false;
  bool Version = false;
};

// One option of tavomove-train, as the reader registers it and the help and the completion
// list it.
struct TrainOption {
  // The long name, or both spellings: "--seed", "-h, --help".
  const char* Names;
  // The names of its values as the help writes them, one a word ("N DIR"; a last one ending in
  // "..." takes one or more); "" for a switch. The completion reads them: FILE, FILE.ext and DIR
  // complete paths, LANG the languages of --export-code, the others nothing.
  const char* Values;
  // What the help says of it.
  const char* Help;
  // Where a value taken as given (a file's or folder's name) lands, or a switch; null when the
  // reader reads and checks the value itself.
  std::string TrainOptions::*Text = nullptr;
  bool TrainOptions::*Switch = nullptr;
};

// Every option in the order the help lists them.
std::span<const TrainOption> TrainOptionTable();

// The option's long name: "--help" of "-h, --help".
std::string_view LongName(const TrainOption& option);

// How many values the option takes at each use: 0 for a switch, -1 for one or more.
int ValueCount(const TrainOption& option);

// The bash completion of tavomove-train (installed as
// share/bash-completion/completions/tavomove-train): every option of the table, each completing
// its values by their names.
std::string TrainCompletion();

// One run of a sweep, as its axes name it.
struct RunKey {
  std::string Topology;
  double Rate = 0.0;
  double Momentum = 0.0;
  std::uint64_t Seed = 0;
};

// The runs of a sweep in the order one machine makes them and its summary lists them: each
// topology in turn, within it each rate, within that each momentum, within that each seed.
std::vector<RunKey> SweepRuns(const std::vector<std::string>& topologies,
                              const std::vector<double>& rates, const std::vector<double>& momenta,
                              const std::vector<std::uint64_t>& seeds);

// True when the run at `index` (from 0, in SweepRuns order) belongs to shard `shard` (from 1) of
// `count`: runs are dealt to the shards in turn, so that each gets its share of every topology.
inline bool InShard(std::size_t index, std::int64_t shard, std::int64_t count) {
  return count <= 0 ||
         static_cast<std::int64_t>(index % static_cast<std::size_t>(count)) + 1 == shard;
}

// A bad argument; what() is the line the user sees, starting with the option it names.
class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the command line (argv[0] is the program's name) into options, checking every value;
// fills `help` with the help text wrapped to `width` columns. Throws ArgumentError for the first
// bad argument.
TrainOptions ReadTrainOptions(int argc, const char* const* argv, std::string& help, int width = 80);

// Reads `text` as a whole number from `low` to `high`: decimal digits only, no sign, no blanks.
// Throws ArgumentError("<option>: expected a whole number from <low> to <high>, got \"<text>\"").
std::uint64_t ReadWholeArgument(std::string_view option, std::string_view text, std::uint64_t low,
                                std::uint64_t high);

// Reads a list of seeds such as "1-20", "1,4,9" or "1-3,7" in the order written; throws
// ArgumentError for a malformed item, a range that runs backwards, a seed given twice or more
// than kMaxRuns seeds.
std::vector<std::uint64_t> ReadSeedList(std::string_view text);

// Reads a list of topologies joined by ',' ("4-5-2,2-5-2"), each trimmed of blanks; throws
// ArgumentError for an empty item or one given twice.
std::vector<std::string> ReadTopologyList(std::string_view text);

// Reads a list of numbers joined by ',' for `option` (--rate or --momentum), each in its range,
// -0 read as 0; throws ArgumentError for a bad item or one value given twice ("0.1,0.10"). For
// a text that looks like a decimal comma ("0,1": 0, then digits only) it sets `warning`, when
// given, to a line saying how it was read and how the decimal is written.
std::vector<double> ReadNumberList(std::string_view option, std::string_view text,
                                   std::string* warning = nullptr);

// The shortest text that reads back as `value` ("0.1", "1e-05"; -0 as "0"): how a rate or
// momentum is named in file names, the summary and its shards.
std::string NumberName(double value);

// `seeds` written as ReadSeedList reads them back in the same order, runs of consecutive seeds
// as ranges ("1-20", "3,1-2").
std::string SeedListText(const std::vector<std::uint64_t>& seeds);

// `pattern` with every "{seed}", "{topology}", "{rate}" and "{momentum}" replaced by the run's.
std::string ExpandPattern(std::string_view pattern, const RunKey& run);

// The help text, wrapped to `width` columns (at least 40, at most 100): a usage line, the
// options, each with its value and what it does, and the notes on sweeps and exit codes.
std::string TrainHelp(int width);
