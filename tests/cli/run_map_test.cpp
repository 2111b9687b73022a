// The map of many runs against tavomove-train: the same sweep gives the same summary, byte for
// byte, and each run the command line's curve.
#include "run/run_map.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/train_command.h"
#include "fields/field_codec.h"
#include "run/command_run.h"
#include "run/curve_file.h"
#include "run/messages.h"
#include "run/session.h"
#include "run/tensorboard.h"
#include "tests/run/hand_curve.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs tavomove-train in this process with the words of `line` and `more` after them.
int RunLine(const std::string& line, const std::vector<std::string>& more) {
  std::vector<std::string> args;
  std::istringstream words(line);
  for (std::string word; words >> word;) args.push_back(word);
  args.insert(args.end(), more.begin(), more.end());
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  StopRequest stop;
  const int code = RunTrainCommand(static_cast<int>(argv.size()), argv.data(), out, err, {}, stop);
  EXPECT_EQ(code, kTrainOk) << err.str();
  return code;
}

class MapAgainstCommand : public ::testing::Test {
 protected:
  MapAgainstCommand() {
    char name[] = "/tmp/tavo-map-XXXXXX";
    folder_ = mkdtemp(name);
  }
  ~MapAgainstCommand() override { fs::remove_all(folder_); }
  fs::path folder_;
};

TEST_F(MapAgainstCommand, GivesTheSweepsSummaryAndCurves) {
  RunMapSetup setup;
  setup.Topology = "4-5-2";
  setup.Rates = {0.1, 3.0};
  setup.Momenta = {0.0, 0.9};
  setup.Seeds = {1, 2};
  setup.Examples = 3000;
  setup.ScoreEvery = 1000;
  RunMap map(setup);
  std::atomic<bool> stop = false;
  RunMapOnThreads(map, 3, stop);
  ASSERT_EQ(map.EndedCount(), 8u);

  const std::string line = map.CommandLine();
  EXPECT_EQ(line,
            "tavomove-train --topology 4-5-2 --rate 0.1,3 --momentum 0,0.9 --seeds 1-2 "
            "--examples 3000 --batch 1000 --summary mapa.csv");
  // The map names its summary mapa.csv; here it goes into the test's folder.
  const std::string command = line.substr(0, line.rfind(" --summary"));
  const fs::path summary = folder_ / "mapa.csv";
  RunLine(command, {"--summary", summary.string(), "--curve",
                    (folder_ / "{rate}-{momentum}-{seed}.csv").string()});
  EXPECT_EQ(map.SummaryCsv(), ReadAll(summary));
  for (std::size_t r = 0; r < map.RunCount(); ++r) {
    const MapRun& run = map.Run(r);
    SCOPED_TRACE(r);
    const fs::path curve =
        folder_ / (FormatShortest(run.Rate) + "-" + FormatShortest(run.Momentum) + "-" +
                   std::to_string(run.Seed) + ".csv");
    EXPECT_EQ(CurveText(map.Curve(r)), ReadAll(curve));
    EXPECT_EQ(map.Curve(r).size(), 4u);
  }
}

// An event file's records with the times left out: the length, its CRC and the data's CRC
// dropped, and the eight bytes of an event's wall_time (field 1, a double) zeroed.
std::vector<std::string> Untimed(const std::string& file) {
  std::vector<std::string> records;
  for (std::size_t at = 0; at + 12 <= file.size();) {
    std::uint64_t length = 0;
    for (int b = 7; b >= 0; --b) length = length << 8 | static_cast<unsigned char>(file[at + b]);
    std::string data = file.substr(at + 12, length);
    if (data.size() >= 9 && data[0] == '\x09') data.replace(1, 8, 8, '\0');
    records.push_back(data);
    at += 16 + length;
  }
  return records;
}

