#include "cli/train_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/progress.h"
#include "cli/sweep_summary.h"
#include "cli/train_options.h"

namespace {

namespace fs = std::filesystem;

// An output stream that runs `action` once, as soon as `trigger` has been written to it: the
// run writes its lines from its own thread, so a test can act at an exact point of the run.
class TriggerBuffer : public std::stringbuf {
 public:
  TriggerBuffer(std::string trigger, std::function<void()> action)
      : trigger_(std::move(trigger)), action_(std::move(action)) {}

 protected:
  int sync() override {
    if (!fired_ && !trigger_.empty() && str().find(trigger_) != std::string::npos) {
      fired_ = true;
      action_();
    }
    return 0;
  }

 private:
  std::string trigger_;
  std::function<void()> action_;
  bool fired_ = false;
};

class TrainCommand : public ::testing::Test {
 protected:
  TrainCommand() {
    char name[] = "/tmp/tavo-train-XXXXXX";
    folder_ = mkdtemp(name);
  }
  ~TrainCommand() override { fs::remove_all(folder_); }

  std::string File(const std::string& name) const { return (folder_ / name).string(); }

  // Runs the command; when `trigger` appears in its output, `action` runs on the run's thread.
  int Run(std::vector<std::string> args, const std::string& trigger = {},
          const std::function<void()>& action = {}, const Console& console = {}) {
    args.insert(args.begin(), "tavomove-train");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    TriggerBuffer buffer(trigger, action);
    std::ostream out(&buffer);
    err_.str("");
    const int code =
        RunTrainCommand(static_cast<int>(argv.size()), argv.data(), out, err_, console, stop_);
    out_ = buffer.str();
    stop_.Count = 0;
    stop_.Stop = false;
    stop_.Signal = 0;
    return code;
  }

  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  static std::string ReadAll(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream rows(text);
    for (std::string row; std::getline(rows, row);) lines.push_back(row);
    return lines;
  }

