// The run model's batch thread: a batch learned there gives the run exactly what the same batch
// learned in place gives, and the commands given while it runs wait for its end, in order.
#include "app/run_model.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>
#include <QTest>
#include <cstdint>
#include <string>
#include <vector>

#include "app/application.h"

namespace {

// Begins the run of `topology` from seed 5, scored or not.
void Begin(RunModel& model, const char* topology, bool scoring) {
  model.Recorded().SetTopology(topology);
  model.Recorded().SetScoring(scoring);
  model.Recorded().RepeatRun(5);
}

// Learns `count` on the batch thread and waits for its end; with a quiet time of 0 even a short
// batch goes on behind the event loop.
std::int64_t LearnOnThread(RunModel& model, std::int64_t count, int quiet) {
  std::int64_t learned = -1;
  model.LearnOnThread([&] { return model.Recorded().BeginBatch(count); },
                      [&](std::int64_t done, bool) { learned = done; }, quiet);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !model.Batching(); }, 30000));
  return learned;
}

// The examples and hit rates of the current run's points, as the curve shows them.
std::vector<std::pair<double, double>> Points(const RunModel& model) {
  std::vector<std::pair<double, double>> points;
  for (const Snapshot& s : model.Session().Histories().Current().Snapshots()) {
    points.emplace_back(s.Examples, s.Score ? s.Score->HitRate : -1.0);
  }
  return points;
}

struct SameCase {
  const char* topology;
  bool scoring;
  bool start;
  int quiet;
  std::vector<std::int64_t> counts;
};

const SameCase kSame[] = {
    // Ended within the quiet time, and adopted behind the event loop.
    {"4-5-2", false, false, 10000, {500, 1500}},
    {"4-5-2", false, false, 0, {500, 1500}},
    // Scored points within the batch, a fresh start with its new run, two inputs.
    {"4-5-2", true, true, 0, {3000, 0, 7000}},
    {"2-8-2", true, false, 0, {2500}},
};

}  // namespace

TEST(RunModel, BatchOnTheThreadGivesTheRunOfOneLearnedInPlace) {
  for (const SameCase& c : kSame) {
    SCOPED_TRACE(std::string(c.topology) + " quiet " + std::to_string(c.quiet));
    RunModel inPlace;
    RunModel onThread;
    Begin(inPlace, c.topology, c.scoring);
    Begin(onThread, c.topology, c.scoring);
    inPlace.Recorded().SetStart(c.start);
    onThread.Recorded().SetStart(c.start);
    for (const std::int64_t count : c.counts) {
      const std::int64_t expected = inPlace.Recorded().LearnBatch(count);
      EXPECT_EQ(LearnOnThread(onThread, count, c.quiet), expected);
      EXPECT_EQ(onThread.Recorded().Start(), inPlace.Recorded().Start());
    }
    EXPECT_EQ(onThread.Session().FileText(), inPlace.Session().FileText());
    EXPECT_EQ(Points(onThread), Points(inPlace));
    EXPECT_EQ(onThread.Session().Histories().Earlier().size(),
              inPlace.Session().Histories().Earlier().size());
    ASSERT_TRUE(onThread.Recorded().CurrentRecipe());
    EXPECT_EQ(RecipeText(*onThread.Recorded().CurrentRecipe()),
              RecipeText(*inPlace.Recorded().CurrentRecipe()));
  }
}

TEST(RunModel, CommandsGivenDuringABatchRunAfterItInOrder) {
  RunModel model;
  Begin(model, "4-5-2", false);
  QStringList order;
  model.Command([&] { order << "před"; });
  model.LearnOnThread([&] { return model.Recorded().BeginBatch(2'000'000'000); },
                      [&](std::int64_t, bool) { order << "konec"; }, 0);
  ASSERT_TRUE(model.Batching());
  model.Command([&] { order << "první"; });
  // A command that learns a batch of its own: the next waits for that one's end as well.
  model.Command([&] {
    order << "druhý";
    model.LearnOnThread([&] { return model.Recorded().BeginBatch(1000); },
                        [&](std::int64_t learned, bool) { order << QString::number(learned); }, 0);
  });
  model.Command([&] { order << "třetí"; });
  QCoreApplication::processEvents();
  EXPECT_EQ(order, QStringList({"před"}));
  model.StopBatch();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model.Batching(); }, 30000));
  EXPECT_EQ(order, QStringList({"před", "konec", "první", "druhý", "1000", "třetí"}));
  // Stopped after what it had learned, far short of its count.
  EXPECT_GT(model.Trainer().MainNetwork.LearnedCount, 1000.0);
  EXPECT_LT(model.Trainer().MainNetwork.LearnedCount, 2'000'000'000.0);
}

TEST(RunModel, AnExceptionOnTheThreadIsShownAndEndsTheBatch) {
  QStringList messages;
  SetMessageSink([&](const QString& message) { messages << message; });
  RunModel model;
  Begin(model, "4-5-2", false);
  bool failed = false;
  // A job that is none: the thread refuses it, and the batch ends with nothing learned.
  model.LearnOnThread([] { return std::string("no job"); },
                      [&](std::int64_t, bool cut) { failed = cut; }, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model.Batching(); }, 30000));
  EXPECT_TRUE(failed);
  EXPECT_EQ(messages, QStringList({"not a batch job or its events"}));
  EXPECT_EQ(model.Trainer().MainNetwork.LearnedCount, 0.0);
  SetMessageSink({});
}