// The event file a front end saves of a run ("Uložit data…", HistoryEventFile) is the one
// tavomove-train --tensorboard writes for the same run, but for the times.
TEST_F(MapAgainstCommand, TheRunsEventFileIsTheCommandLines) {
  RunLine(
      "tavomove-train --topology 4-5-2 --seed 7 --rate 0.3 --momentum 0.9 --examples 3000 "
      "--batch 1000",
      {"--tensorboard", folder_.string()});
  std::string written;
  for (const auto& run : fs::directory_iterator(folder_)) {
    for (const auto& file : fs::directory_iterator(run.path())) written = ReadAll(file.path());
  }
  ASSERT_FALSE(written.empty());
  RunSession session;
  BuildCommandRun(session, "4-5-2", 7, kEvaluationSeed, {0.3, 0.9});
  ScoreAsCommand(session, ScoreOptions{}, 1000, 0, nullptr);
  bool start = true;
  session.LearnBatch(3000, start);
  const std::vector<std::string> saved =
      Untimed(HistoryEventFile(session.Histories().Current(), 1.0));
  EXPECT_EQ(saved.size(), 1u + 4u);
  EXPECT_EQ(saved, Untimed(written));
}

TEST(RunMap, ReadsItsBoxesOrSaysWhichIsWrong) {
  struct Case {
    RunMapTexts texts;
    const char* refusal;  // null: read
  };
  const Case cases[] = {
      {{"4-5-2", "0,05; 0,1 0.3", "0; 0,5", "1-3, 7", "2 000 000", "100 000"}, nullptr},
      {{"4--2", "0,1", "0", "1", "10", "5"}, "4--2"},
      {{"4-5-2", "0,1; 0,1", "0", "1", "10", "5"}, kMapBadRatesMessage},
      {{"4-5-2", "11", "0", "1", "10", "5"}, kMapBadRatesMessage},
      {{"4-5-2", "", "0", "1", "10", "5"}, kMapBadRatesMessage},
      {{"4-5-2", "0,1", "1", "1", "10", "5"}, kMapBadMomentaMessage},
      {{"4-5-2", "0,1", "0", "3-1", "10", "5"}, kMapBadSeedsMessage},
      {{"4-5-2", "0,1", "0", "1, 1", "10", "5"}, kMapBadSeedsMessage},
      {{"4-5-2", "0,1", "0", "1", "0", "5"}, kMapBadExamplesMessage},
      {{"4-5-2", "0,1", "0", "1", "2,5", "5"}, kMapBadExamplesMessage},
      {{"4-5-2", "0,1", "0", "1", "10", "abc"}, kMapBadScoreEveryMessage},
      {{"4-5-2", "0,1; 0,2", "0", "1-5001", "10", "5"}, kMapTooManyRunsMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texts.Rates + " | " + c.texts.Seeds);
    RunMapSetup setup;
    const std::optional<std::string> refusal = ReadRunMapSetup(c.texts, setup);
    if (c.refusal == nullptr) {
      ASSERT_FALSE(refusal) << *refusal;
      EXPECT_EQ(setup.Rates, (std::vector<double>{0.05, 0.1, 0.3}));
      EXPECT_EQ(setup.Momenta, (std::vector<double>{0.0, 0.5}));
      EXPECT_EQ(setup.Seeds, (std::vector<std::uint64_t>{1, 2, 3, 7}));
      EXPECT_EQ(setup.Examples, 2000000);
      EXPECT_EQ(setup.ScoreEvery, 100000);
    } else {
      ASSERT_TRUE(refusal);
      EXPECT_NE(refusal->find(c.refusal), std::string::npos) << *refusal;
    }
  }
  // The boxes of the default map read back as that map.
  RunMapSetup read;
  ASSERT_FALSE(ReadRunMapSetup(RunMapTextsOf(RunMapSetup{}), read));
  EXPECT_EQ(read.Rates, RunMapSetup{}.Rates);
  EXPECT_EQ(read.Seeds, RunMapSetup{}.Seeds);
  EXPECT_EQ(RunMapTextsOf(RunMapSetup{}).Rates, "0,05; 0,1; 0,3; 1; 3");
}