  fs::path folder_;
  std::string out_;
  std::ostringstream err_;
  StopRequest stop_;
};

struct BadArguments {
  std::vector<std::string> args;
  std::string message;  // the whole line after "tavomove-train: "
};

TEST_F(TrainCommand, RefusesBadArgumentsWritingNothing) {
  const std::string save = File("n.ini");
  const std::string curve = File("c.csv");
  const std::string report = File("r.json");
  fs::create_directory(File("dir"));
  std::ofstream(File("dir/plain")) << "x";
  const std::vector<std::string> outputs = {"--save", save, "--curve", curve, "--report", report};
  const BadArguments cases[] = {
      {{"--frobnicate"}, "--frobnicate: no such option (tavomove-train --help lists them)"},
      {{"5000"}, "\"5000\": not an option; values follow their option, as in --examples 5000"},
      {{"--seed", "-1"},
       "--seed: expected a whole number from 0 to 18446744073709551615, got \"-1\""},
      {{"--seed", "99999999999999999999999"},
       "--seed: expected a whole number from 0 to 18446744073709551615, got "
       "\"99999999999999999999999\""},
      {{"--seed", "1", "--seed", "2"}, "--seed: given more than once"},
      {{"--examples", "abc"},
       "--examples: expected a whole number from 0 to 2147483647, got \"abc\""},
      {{"--examples", "2147483648"},
       "--examples: expected a whole number from 0 to 2147483647, got \"2147483648\""},
      {{"--examples", "+5"},
       "--examples: expected a whole number from 0 to 2147483647, got \"+5\""},
      {{"--batch", "0"}, "--batch: expected a whole number from 1 to 2147483647, got \"0\""},
      {{"--episodes", "1e3"}, "--episodes: expected a whole number from 1 to 1000000, got \"1e3\""},
      {{"--ticks", ""}, "--ticks: expected a whole number from 1 to 1000000, got \"\""},
      {{"--jobs", "0"}, "--jobs: expected a whole number from 1 to 1024, got \"0\""},
      {{"--eval-seed", "x"},
       "--eval-seed: expected a whole number from 0 to 18446744073709551615, got \"x\""},
      {{"--rate", "abc"}, "--rate: expected a number from 0 to 10, got \"abc\""},
      {{"--rate", "-0.1"}, "--rate: expected a number from 0 to 10, got \"-0.1\""},
      {{"--rate", "10.5"}, "--rate: expected a number from 0 to 10, got \"10.5\""},
      {{"--momentum", "0,5"},
       "--momentum: expected a number from 0 up to (not including) 1, got \"5\" in \"0,5\" "
       "(several are joined by ',', the point is '.')"},
      {{"--momentum", "1"},
       "--momentum: expected a number from 0 up to (not including) 1, got \"1\""},
      {{"--momentum", "nan"},
       "--momentum: expected a number from 0 up to (not including) 1, got \"nan\""},
      {{"--save-best", File("dir")},
       ("--save-best: cannot write " + File("dir") + ": it is a folder").c_str()},
      {{"--topology"}, "--topology: expected a value after it"},
      {{"--topology", "4-5-2,"},
       "--topology: expected layer sizes such as 4-5-2, or several joined by ',' such as "
       "4-5-2,2-5-2, got \"4-5-2,\""},
      {{"--topology", "4-5-2, 4-5-2"}, "--topology: 4-5-2 is listed twice in \"4-5-2, 4-5-2\""},
      {{"--topology", "4-5-0"},
       "--topology: expected layer sizes from 1 up joined by '-', such as 4-5-2, got \"4-5-0\""},
      {{"--topology", "4-x-2"},
       "--topology: expected layer sizes from 1 up joined by '-', such as 4-5-2, got \"4-x-2\""},
      {{"--topology", "4-5-2-"},
       "--topology: expected layer sizes from 1 up joined by '-', such as 4-5-2, got \"4-5-2-\""},
      {{"--topology", "4"},
       "--topology: \"4\" builds no network with outputs; expected layer sizes such as 4-5-2"},
      {{"--topology", "4-100000-100000-2"},
       "--topology: 4-100000-100000-2 is too large (10000600004 weights, at most 16777216)"},
      {{"--seeds", "5-1"},
       "--seeds: the range 5-1 runs backwards; write it from the lower seed, got \"5-1\""},
      {{"--seeds", "1-3,2"}, "--seeds: seed 2 is listed twice in \"1-3,2\""},
      {{"--seeds", "1,,2"},
       "--seeds: expected seeds such as 1-20, 1,4,9 or 1-3,7 (whole numbers from 0 to "
       "18446744073709551615), got \"1,,2\""},
      {{"--seeds", "0-18446744073709551615"},
       "--seeds: at most 10,000 runs at once, got \"0-18446744073709551615\""},
      {{"--seed", "1", "--seeds", "1-2"},
       "--seeds: give one seed with --seed or several with --seeds, not both"},
      {{"--load", File("missing.ini")}, ("--load: No such file: " + File("missing.ini")).c_str()},
      {{"--load", File("dir")},
       ("--load: " + File("dir") + " is a folder, not a network file").c_str()},
      {{"--load", File("n.ini"), "--topology", "4-5-2"},
       "--topology: the network of --load has its own; give one or the other"},
      {{"--summary", File("no/such/s.csv")},
       ("--summary: cannot write " + File("no/such/s.csv") + ": no such folder: " + File("no/such"))
           .c_str()},
      {{"--summary", File("dir")},
       ("--summary: cannot write " + File("dir") + ": it is a folder").c_str()},
      {{"--summary", File("r.json")},
       ("--report: " + File("r.json") + " is written twice").c_str()},
      {{"--summary", File("dir/../r.json")},
       ("--report: " + File("r.json") + " is written twice").c_str()},
      {{"--save-every", "100"},
       "--save-every: expected a count and a folder, as in --save-every "
       "100000 nets"},
      {{"--save-every", "5", File("dir"), "--save-every", "6", File("dir")},
       "--save-every: given more than once"},
      {{"--save-on-stop=maybe"}, "--save-on-stop: a switch takes no value, got \"maybe\""},
      {{"--save-every", "100", File("dir/plain")},
       ("--save-every: " + File("dir/plain") + " is not a folder").c_str()},
      {{"--seeds", "1-2"},
       "--save: a sweep of 2 seeds writes one per run; put {seed} in the name, as in "
       "run-{topology}-{seed}.csv"},
      {{"--topology", "4-5-2,2-5-2", "--seed", "3"},
       "--save: a sweep of 2 topologies writes one per run; put {topology} in the name, as in "
       "run-{topology}-{seed}.csv"},
  };
  for (const BadArguments& c : cases) {
    // The outputs come first, so that a missing value is missing at the end of the line.
    std::vector<std::string> args = outputs;
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    EXPECT_EQ(Run(args), kTrainBadArguments);
    EXPECT_EQ(err_.str(), std::string("tavomove-train: ") + c.message + "\n");
    EXPECT_EQ(Files(), std::vector<std::string>({"dir"}));
  }
}

TEST_F(TrainCommand, RefusesAnUnknownComputePath) {
  ASSERT_EQ(setenv("TAVO_COMPUTE_PATH", "avx3", 1), 0);
  EXPECT_EQ(Run({"--version"}), kTrainBadArguments);
  unsetenv("TAVO_COMPUTE_PATH");
  EXPECT_EQ(err_.str(),
            "tavomove-train: TAVO_COMPUTE_PATH: expected baseline or avx2 (or nothing, for the "
            "widest path), got \"avx3\"\n");
  EXPECT_EQ(Run({"--version"}), kTrainOk);
  EXPECT_EQ(out_.rfind("tavomove-train 0.1.0, vector path ", 0), 0u) << out_;
}

TEST_F(TrainCommand, TrainsScoresAndWritesEverything) {
  const std::vector<std::string> args = {"--topology", "2-3-2",       "--examples", "3000",
                                         "--batch",    "1000",        "--seed",     "7",
                                         "--episodes", "20",          "--ticks",    "200",
                                         "--save",     File("n.ini"), "--curve",    File("c.csv")};
  std::vector<std::string> withReport = args;
  withReport.insert(withReport.end(), {"--report", File("r.json")});
  ASSERT_EQ(Run(withReport), kTrainOk) << err_.str();
  const std::vector<std::string> rows = Lines(ReadAll(File("c.csv")));
  ASSERT_EQ(rows.size(), 5u);  // the header, then 0, 1000, 2000 and 3000 examples
  EXPECT_EQ(rows[0], "examples,hit_rate,median_ticks,direction_accuracy,mse,mean_miss_distance");
  EXPECT_EQ(rows[4].substr(0, 5), "3000,");
  const std::string report = ReadAll(File("r.json"));
  for (const char* key : {"\"hit_rate\": ", "\"median_ticks\": ", "\"direction_accuracy\": ",
                          "\"mse\": ", "\"mean_miss_distance\": ", "\"examples\": 3000,",
                          "\"learned\": 3000,", "\"stopped\": false,", "\"best\": {\"examples\": ",
                          "\"topology\": \"2-3-2\"", "\"seed\": 7,", "\"evaluation_seed\": 609,"}) {
    EXPECT_NE(report.find(key), std::string::npos) << key << " in " << report;
  }
  EXPECT_NE(ReadAll(File("n.ini")).find("Network=2-3-2"), std::string::npos);
  // A line per score, counts in full.
  EXPECT_NE(out_.find("after 2,000 examples: hit rate "), std::string::npos) << out_;
  EXPECT_NE(out_.find("Learned 3,000 examples."), std::string::npos) << out_;

  // The same seed repeats the run to the byte; another seed gives another network.
  const std::string first = ReadAll(File("n.ini"));
  const std::string curve = ReadAll(File("c.csv"));
  fs::remove(File("n.ini"));
  ASSERT_EQ(Run(args), kTrainOk);
  EXPECT_EQ(ReadAll(File("n.ini")), first);
  EXPECT_EQ(ReadAll(File("c.csv")), curve);
  ASSERT_EQ(Run({"--topology", "2-3-2", "--examples", "3000", "--seed", "8", "--episodes", "20",
                 "--save", File("n.ini")}),
            kTrainOk);
  EXPECT_NE(ReadAll(File("n.ini")), first);
}

// --save-best keeps the network of the best-scoring batch: loaded and scored again, it scores
// exactly as its row of the curve says, and the report names that batch.
TEST_F(TrainCommand, KeepsTheBestNetwork) {
  ASSERT_EQ(
      Run({"--examples", "40000", "--batch", "4000", "--seed", "3", "--episodes", "40", "--curve",
           File("c.csv"), "--report", File("r.json"), "--save-best", File("best.ini")}),
      kTrainOk)
      << err_.str();
  // The best row: the highest hit rate, then direction, then the earliest.
  std::string best;
  double bestHit = -1.0;
  double bestDirection = -1.0;
  for (const std::string& row : Lines(ReadAll(File("c.csv")))) {
    if (row.rfind("examples", 0) == 0) continue;
    std::vector<std::string> f;
    std::stringstream fields(row);
    for (std::string field; std::getline(fields, field, ',');) f.push_back(field);
    const double hit = std::stod(f[1]);
    const double direction = std::stod(f[3]);
    if (hit > bestHit || (hit == bestHit && direction > bestDirection)) {
      best = row;
      bestHit = hit;
      bestDirection = direction;
    }
  }
  const std::string examples = best.substr(0, best.find(','));
  EXPECT_NE(ReadAll(File("r.json")).find("\"best\": {\"examples\": " + examples + ","),
            std::string::npos);
  ASSERT_EQ(Run({"--load", File("best.ini"), "--examples", "0", "--episodes", "40", "--curve",
                 File("again.csv")}),
            kTrainOk)
      << err_.str();
  const std::vector<std::string> again = Lines(ReadAll(File("again.csv")));
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[1], best);
}

