#include "run/curve_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "run/history.h"
#include "run/trainer.h"
#include "run/view_model.h"

namespace {

SteeringScore Score(double hitRate, double direction, double mse) {
  SteeringScore score;
  score.HitRate = hitRate;
  score.DirectionAccuracy = direction;
  score.Mse = mse;
  return score;
}

const CurveSeries& Of(const CurveView& view, CurveLine line) {
  for (const CurveSeries& s : view.Series) {
    if (s.Line == line) return s;
  }
  static const CurveSeries kNone;
  ADD_FAILURE() << "no series " << static_cast<int>(line);
  return kNone;
}

// An earlier run of seed 424242 scored once at 1 000 examples; the current run scored at 2 000,
// 4 000 (after the rate changed) and 6 000, then taken up again from 4 000, which leaves 6 000
// abandoned; the snapshot at 4 000 shown.
class CurveOfRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    MoveTrainer trainer;
    trainer.Build("2-2");
    RunState state = trainer.Capture();
    const auto record = [&](double examples, double rate, std::optional<SteeringScore> score) {
      state.LearnedCount = examples;
      state.Rule.Rate = rate;
      return histories_.Record(state, examples == 0.0 ? SnapshotKind::Start : SnapshotKind::Batch,
                               score);
    };
    histories_.StartRun("2-2", 424242);
    record(0.0, 0.5, std::nullopt);
    earlierId_ = record(1000.0, 0.5, Score(0.25, 0.5, 0.2));
    histories_.StartRun("2-2", 7);
    record(0.0, 0.5, std::nullopt);
    record(2000.0, 0.5, Score(0.5, 0.625, 0.1));
    at4000_ = record(4000.0, 0.25, Score(0.75, 0.875, 0.3));
    record(6000.0, 0.25, Score(0.6, 0.7, 0.5));
    ASSERT_TRUE(histories_.Current().ContinueFrom(at4000_));
  }

  RunHistories histories_;
  std::uint64_t earlierId_ = 0;
  std::uint64_t at4000_ = 0;
};

TEST_F(CurveOfRuns, SeriesAxesAndTheShownState) {
  const CurveView view = MakeCurveView(histories_, ShownSnapshot{0, at4000_});
  std::vector<CurveLine> order;
  for (const CurveSeries& s : view.Series) order.push_back(s.Line);
  EXPECT_EQ(order,
            (std::vector<CurveLine>{CurveLine::Earlier, CurveLine::Abandoned, CurveLine::Hits,
                                    CurveLine::Directions, CurveLine::Errors,
                                    CurveLine::RuleChanges, CurveLine::Shown}));
  const CurveSeries& earlier = Of(view, CurveLine::Earlier);
  EXPECT_EQ(earlier.X, std::vector<double>{1000.0});
  EXPECT_EQ(earlier.Y, std::vector<double>{25.0});
  EXPECT_EQ(earlier.Run, 1u);
  EXPECT_EQ(earlier.Number, 1u);
  EXPECT_FALSE(earlier.Hidden);
  EXPECT_EQ(Of(view, CurveLine::Abandoned).X, std::vector<double>{6000.0});
  EXPECT_EQ(Of(view, CurveLine::Abandoned).Y, std::vector<double>{60.0});
  EXPECT_EQ(Of(view, CurveLine::Hits).X, (std::vector<double>{2000.0, 4000.0}));
  EXPECT_EQ(Of(view, CurveLine::Hits).Y, (std::vector<double>{50.0, 75.0}));
  EXPECT_EQ(Of(view, CurveLine::Directions).Y, (std::vector<double>{62.5, 87.5}));
  EXPECT_EQ(Of(view, CurveLine::Errors).Y, (std::vector<double>{0.1, 0.3}));
  EXPECT_TRUE(Of(view, CurveLine::Errors).ErrorAxis);
  // The rate changed after 2 000 examples: marked there, on the axis.
  EXPECT_EQ(Of(view, CurveLine::RuleChanges).X, std::vector<double>{2000.0});
  EXPECT_EQ(Of(view, CurveLine::RuleChanges).Y, std::vector<double>{0.0});
  EXPECT_EQ(Of(view, CurveLine::Shown).X, std::vector<double>{4000.0});
  EXPECT_EQ(Of(view, CurveLine::Shown).Y, std::vector<double>{75.0});
  ASSERT_EQ(view.Points.size(), 2u);
  EXPECT_EQ(view.Points[1].Examples, 4000.0);

  // 6 000 examples (the abandoned point too) need room up to 8 000; the error axis fits the
  // errors drawn, 0.3 with a tenth more, not the abandoned 0.5.
  EXPECT_EQ(view.ExamplesTop, 8000.0);
  EXPECT_EQ(view.ExamplesTicks, (std::vector<double>{0, 1600, 3200, 4800, 6400, 8000}));
  EXPECT_EQ(view.ExamplesLabels.back(), "8 000");
  EXPECT_EQ(view.ErrorTop, 0.5);
  EXPECT_EQ(view.ErrorTicks, (std::vector<double>{0.0, 0.1, 0.2, 0.3, 0.4, 0.5}));
  EXPECT_EQ(view.PercentTicks, (std::vector<double>{0, 20, 40, 60, 80, 100}));
}