// A cell's text, hint and colour from hand-made curves: two settled (at 300,000 and 100,000), one
// diverged, one stopped (which counts in none) and one still to come.
TEST(RunMap, SaysWhatACellsRunsDid) {
  RunMapSetup setup;
  setup.Rates = {0.1};
  setup.Momenta = {0.5};
  setup.Seeds = {1, 2, 3, 4, 5};
  RunMap map(setup);
  EXPECT_EQ(map.CellColour(0), "");
  map.Record(0, Curve({{0, 0.1, 0.29}, {3e5, 1, 0.01}}), false);
  map.Record(1, Curve({{0, 0.1, 0.29}, {1e5, 1, 0.01}}), false);
  map.Record(2, Curve({{0, 0.1, 0.29}, {1e6, 0.0, 0.5}}), false);
  map.Record(3, Curve({{0, 0.1, 0.29}, {1e5, 1, 0.01}}), true);
  EXPECT_EQ(map.CellText(0), "✓ 2  ✗ 0  ↯ 1\nmedián 200 000\nzbývá 1");
  EXPECT_EQ(map.CellHint(0),
            "Rychlost 0,1, setrvačnost 0,5: ustálilo se 2, neustálilo 0, rozkmitalo 1 z 5, medián "
            "ustálení 200 000 vzorů. Hotovo 4 z 5. Kliknutím se ukážou jeho běhy.");
  // Two parts green, one red: (2 · 7c + f0) / 3, (2 · d0 + 8c) / 3, (2 · 7c + 88) / 3, rounded.
  EXPECT_EQ(map.CellColour(0), "#a3b980");
  EXPECT_EQ(map.RunText(1).rfind("Semínko 2: ustálil se od 100 000 vzorů  ·  ", 0), 0u);
  EXPECT_EQ(map.RunText(2).rfind("Semínko 3: rozkmital se  ·  ", 0), 0u);
  EXPECT_EQ(map.RunText(3).rfind("Semínko 4: zastaven  ·  ", 0), 0u);
  EXPECT_EQ(map.RunText(4), "Semínko 5: čeká");
  EXPECT_EQ(map.ProgressText(), "Hotovo 4 běhy z 5.");
  // The summary lists the four that ended, the stopped one as stopped.
  EXPECT_NE(map.SummaryCsv().find("\n4-5-2,0.1,0.5,4,100000,1,0,0,0.01,0,true\n"),
            std::string::npos)
      << map.SummaryCsv();
}

// A stop ends the runs under way as stopped, which count in no cell, and starts no other; a run
// opened from the map is the command line's run as its link replays it.
TEST(RunMap, StopsAndOpensARun) {
  RunMapSetup setup;
  setup.Rates = {0.3};
  setup.Momenta = {0.5};
  setup.Seeds = {4, 5, 6};
  setup.Examples = 2000000;
  setup.ScoreEvery = 1000000;
  RunMap map(setup);
  std::atomic<bool> stop = false;
  RunMapOnThreads(map, 1, stop, [&](std::size_t) { stop = true; });
  ASSERT_EQ(map.EndedCount(), 1u);
  EXPECT_FALSE(map.Stopped(0));
  EXPECT_FALSE(map.Ended(1));

  MapRunJob job(setup, map.Run(1));
  job.Advance([] { return true; });
  job.Stop();
  EXPECT_FALSE(job.Advance());
  EXPECT_TRUE(job.Stopped());
  EXPECT_LT(job.Learned(), setup.Examples);
  map.Record(1, job.Curve(), job.Stopped());
  const OutcomeCounts counts = map.Counts(0);
  EXPECT_EQ(counts.Settled + counts.Unsettled + counts.Diverged, 1);
  EXPECT_NE(map.CellText(0).find("zbývá 1"), std::string::npos) << map.CellText(0);

  EXPECT_EQ(map.RecipeOf(0), "topology=4-5-2&seed=4&rate=0.3&momentum=0.5&batches=2000000");
  RunSession session;
  // Scored as with the network view open, from which the map is opened.
  session.SetScoring(true);
  EXPECT_EQ(OpenMapRun(session, map, 0), 2000000);
  const std::vector<CurvePoint>& curve = map.Curve(0);
  // The window scores on its own grid; the last point is the same network's.
  const Snapshot& end = session.Histories().Current().Snapshots().back();
  ASSERT_TRUE(end.Score);
  const CurvePoint last{end.Examples, *end.Score};
  EXPECT_EQ(last.Examples, curve.back().Examples);
  EXPECT_EQ(last.Score.HitRate, curve.back().Score.HitRate);
  EXPECT_EQ(last.Score.Mse, curve.back().Score.Mse);
}

}  // namespace