// A file that keeps its run goes on with it: learning N, saving, loading and learning M more
// saves the file that learning N + M at once saves, byte for byte, with any rate and momentum.
TEST_F(TrainCommand, ASavedRunResumesExactly) {
  // What a file held before is not kept: one run gives the same bytes whatever it replaces.
  std::ofstream(File("whole.ini")) << "[Earlier]\nNote=kept by nobody\n";
  for (const char* rate : {"0.1", "0.3"}) {
    SCOPED_TRACE(rate);
    ASSERT_EQ(Run({"--examples", "7000", "--seed", "11", "--rate", rate, "--momentum", "0.7",
                   "--episodes", "5", "--save", File("whole.ini")}),
              kTrainOk);
    ASSERT_EQ(Run({"--examples", "3000", "--seed", "11", "--rate", rate, "--momentum", "0.7",
                   "--episodes", "5", "--save", File("part.ini")}),
              kTrainOk);
    ASSERT_EQ(Run({"--load", File("part.ini"), "--examples", "4000", "--episodes", "5", "--save",
                   File("part.ini"), "--report", File("r.json")}),
              kTrainOk)
        << err_.str();
    EXPECT_NE(out_.find("its run goes on, seed 11, 3,000 examples learned so far"),
              std::string::npos)
        << out_;
    EXPECT_EQ(ReadAll(File("part.ini")), ReadAll(File("whole.ini")));
    const std::string report = ReadAll(File("r.json"));
    EXPECT_NE(report.find("\"examples\": 7000,"), std::string::npos) << report;
    EXPECT_NE(report.find("\"learned\": 4000,"), std::string::npos) << report;
    EXPECT_NE(report.find(std::string("\"rate\": ") + rate + ","), std::string::npos) << report;
  }
  // Only a network may replace the network file a run learns on.
  EXPECT_EQ(Run({"--load", File("part.ini"), "--examples", "0", "--report", File("part.ini")}),
            kTrainBadArguments);
  EXPECT_EQ(err_.str(), "tavomove-train: --report: " + File("part.ini") +
                            " is the network file given to --load\n");
  EXPECT_EQ(ReadAll(File("part.ini")), ReadAll(File("whole.ini")));
}

