// The view's Czech lines and the curve's file, made from a session's state.
#include "run/view_texts.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "fields/field_codec.h"
#include "run/curve_file.h"
#include "run/messages.h"
#include "run/stall_detector.h"
#include "run/view_model.h"

namespace {

// The diagram's card and caption, the same lines in the window and the page: a connection, an
// input neuron, a neuron with its first weights, and a place the network lacks.
TEST(ViewTexts, CardsAndCaptionOfTheDiagram) {
  TAVO_NETWORK net;
  net.Build("2-1");
  TAVO_NEURON& out = net.Layers[1].Neurons[0];
  out.Weights[0] = 0.5;
  out.Weights[1] = -1.25;
  out.DeltaWeights[0] = 0.01;
  out.BiasWeight = 0.2;
  net.Layers[0].Neurons[1].Output = 0.75;
  const std::vector<std::string> inputs = InputNames(false);
  const std::vector<std::string> outputs = OutputNames();
  EXPECT_EQ(DiagramCard(net, {1, 0, 0}, inputs, outputs),
            (std::vector<std::string>{"Spojení: neuron 0-0 (X-Xp) → neuron 1-0 (dX)", "Váha: 0,5",
                                      "Momentový člen: 0,01"}));
  EXPECT_EQ(DiagramCard(net, {0, 1, -1}, inputs, outputs),
            (std::vector<std::string>{"Neuron 0-1 (Y-Yp)", "Vstupní hodnota: 0,75"}));
  const std::vector<std::string> neuron = DiagramCard(net, {1, 0, -1}, inputs, outputs);
  ASSERT_EQ(neuron.size(), 8u);
  EXPECT_EQ(neuron[0], "Neuron 1-0 (dX)");
  EXPECT_EQ(neuron[1], "Práh (bias): 0,2");
  EXPECT_EQ(neuron[5], "Vstupní váhy (2):");
  EXPECT_EQ(neuron[7], "   z 0-1: -1,25");
  EXPECT_TRUE(DiagramCard(net, {1, 1, -1}, inputs, outputs).empty());
  EXPECT_TRUE(DiagramCard(net, {1, 0, 2}, inputs, outputs).empty());
  EXPECT_EQ(InputNames(true), (std::vector<std::string>{"X", "Y", "Xp", "Yp"}));

  EXPECT_EQ(ConnectionsCaption(0, 0, false, false), "Spojení: žádná");
  EXPECT_EQ(ConnectionsCaption(30, 30, false, false), "Spojení: všech 30");
  EXPECT_EQ(ConnectionsCaption(1000, 4096, false, true), "Spojení: 1 000 nejsilnějších z 4 096");
  EXPECT_EQ(ConnectionsCaption(198, 261, true, false),
            "Spojení: 198 z 261, všechna mezi zobrazenými neurony");
}

TEST(NetworkFileName, StaysShortAndPlain) {
  std::string deep = "4";
  for (int i = 0; i < 198; ++i) deep += "-16";
  deep += "-2";
  const struct {
    std::string Topology;
    const char* Name;
  } kCases[] = {
      {"4-5-2", "tavomove-4-5-2.ini"},
      {"", "tavomove-sit.ini"},
      {" 4 - 5/2", "tavomove-_4_-_5_2.ini"},
      {deep, "tavomove-4-16-16-16-16-16-16-16-16-16-16-16-16-atd-200-vrstev.ini"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Topology);
    EXPECT_EQ(NetworkFileName(c.Topology), c.Name);
  }
}

// The status line of "Učení" for what the box holds, read as the window reads it; the count each
// text reads as was worked out by hand.
TEST(LearnNote, SaysWhatWasReadAndWhyNothingIsLearned) {
  const struct {
    const char* Text;
    std::int64_t Count;
    const char* Note;
  } kCases[] = {
      {"500", 500, "Učí se 500 vzorů."},
      {" 1 ", 1, "Učí se 1 vzor."},
      {"3", 3, "Učí se 3 vzory."},
      {"1000000", 1000000, "Učí se 1 000 000 vzorů."},
      {"1 000", 1, "Učí se 1 vzor (přečteno z „1 000“)."},
      {"1e9", 1, "Učí se 1 vzor (přečteno z „1e9“)."},
      {"2,5", 2, "Učí se 2 vzory (přečteno z „2,5“)."},
      {"+7", 7, "Učí se 7 vzorů (přečteno z „+7“)."},
      {"99999999999", 2147483647,
       "Učí se 2 147 483 647 vzorů (přečteno z „99999999999“, víc najednou nejde)."},
      {"2147483648", 2147483647,
       "Učí se 2 147 483 647 vzorů (přečteno z „2147483648“, víc najednou nejde)."},
      {"", 0, "Nic se neučí: pole „Učících vzorů“ je prázdné."},
      {"  ", 0, "Nic se neučí: pole „Učících vzorů“ je prázdné."},
      {"abc", 0, "Nic se neučí: „abc“ nezačíná číslem, počet vzorů musí být aspoň 1."},
      {"0", 0, "Nic se neučí: z „0“ se přečetlo 0, počet vzorů musí být aspoň 1."},
      {"-5", -5, "Nic se neučí: z „-5“ se přečetlo -5, počet vzorů musí být aspoň 1."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Text);
    // The counts are the window's reading of the box.
    EXPECT_EQ(ReadWholeNumber(c.Text), c.Count);
    EXPECT_EQ(LearnNote(c.Text, c.Count), c.Note);
  }
  EXPECT_EQ(LearnNote("1 000", 1, 1), "Naučeno 1 vzor (přečteno z „1 000“).");
  EXPECT_EQ(LearnNote("50000000", 50000000, 1200000),
            "Učení zastaveno po 1 200 000 z 50 000 000 vzorů.");
  EXPECT_EQ(LearnNote("abc", 0, 0),
            "Nic se neučí: „abc“ nezačíná číslem, počet vzorů musí být aspoň 1.");
}

// The figures of a point, worked out by hand.
CurvePoint Point(double examples, double hit, double median, double direction, double mse,
                 double miss) {
  SteeringScore s;
  s.HitRate = hit;
  s.MedianTicks = median;
  s.DirectionAccuracy = direction;
  s.Mse = mse;
  s.MeanMissDistance = miss;
  s.Episodes = 200;
  s.Hits = static_cast<std::int32_t>(std::lround(hit * 200));
  s.Examples = 2000;
  return {examples, s};
}

// Czech texts write a decimal comma, a blank before "%" and digits grouped in threes, whatever
// the C locale of the program says.
TEST(ViewTexts, WriteNumbersAsCzechDoes) {
  for (const char* locale : {"C", "cs_CZ.UTF-8"}) {
    if (std::setlocale(LC_NUMERIC, locale) == nullptr) continue;
    SCOPED_TRACE(locale);
    EXPECT_EQ(ShownPercent(0.125), "12,5 %");
    EXPECT_EQ(ShownPercent(std::nan("")), "–");
    EXPECT_EQ(ShownReal(-0.1234567891), "-0,1234567891");
    EXPECT_EQ(ShownReal(5.0), "5");
    EXPECT_EQ(ShownFixed(0.2, 3), "0,200");
    EXPECT_EQ(ShownCount(12000.0), "12 000");
    EXPECT_EQ(ScoreLine(Point(12000.0, 1.0, 38.5, 0.25, 0.0123, 40.0)),
              "Naučené vzory: 12 000  ·  zásah 100,0 %  ·  směr 25,0 %  ·  chyba 0,0123  ·  "
              "medián tahů k cíli 38,5");
    EXPECT_EQ(PointCard(Point(500.0, 0.5, 21.0, 0.75, 0.125, 12.5)),
              "Naučené vzory: 500\nZásah: 50,0 % (100 z 200 her)\nMedián tahů k cíli: 21\n"
              "Průměrná vzdálenost při minutí: 12,5 px\nSměr: 75,0 % (1 500 z 2 000 vzorů)\n"
              "Chyba (střední kvadratická): 0,125");
  }
  std::setlocale(LC_NUMERIC, "C");
}

// The stalled agent's line: what the network lacks by the distance, and for a measured shape
// the count of the last of its hundred seeds, said as no promise for another seed.
TEST(ViewTexts, ExplainsAStalledAgent) {
  struct StallCase {
    double distance;
    const char* topology;
    bool fieldShown;
    const char* line;
  };
  const StallCase kStalls[] = {
      {30.4, "4-16-16-2", false,
       "Agent stojí 30 px od cíle a dál se nehýbe: síť ještě neumí zamířit na posledních "
       "pixelech. Obvykle pomůže učit se déle: u 100 vyzkoušených semínek zasahovala síť "
       "4-16-16-2 spolehlivě nejpozději po 15 000 000 naučených vzorech, s jiným semínkem to "
       "může trvat i déle (asi u jednoho semínka ze sta)."},
      {31.0, "2-5-2", true,
       "Agent stojí 31 px od cíle a dál se nehýbe: síť ho k cíli ještě nedovede. Obvykle pomůže "
       "učit se déle: u 100 vyzkoušených semínek zasahovala síť 2-5-2 spolehlivě nejpozději po "
       "3 000 000 naučených vzorech, s jiným semínkem to může trvat i déle (asi u jednoho "
       "semínka ze sta). Pole kroků ukazuje místo kroužkem."},
      {250.0, "4-6-2", false,
       "Agent stojí 250 px od cíle a dál se nehýbe: síť ho k cíli ještě nedovede. Obvykle pomůže "
       "učit se déle, i miliony vzorů."},
  };
  for (const StallCase& c : kStalls) {
    SCOPED_TRACE(c.topology);
    Stall stall;
    stall.Distance = c.distance;
    EXPECT_EQ(StallLine(stall, c.topology, c.fieldShown), c.line);
  }
}

// A run taught by demonstration and one taught by random examples from the same seed stand side
// by side in the legend, the first named for its demonstrations.
TEST(ViewTexts, NamesTheRunTaughtByDemonstration) {
  RunSession session;
  session.SetTopology("4-5-2");
  session.RepeatRun(5);
  session.LearnDemonstrations({{{10.0, 20.0, 300.0, 400.0}, 1, 1}}, 3);
  EXPECT_EQ(CurrentRunLabel(session.Histories().Current()), "Zásah (%) · běh 1 · z ukázek");
  session.RepeatRun(5);
  bool start = false;
  session.LearnBatch(20, start);
  ASSERT_EQ(session.Histories().Earlier().size(), 1u);
  EXPECT_EQ(EarlierRunLabel(session.Histories().Earlier()[0]), "běh 1 · 4-5-2 · z ukázek");
  EXPECT_EQ(CurrentRunLabel(session.Histories().Current()), "Zásah (%) · běh 2");
}

// Runs of one seed ("Start" checked before each batch) are told apart by their number, and the
// legend's names stay short; the seed goes with the longer name.
TEST(ViewTexts, NamesEarlierRunsApart) {
  RunSession session;
  session.SetTopology("4-5-2");
  session.SetRunSeed(691993855);
  session.Build();
  for (int run = 0; run < 4; ++run) {
    bool start = true;
    session.LearnBatch(20, start);
  }
  ASSERT_EQ(session.Histories().Earlier().size(), 3u);
  // The network built holds only its start: the first batch's run takes its number.
  const char* const expected[] = {"běh 3 · 4-5-2", "běh 2 · 4-5-2", "běh 1 · 4-5-2"};
  for (std::size_t i = 0; i < 3; ++i) {
    const RunHistory& history = session.Histories().Earlier()[i];
    EXPECT_EQ(EarlierRunLabel(history), expected[i]);
    EXPECT_EQ(EarlierRunName(history), std::string(expected[i]) + ", semínko 691993855");
  }
  EXPECT_EQ(CurrentRunLabel(session.Histories().Current()), "Zásah (%) · běh 4");
  EXPECT_EQ(CurrentRunLabel(RunHistory("4-5-2", 1)), "Zásah (%)");
  ASSERT_TRUE(session.Select(1, session.Histories().Earlier()[0].Snapshots().back().Id));
  const std::string number = std::to_string(session.Histories().Earlier()[0].Number());
  EXPECT_NE(
      ShownStateLine(session).find(", v dřívějším běhu " + number + " (4-5-2, semínko 691993855)."),
      std::string::npos)
      << ShownStateLine(session);
}

// "Celkem vzorů", the history slider's value and the line above the curve speak of the network
// shown: a snapshot's count and scores while one is shown, "?" for a network loaded without its run
// until a batch, even of no examples, counts anew.
TEST(ViewTexts, CountAndScoresFollowWhatIsShown) {
  RunSession session;
  session.SetTopology("4-5-2");
  session.SetRunSeed(3);
  session.Build();
  session.SetScoring(true);
  session.SetScoreOptions(ScoreOptions{20, 100, 200, nullptr});
  // The built network learns on, so that its start stays the run's first point.
  bool start = false;
  EXPECT_EQ(LearnedCountText(session), "0");
  for (int batch = 0; batch < 3; ++batch) session.LearnBatch(500, start);
  EXPECT_EQ(LearnedCountText(session), "1500");
  // The history slider's value as a screen reader says it.
  EXPECT_EQ(HistoryPlaceText(session), "stav 4 z 4, naučených vzorů: 1 500");
  ASSERT_TRUE(session.SelectAt(1));
  EXPECT_EQ(LearnedCountText(session), "500");
  EXPECT_EQ(HistoryPlaceText(session), "stav 2 z 4, naučených vzorů: 500");
  EXPECT_EQ(ShownScoreLine(session).rfind("Naučené vzory: 500  ·", 0), 0u)
      << ShownScoreLine(session);
  // On from there: the run as it is has learned 500, and so the line says.
  ASSERT_TRUE(session.ContinueFromShown());
  EXPECT_EQ(LearnedCountText(session), "500");
  EXPECT_EQ(ShownScoreLine(session).rfind("Naučené vzory: 500  ·", 0), 0u);

  const std::string file = session.FileText();
  RunSession loaded;
  loaded.LoadText(file);
  EXPECT_EQ(LearnedCountText(loaded), "500");
  loaded.LoadText(file.substr(0, file.find("[TavoMove run]")));
  EXPECT_EQ(LearnedCountText(loaded), "?");
  bool no = false;
  loaded.LearnBatch(0, no);
  EXPECT_EQ(LearnedCountText(loaded), "0");
}

// The curve's file has tavomove-train's columns and number forms; a score not measured is an
// empty field, and the abandoned branch is left out.
TEST(CurveFile, WritesTheCurvesPoints) {
  EXPECT_EQ(CurveHeader(),
            "examples,hit_rate,median_ticks,direction_accuracy,mse,"
            "mean_miss_distance\n");
  EXPECT_EQ(CurveRow(Point(20000.0, 0.5, 38.5, 0.25, 0.1, 12.5)), "20000,0.5,38.5,0.25,0.1,12.5\n");
  EXPECT_EQ(CurveRow(Point(500.0, 0.0, std::nan(""), 1.0 / 3.0, 0.125, std::nan(""))),
            "500,0,,0.3333333333333333,0.125,\n");

  RunSession session;
  session.SetTopology("2-3-2");
  session.SetRunSeed(9);
  session.Build();
  session.SetScoring(true);
  session.SetScoreOptions(ScoreOptions{10, 50, 100, nullptr});
  bool start = false;
  for (int batch = 0; batch < 3; ++batch) session.LearnBatch(100, start);
  ASSERT_TRUE(session.SelectAt(1));
  ASSERT_TRUE(session.ContinueFromShown());
  const std::vector<CurvePoint> points = CurvePoints(session.Histories().Current());
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].Examples, 0.0);
  EXPECT_EQ(points[1].Examples, 100.0);
  EXPECT_EQ(CurveText(points), CurveHeader() + CurveRow(points[0]) + CurveRow(points[1]));
}

}  // namespace
