#include "cli/train_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class TrainCommand : public ::testing::Test {
 protected:
  TrainCommand() {
    char name[] = "/tmp/tavo-train-XXXXXX";
    folder_ = mkdtemp(name);
  }
  ~TrainCommand() override { fs::remove_all(folder_); }

  std::string File(const char* name) const { return (folder_ / name).string(); }

  int Run(std::vector<std::string> args, bool stopNow = false) {
    args.insert(args.begin(), "tavomove-train");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    out_.str("");
    err_.str("");
    const std::atomic<bool> stop{stopNow};
    return RunTrainCommand(static_cast<int>(argv.size()), argv.data(), out_, err_, false, stop);
  }

  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  static std::string ReadAll(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path folder_;
  std::ostringstream out_;
  std::ostringstream err_;
};

struct BadArguments {
  std::vector<std::string> args;
  const char* named;  // what the one line of the message must name
};

TEST_F(TrainCommand, RefusesBadArgumentsWritingNothing) {
  const std::string save = File("n.ini");
  const std::string curve = File("c.csv");
  const std::string report = File("r.json");
  const std::vector<std::string> outputs = {"--save", save, "--curve", curve, "--report", report};
  const BadArguments cases[] = {
      {{"--frobnicate"}, "--frobnicate"},
      {{"--examples", "-5"}, "--examples"},
      {{"--examples", "many"}, "--examples"},
      {{"--topology"}, "--topology"},
      {{"--topology", "4"}, "--topology"},
      {{"--topology", "4-5-0"}, "--topology"},
      {{"--topology", ""}, "--topology"},
      {{"--topology", "4-100000-100000-2"}, "--topology"},
      {{"--batch", "0"}, "--batch"},
      {{"--episodes", "-1"}, "--episodes"},
      {{"--ticks", "x"}, "--ticks"},
      {{"--seed", "-3"}, "--seed"},
      {{"--load", File("missing.ini")}, "--load"},
      {{"--load", File("missing.ini"), "--topology", "4-5-2"}, "--topology"},
  };
  for (const BadArguments& c : cases) {
    // The outputs come first, so that a missing value is missing at the end of the line.
    std::vector<std::string> args = outputs;
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    EXPECT_EQ(Run(args), kTrainBadArguments);
    const std::string message = err_.str();
    EXPECT_NE(message.find(c.named), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
    EXPECT_TRUE(Files().empty());
  }
}

TEST_F(TrainCommand, TrainsScoresAndWritesEverything) {
  ASSERT_EQ(Run({"--topology", "2-3-2", "--examples", "3000", "--batch", "1000", "--seed", "7",
                 "--episodes", "20", "--ticks", "200", "--save", File("n.ini"), "--curve",
                 File("c.csv"), "--report", File("r.json")}),
            kTrainOk)
      << err_.str();
  const std::string curve = ReadAll(File("c.csv"));
  std::istringstream rows(curve);
  std::string row;
  std::vector<std::string> lines;
  while (std::getline(rows, row)) lines.push_back(row);
  ASSERT_EQ(lines.size(), 5u);  // the header, then 0, 1000, 2000 and 3000 examples
  EXPECT_EQ(lines[0], "examples,hit_rate,median_ticks,direction_accuracy,mse");
  EXPECT_EQ(lines[4].substr(0, 5), "3000,");
  const std::string report = ReadAll(File("r.json"));
  for (const char* key :
       {"\"hit_rate\": ", "\"median_ticks\": ", "\"direction_accuracy\": ", "\"mse\": ",
        "\"examples\": 3000,", "\"topology\": \"2-3-2\"", "\"seed\": 7"}) {
    EXPECT_NE(report.find(key), std::string::npos) << key << " in " << report;
  }
  EXPECT_NE(ReadAll(File("n.ini")).find("Network=2-3-2"), std::string::npos);
  EXPECT_NE(out_.str().find("Hit rate"), std::string::npos);

  // The same seed repeats the run to the byte; another seed gives another network.
  const std::string first = ReadAll(File("n.ini"));
  ASSERT_EQ(Run({"--topology", "2-3-2", "--examples", "3000", "--batch", "1000", "--seed", "7",
                 "--episodes", "20", "--ticks", "200", "--save", File("n.ini"), "--curve",
                 File("c.csv")}),
            kTrainOk);
  EXPECT_EQ(ReadAll(File("n.ini")), first);
  EXPECT_EQ(ReadAll(File("c.csv")), curve);
  ASSERT_EQ(Run({"--topology", "2-3-2", "--examples", "3000", "--seed", "8", "--episodes", "20",
                 "--save", File("n.ini")}),
            kTrainOk);
  EXPECT_NE(ReadAll(File("n.ini")), first);
}

TEST_F(TrainCommand, CountsExamplesInWholeNumbers) {
  ASSERT_EQ(Run({"--examples", "100000", "--episodes", "1", "--ticks", "1", "--curve",
                 File("c.csv"), "--report", File("r.json")}),
            kTrainOk);
  EXPECT_NE(ReadAll(File("c.csv")).find("\n100000,"), std::string::npos);
  EXPECT_NE(ReadAll(File("r.json")).find("\"examples\": 100000,"), std::string::npos);
}

TEST_F(TrainCommand, ScoresAStoredNetworkWithoutTouchingIt) {
  ASSERT_EQ(Run({"--examples", "500", "--seed", "1", "--episodes", "10", "--save", File("n.ini")}),
            kTrainOk);
  const std::string stored = ReadAll(File("n.ini"));
  const auto stamp = fs::last_write_time(File("n.ini"));
  ASSERT_EQ(Run({"--load", File("n.ini"), "--examples", "0", "--episodes", "10", "--report",
                 File("r.json")}),
            kTrainOk)
      << err_.str();
  EXPECT_EQ(ReadAll(File("n.ini")), stored);
  EXPECT_EQ(fs::last_write_time(File("n.ini")), stamp);
  EXPECT_NE(ReadAll(File("r.json")).find("\"topology\": \"4-5-2\""), std::string::npos);
}

TEST_F(TrainCommand, FailedSaveKeepsTheOldFile) {
  std::ofstream(File("old.ini")) << "[NEURON NETWORK]\nName=kept\n";
  ASSERT_EQ(chmod(File("old.ini").c_str(), 0444), 0);
  EXPECT_EQ(Run({"--examples", "10", "--episodes", "5", "--save", File("old.ini")}),
            kTrainWriteFailed);
  EXPECT_NE(err_.str().find("Unable to write to " + File("old.ini")), std::string::npos)
      << err_.str();
  EXPECT_EQ(ReadAll(File("old.ini")), "[NEURON NETWORK]\nName=kept\n");
  EXPECT_EQ(Run({"--examples", "10", "--episodes", "5", "--curve", File("no/such/c.csv")}),
            kTrainWriteFailed);
  EXPECT_EQ(Files().size(), 1u);
}

TEST_F(TrainCommand, StoppedRunWritesNothing) {
  EXPECT_EQ(Run({"--examples", "100000", "--save", File("n.ini"), "--curve", File("c.csv")}, true),
            kTrainInterrupted);
  EXPECT_TRUE(Files().empty());
  EXPECT_NE(err_.str().find("nothing written"), std::string::npos);
}

TEST_F(TrainCommand, HelpNamesEveryOption) {
  EXPECT_EQ(Run({"--help"}), kTrainOk);
  for (const char* option : {"--topology", "--examples", "--batch", "--seed", "--load", "--save",
                             "--curve", "--report", "--episodes", "--ticks"}) {
    EXPECT_NE(out_.str().find(option), std::string::npos) << option;
  }
}

}  // namespace