TEST_F(TrainCommand, CountsExamplesInWholeNumbers) {
  ASSERT_EQ(Run({"--examples", "100000", "--episodes", "1", "--ticks", "1", "--curve",
                 File("c.csv"), "--report", File("r.json")}),
            kTrainOk);
  EXPECT_NE(ReadAll(File("c.csv")).find("\n100000,"), std::string::npos);
  EXPECT_NE(ReadAll(File("r.json")).find("\"examples\": 100000,"), std::string::npos);
  EXPECT_NE(out_.find("Learned 100,000 examples."), std::string::npos) << out_;
}

// A stored network scores the same whatever the run's seed, on the one evaluation set; another
// evaluation set gives other figures.
TEST_F(TrainCommand, ScoresAStoredNetworkTheSameEveryTime) {
  ASSERT_EQ(Run({"--examples", "5000", "--seed", "1", "--save", File("n.ini")}), kTrainOk);
  const std::string stored = ReadAll(File("n.ini"));
  const auto stamp = fs::last_write_time(File("n.ini"));
  const auto scores = [this](const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"--load", File("n.ini"), "--examples",
                                     "0",      "--report",    File("r.json")};
    args.insert(args.end(), extra.begin(), extra.end());
    EXPECT_EQ(Run(args), kTrainOk) << err_.str();
    const std::string report = ReadAll(File("r.json"));
    return report.substr(0, report.find("\"examples\""));
  };
  const std::string first = scores({"--seed", "1"});
  EXPECT_EQ(scores({"--seed", "2"}), first);
  EXPECT_EQ(scores({}), first);
  EXPECT_NE(scores({"--eval-seed", "1"}), first);
  EXPECT_EQ(ReadAll(File("n.ini")), stored);
  EXPECT_EQ(fs::last_write_time(File("n.ini")), stamp);
}