TEST_F(CurveOfRuns, AHiddenEarlierRunKeepsItsEntryButNotItsMarks) {
  const std::uint32_t number = histories_.Earlier()[0].Number();
  const CurveView view = MakeCurveView(histories_, ShownSnapshot{1, earlierId_}, {number});
  EXPECT_TRUE(Of(view, CurveLine::Earlier).Hidden);
  EXPECT_EQ(Of(view, CurveLine::Earlier).X, std::vector<double>{1000.0});
  EXPECT_TRUE(Of(view, CurveLine::Shown).X.empty());
  EXPECT_NE(view.EarlierTip.find("424242"), std::string::npos);

  // A pointer over the hidden run's point takes the current run's nearest one instead.
  const CurvePlot plot{0.0, 0.0, 500.0, 108.0};
  const std::optional<CurvePick> pick = PickCurvePoint(histories_, view, plot, 62.5, 79.0);
  ASSERT_TRUE(pick);
  EXPECT_EQ(pick->Run, 0u);
  EXPECT_EQ(pick->Examples, 2000.0);
}

TEST_F(CurveOfRuns, ThePointerTakesTheNearestPointAlongTheExamples) {
  const CurveView view = MakeCurveView(histories_, std::nullopt);
  // 8 000 examples across 500 pixels, -4 % to 104 % down 108 pixels: 4 000 examples at 75 %
  // is at (250, 29).
  const CurvePlot plot{0.0, 0.0, 500.0, 108.0};
  std::optional<CurvePick> pick = PickCurvePoint(histories_, view, plot, 252.0, 60.0);
  ASSERT_TRUE(pick);
  EXPECT_EQ(pick->Run, 0u);
  EXPECT_EQ(pick->Id, at4000_);
  EXPECT_TRUE(pick->Clickable);
  EXPECT_EQ(pick->PercentMarks, (std::vector<double>{75.0, 87.5}));
  EXPECT_EQ(pick->ErrorMark, 0.3);
  EXPECT_NE(pick->Card.find("4 000"), std::string::npos);

  // The earlier run's card names it with its seed.
  pick = PickCurvePoint(histories_, view, plot, 60.0, 79.0);
  ASSERT_TRUE(pick);
  EXPECT_EQ(pick->Run, 1u);
  EXPECT_EQ(pick->Id, earlierId_);
  EXPECT_NE(pick->Card.find("424242"), std::string::npos);
  EXPECT_FALSE(pick->ErrorMark);

  // Halfway between 4 000 and the abandoned 6 000 (at 375) a pointer still names the nearer,
  // but a click there is too far from it to take it.
  pick = PickCurvePoint(histories_, view, plot, 313.0, 50.0);
  ASSERT_TRUE(pick);
  EXPECT_EQ(pick->Examples, 6000.0);
  EXPECT_FALSE(pick->Clickable);

  EXPECT_FALSE(PickCurvePoint(histories_, view, plot, -1.0, 50.0));
  EXPECT_FALSE(PickCurvePoint(histories_, view, plot, 250.0, 109.0));
  EXPECT_EQ(CurveCardOf(histories_, 2, earlierId_), "");
}

TEST(Curve, AnEmptyHistoryHasRoundAxesAndNoPoints) {
  RunHistories histories;
  const CurveView view = MakeCurveView(histories, std::nullopt);
  EXPECT_EQ(view.ExamplesTop, 100.0);
  EXPECT_EQ(view.ErrorTop, 0.05);
  EXPECT_TRUE(view.EarlierTip.empty());
  EXPECT_FALSE(PickCurvePoint(histories, view, {0.0, 0.0, 500.0, 108.0}, 10.0, 10.0));
}

// Two pixels of arrow per pixel of step from the middle of the grid point's pixel, a head of at
// most 4 pixels and 0.6 of the arrow, a dot for a step too short to show its way.
TEST(FieldArrows, ShapesOfHandSetSteps) {
  const std::vector<ArrowShape> shapes = ArrowShapes(
      {{10.0, 20.0, 3.0, 4.0}, {0.0, 0.0, 0.75, 0.0}, {5.0, 6.0, 0.2, 0.3}, {7.0, 8.0, NAN, 0.0}});
  ASSERT_EQ(shapes.size(), 4u);
  const struct {
    double values[9];
  } expected[] = {
      {{10.5, 20.5, 16.5, 28.5, 12.34, 26.62, 15.86, 23.98, 0.0}},
      {{0.5, 0.5, 2.0, 0.5, 1.1, 0.995, 1.1, 0.005, 0.0}},
      {{5.5, 6.5, 5.5, 6.5, 0.0, 0.0, 0.0, 0.0, 1.2}},
      {{7.5, 8.5, 7.5, 8.5, 0.0, 0.0, 0.0, 0.0, 1.2}},
  };
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    SCOPED_TRACE(i);
    const ArrowShape& a = shapes[i];
    const double got[] = {a.FromX, a.FromY,  a.ToX,    a.ToY,      a.LeftX,
                          a.LeftY, a.RightX, a.RightY, a.DotRadius};
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(got[k], expected[i].values[k], 1e-12) << k;
  }
  const StallRing ring = StallRingAt(100.0, 200.0);
  EXPECT_EQ(ring.X, 100.5);
  EXPECT_EQ(ring.Y, 200.5);
  EXPECT_EQ(ring.Radius, 17.0);
}

}  // namespace