TEST_F(TrainCommand, ChecksANetworkFileStrictly) {
  ASSERT_EQ(
      Run({"--topology", "2-3-2", "--examples", "100", "--seed", "1", "--save", File("n.ini")}),
      kTrainOk);
  const std::string good = ReadAll(File("n.ini"));
  struct Damage {
    const char* name;
    std::function<std::string(std::string)> damage;
    const char* key;
    const char* problem;
  };
  const auto replaceLine = [](std::string text, const std::string& key, const std::string& line) {
    const std::size_t start = text.find("\n" + key + "=") + 1;
    return text.replace(start, text.find('\n', start) - start, line);
  };
  const Damage cases[] = {
      {"cut short", [](std::string t) { return t.substr(0, t.find("Neuron2-1_Weight")); },
       "Neuron2-1_Weight", "missing"},
      {"a weight that is no number",
       [&](std::string t) {
         return replaceLine(t, "Neuron1-0_Weight", "Neuron1-0_Weight=0.5,x,1,2");
       },
       "Neuron1-0_Weight", "malformed"},
      {"a weight short",
       [&](std::string t) {
         return replaceLine(t, "Neuron2-0_DeltaWeight", "Neuron2-0_DeltaWeight=0,0,0");
       },
       "Neuron2-0_DeltaWeight", "malformed"},
      {"an output missing", [&](std::string t) { return replaceLine(t, "Neuron0-1", ""); },
       "Neuron0-1", "missing"},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(File("bad.ini"), std::ios::binary) << c.damage(good);
    const std::string what = File("bad.ini") + ": the value of " + c.key + " is " + c.problem;
    EXPECT_EQ(Run({"--load", File("bad.ini"), "--examples", "0", "--episodes", "5", "--strict"}),
              kTrainBadArguments);
    EXPECT_EQ(err_.str(), "tavomove-train: --load: " + what + "\n");
    EXPECT_EQ(Run({"--load", File("bad.ini"), "--examples", "0", "--episodes", "5"}), kTrainOk);
    EXPECT_EQ(err_.str(),
              "tavomove-train: warning: --load: " + what +
                  "; loaded with defaults in its place (--strict refuses such a file)\n");
  }
  EXPECT_EQ(Run({"--load", File("n.ini"), "--examples", "0", "--episodes", "5", "--strict"}),
            kTrainOk);
  EXPECT_EQ(err_.str(), "");
}

TEST_F(TrainCommand, WarnsOfAShapeThePlayfieldCannotFeed) {
  EXPECT_EQ(Run({"--topology", "3-4-1", "--examples", "10", "--episodes", "2"}), kTrainOk);
  EXPECT_EQ(err_.str(),
            "tavomove-train: warning: --topology 3-4-1: its first layer is 3 wide but is fed 2 "
            "inputs (4 from a first layer of 4 or more, else 2), and its last layer is 1 wide but "
            "steering reads 2 outputs; it runs all the same\n");
}

// The checks come before the work: with one output that cannot be written, the run does not
// start and the others are not touched.
TEST_F(TrainCommand, WritesAllOutputsOrNone) {
  std::ofstream(File("old.ini")) << "[NEURON NETWORK]\nName=kept\n";
  std::ofstream(File("old.csv")) << "kept\n";
  ASSERT_EQ(chmod(File("old.csv").c_str(), 0444), 0);
  EXPECT_EQ(Run({"--examples", "10", "--episodes", "5", "--save", File("old.ini"), "--curve",
                 File("old.csv")}),
            kTrainBadArguments);
  EXPECT_EQ(err_.str(),
            "tavomove-train: --curve: cannot write " + File("old.csv") + ": it is read-only\n");
  EXPECT_EQ(out_, "");
  EXPECT_EQ(ReadAll(File("old.ini")), "[NEURON NETWORK]\nName=kept\n");

  // A file that turns read-only during the run fails the end: none of the outputs is replaced,
  // and no temporary file stays behind.
  ASSERT_EQ(chmod(File("old.csv").c_str(), 0644), 0);
  std::ofstream(File("old.json")) << "kept\n";
  EXPECT_EQ(Run({"--examples", "3000", "--batch", "1000", "--episodes", "5", "--save",
                 File("old.ini"), "--curve", File("old.csv"), "--report", File("old.json")},
                "after 1,000 examples", [&] { chmod(File("old.json").c_str(), 0444); }),
            kTrainWriteFailed);
  EXPECT_EQ(err_.str(), "tavomove-train: Unable to write to " + File("old.json") + "\n");
  EXPECT_EQ(ReadAll(File("old.ini")), "[NEURON NETWORK]\nName=kept\n");
  EXPECT_EQ(ReadAll(File("old.csv")), "kept\n");
  EXPECT_EQ(ReadAll(File("old.json")), "kept\n");
  EXPECT_EQ(Files(), std::vector<std::string>({"old.csv", "old.ini", "old.json"}));
}

TEST_F(TrainCommand, StreamsTheCurveBesideItsFile) {
  std::vector<std::string> seen;
  ASSERT_EQ(
      Run({"--examples", "3000", "--batch", "1000", "--episodes", "5", "--curve", File("c.csv")},
          "after 2,000 examples",
          [&] {
            for (const std::string& name : Files()) {
              if (name.rfind(".c.csv.tavo-", 0) == 0) seen = Lines(ReadAll(File(name)));
            }
          }),
      kTrainOk);
  ASSERT_EQ(seen.size(), 4u);  // the header and the rows of 0, 1000 and 2000 examples
  const std::vector<std::string> rows = Lines(ReadAll(File("c.csv")));
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_TRUE(std::equal(seen.begin(), seen.end(), rows.begin()));
  EXPECT_EQ(Files(), std::vector<std::string>({"c.csv"}));
}

TEST_F(TrainCommand, SavesEveryNExamples) {
  fs::create_directory(File("nets"));
  ASSERT_EQ(Run({"--examples", "2500", "--seed", "4", "--episodes", "5", "--save-every", "1000",
                 File("nets")}),
            kTrainOk)
      << err_.str();
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(File("nets")))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, std::vector<std::string>({"net-0000001000.ini", "net-0000002000.ini"}));
  // Saving along the way changes nothing: the network after 2000 examples is the one a run of
  // 2000 examples saves.
  ASSERT_EQ(Run({"--examples", "2000", "--seed", "4", "--episodes", "5", "--save", File("n.ini")}),
            kTrainOk);
  EXPECT_EQ(ReadAll(File("nets/net-0000002000.ini")), ReadAll(File("n.ini")));
  // A run that goes on from one of them adds to the folder, named by all the network learned;
  // a file of those names that cannot be replaced is found before any work.
  fs::create_directory(File("nets/net-0000004000.ini"));
  const std::vector<std::string> resume = {"--load",       File("nets/net-0000002000.ini"),
                                           "--examples",   "2000",
                                           "--episodes",   "5",
                                           "--save-every", "1000",
                                           File("nets")};
  EXPECT_EQ(Run(resume), kTrainBadArguments);
  EXPECT_EQ(err_.str(), "tavomove-train: --save-every: cannot write " +
                            File("nets/net-0000004000.ini") + ": it is a folder\n");
  fs::remove(File("nets/net-0000004000.ini"));
  ASSERT_EQ(Run(resume), kTrainOk) << err_.str();
  names.clear();
  for (const auto& entry : fs::directory_iterator(File("nets")))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, std::vector<std::string>({"net-0000001000.ini", "net-0000002000.ini",
                                             "net-0000003000.ini", "net-0000004000.ini"}));
  EXPECT_EQ(ReadAll(File("nets/net-0000002000.ini")), ReadAll(File("n.ini")));
}

// On a narrow terminal the status line is redrawn in place and never wraps; the score lines go
// above it, whole.
TEST_F(TrainCommand, RedrawsTheStatusLineWithinTheTerminal) {
  Console console;
  console.Terminal = true;
  console.Width = [] { return 30; };
  ASSERT_EQ(Run({"--examples", "300000", "--batch", "100000", "--episodes", "20"}, {}, {}, console),
            kTrainOk);
  int statusLines = 0;
  std::size_t start = 0;
  while (start < out_.size()) {
    const std::size_t end = std::min(out_.find('\r', start), out_.size());
    std::string segment = out_.substr(start, end - start);
    for (std::size_t at; (at = segment.find("\x1b[K")) != std::string::npos;) segment.erase(at, 3);
    const std::size_t lineEnd = segment.rfind('\n');
    const std::string status = lineEnd == std::string::npos ? segment : segment.substr(lineEnd + 1);
    EXPECT_LE(status.size(), 29u) << status;
    statusLines += status.find(" %") != std::string::npos ? 1 : 0;
    start = end + 1;
  }
  EXPECT_GT(statusLines, 0);
  EXPECT_NE(out_.find("\x1b[Kafter 200,000 examples: hit rate "), std::string::npos) << out_;
  EXPECT_NE(out_.find("scoring..."), std::string::npos) << out_;
}

// Ctrl-C stops within milliseconds and keeps the finished batches; a second one writes nothing.
TEST_F(TrainCommand, KeepsTheFinishedBatchesOnAStop) {
  const std::vector<std::string> args = {
      "--examples", "5000",   "--batch",     "1000",    "--seed",      "2",        "--episodes",
      "5",          "--save", File("n.ini"), "--curve", File("c.csv"), "--report", File("r.json")};
  EXPECT_EQ(Run(args, "after 2,000 examples", [&] { stop_.Ask(SIGINT); }), kTrainInterrupted);
  const std::vector<std::string> rows = Lines(ReadAll(File("c.csv")));
  ASSERT_EQ(rows.size(), 4u);  // the header and the rows of 0, 1000 and 2000 examples
  EXPECT_EQ(rows[3].substr(0, 5), "2000,");
  const std::string report = ReadAll(File("r.json"));
  EXPECT_NE(report.find("\"examples\": 2000,"), std::string::npos) << report;
  EXPECT_NE(report.find("\"stopped\": true,"), std::string::npos) << report;
  EXPECT_EQ(Files(), std::vector<std::string>({"c.csv", "r.json"}));
  EXPECT_EQ(err_.str(),
            "tavomove-train: stopped after 2,000 examples; kept the curve and the report of the "
            "finished batches; --save not written (--save-on-stop writes it)\n");

  // SIGTERM, with --save-on-stop: the network too, as it was when the stop came.
  std::vector<std::string> onStop = args;
  onStop.push_back("--save-on-stop");
  EXPECT_EQ(Run(onStop, "after 2,000 examples", [&] { stop_.Ask(SIGTERM); }), kTrainTerminated);
  EXPECT_NE(ReadAll(File("n.ini")).find("Network=4-5-2"), std::string::npos);
  fs::remove(File("n.ini"));
  EXPECT_EQ(Run(args, "after 2,000 examples", [&] { stop_.Ask(SIGINT); }), kTrainInterrupted);

  // A second Ctrl-C: nothing more is written, the files of before stay as they were.
  const std::string curve = ReadAll(File("c.csv"));
  EXPECT_EQ(Run(onStop, "after 3,000 examples",
                [&] {
                  stop_.Ask(SIGINT);
                  stop_.Ask(SIGINT);
                }),
            kTrainInterrupted);
  EXPECT_EQ(err_.str(), "tavomove-train: stopped at once; nothing written\n");
  EXPECT_EQ(ReadAll(File("c.csv")), curve);
  EXPECT_EQ(Files(), std::vector<std::string>({"c.csv", "r.json"}));

  // The message names what was kept: a best network only once a batch was scored.
  std::vector<std::string> best = {"--examples", "5000", "--batch",     "1000",       "--seed", "2",
                                   "--episodes", "5",    "--save-best", File("b.ini")};
  stop_.Ask(SIGINT);  // before the first score
  EXPECT_EQ(Run(best), kTrainInterrupted);
  EXPECT_EQ(err_.str(), "tavomove-train: stopped after 0 examples\n");
  EXPECT_EQ(Run(best, "after 2,000 examples", [&] { stop_.Ask(SIGINT); }), kTrainInterrupted);
  EXPECT_EQ(err_.str(),
            "tavomove-train: stopped after 2,000 examples; kept the best network of "
            "the finished batches\n");
}

// Each run of a sweep gives the bits it gives alone, whatever runs beside it.
TEST_F(TrainCommand, SweepRunsEqualTheSameRunsAlone) {
  ASSERT_EQ(Run({"--topology", "4-5-2,2-3-2",
                 "--seeds",    "3,1-2",
                 "--examples", "2000",
                 "--batch",    "1000",
                 "--episodes", "10",
                 "--jobs",     "2",
                 "--save",     File("n-{topology}-{seed}.ini"),
                 "--curve",    File("c-{topology}-{seed}.csv"),
                 "--report",   File("r-{topology}-{seed}.json"),
                 "--summary",  File("summary.csv")}),
            kTrainOk)
      << err_.str();
  for (const char* topology : {"4-5-2", "2-3-2"}) {
    for (const char* seed : {"1", "2", "3"}) {
      SCOPED_TRACE(std::string(topology) + " seed " + seed);
      // A save keeps what else its file holds, so each run alone starts from no file.
      fs::remove(File("alone.ini"));
      ASSERT_EQ(Run({"--topology", topology, "--seed", seed, "--examples", "2000", "--batch",
                     "1000", "--episodes", "10", "--save", File("alone.ini"), "--curve",
                     File("alone.csv"), "--report", File("alone.json")}),
                kTrainOk);
      const std::string run = std::string(topology) + "-" + seed;
      EXPECT_EQ(ReadAll(File("n-" + run + ".ini")), ReadAll(File("alone.ini")));
      EXPECT_EQ(ReadAll(File("c-" + run + ".csv")), ReadAll(File("alone.csv")));
      EXPECT_EQ(ReadAll(File("r-" + run + ".json")), ReadAll(File("alone.json")));
    }
  }
  // The summary: a row per run in the order given, then the statistics of each topology.
  const std::vector<std::string> rows = Lines(ReadAll(File("summary.csv")));
  ASSERT_EQ(rows.size(), 1u + 2 * (3 + 4));
  EXPECT_EQ(rows[0],
            "topology,rate,momentum,seed,examples,hit_rate,median_ticks,direction_accuracy,mse,"
            "mean_miss_distance,stopped");
  EXPECT_EQ(rows[1].substr(0, 21), "4-5-2,0.1,0.5,3,2000,");
  EXPECT_EQ(rows[4].substr(0, 19), "4-5-2,0.1,0.5,mean,");
  EXPECT_EQ(rows[8].substr(0, 21), "2-3-2,0.1,0.5,3,2000,");
  EXPECT_EQ(rows[14].substr(0, 18), "2-3-2,0.1,0.5,max,");
}

TEST_F(TrainCommand, HelpNamesEveryOption) {
  EXPECT_EQ(Run({"--help"}), kTrainOk);
  for (const char* option :
       {"--topology", "--examples", "--batch", "--seed", "--seeds", "--eval-seed", "--load",
        "--strict", "--save", "--save-every", "--save-on-stop", "--curve", "--report", "--summary",
        "--jobs", "--episodes", "--ticks", "--version"}) {
    EXPECT_NE(out_.find(option), std::string::npos) << option;
  }
}

// The summary's statistics, worked out by hand: hit rates 0.5, 1 and 0.75 give a mean of 0.75,
// a sample standard deviation of 0.25, a minimum of 0.5 and a maximum of 1; a run that never
// missed has no miss distance, which the statistics leave out.
TEST(SweepSummary, WorksOutTheStatistics) {
  std::vector<RunResult> runs(3);
  const double hits[] = {0.5, 1.0, 0.75};
  const double misses[] = {10.0, std::nan(""), 20.0};
  for (int i = 0; i < 3; ++i) {
    runs[i].Topology = "4-5-2";
    runs[i].Seed = static_cast<std::uint64_t>(i + 1);
    CurvePoint p;
    p.Examples = 1000;
    p.Score.HitRate = hits[i];
    p.Score.MedianTicks = 50 + i;
    p.Score.DirectionAccuracy = 0.9;
    p.Score.Mse = 0.01;
    p.Score.MeanMissDistance = misses[i];
    runs[i].Curve.push_back(p);
  }
  const std::vector<std::string> rows = [&] {
    std::vector<std::string> lines;
    std::vector<const RunResult*> pointers;
    for (const RunResult& r : runs) pointers.push_back(&r);
    std::istringstream text(SummaryCsv(pointers));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }();
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[2], "4-5-2,0.1,0.5,2,1000,1,51,0.9,0.01,,false");
  EXPECT_EQ(rows[4], "4-5-2,0.1,0.5,mean,,0.75,51,0.9,0.01,15,");
  EXPECT_EQ(rows[5].substr(0, 27), "4-5-2,0.1,0.5,sd,,0.25,1,0,");
  EXPECT_EQ(rows[6], "4-5-2,0.1,0.5,min,,0.5,50,0.9,0.01,10,");
  EXPECT_EQ(rows[7], "4-5-2,0.1,0.5,max,,1,52,0.9,0.01,20,");
}

TEST(TrainOptions, ReadsSeedLists) {
  EXPECT_EQ(ReadSeedList("1-3,7"), std::vector<std::uint64_t>({1, 2, 3, 7}));
  EXPECT_EQ(ReadSeedList("9, 4 ,1"), std::vector<std::uint64_t>({9, 4, 1}));
  EXPECT_EQ(ReadSeedList("18446744073709551614-18446744073709551615"),
            std::vector<std::uint64_t>({18446744073709551614ull, 18446744073709551615ull}));
  EXPECT_EQ(ExpandPattern("out/{topology}/c-{seed}-{seed}-{rate}-{momentum}.csv",
                          {"4-5-2", 0.1, 0.25, 12}),
            "out/4-5-2/c-12-12-0.1-0.25.csv");
}

// The status line fits any width: never longer than the width less one column (the last would
// wrap on some terminals), the percentage kept as long as it fits at all.
TEST(Progress, FitsTheStatusLineToAnyWidth) {
  const ProgressState states[] = {
      {0, 5000000, 0.0, true, ""},
      {1234567, 5000000, 3.2, false, ""},
      {2147483647, 2147483647, 100000.0, false, "9999 of 10000 runs done"},
      {50, 100, 1.0, true, "1 of 2 runs done"},
  };
  for (const ProgressState& s : states) {
    for (int width = 1; width <= 200; ++width) {
      SCOPED_TRACE(width);
      const std::string line = ProgressLine(s, width);
      EXPECT_LE(static_cast<int>(line.size()), std::max(width - 1, 0));
      if (width >= 9) {
        EXPECT_NE(line.find(" %"), std::string::npos) << line;
      }
      EXPECT_EQ(line.find('\n'), std::string::npos);
    }
  }
  EXPECT_EQ(ProgressLine({1234567, 5000000, 2.0, false, ""}, 120),
            "[#########.............................]  24.7 %  1,234,567 / 5,000,000  "
            "617,283/s  0:02  0:06 left");
  EXPECT_EQ(ProgressLine({1234567, 5000000, 2.0, true, ""}, 40),
            "[####.............]  24.7 %  scoring...");
  EXPECT_EQ(ClockText(3725.9), "1:02:05");
}

}  // namespace
