#include "run/stall_detector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kTraceTicks = 200;

// A trace of play: the positions after each tick (tick 0: those placed at the start), with the
// target at (300, 300) unless a row says otherwise. The tick of the report and the stall are
// worked out by hand; reportedAt 0 means no stall in kTraceTicks ticks.
struct TraceCase {
  const char* what;
  Positions (*at)(int tick);
  int reportedAt;
  Stall stall;
  int placedAgainAt = 0;  // the tick whose positions come as placed anew instead of after a tick
};

Positions Agent(double x, double y) { return {x, y, 300.0, 300.0}; }

const TraceCase kTraces[] = {
    {"standing still 15 px short", [](int) { return Agent(285, 300); }, 40, {285, 300, 15}},
    {"jittering between two places 1.5 px apart",
     [](int t) { return Agent(t % 2 != 0 ? 283.5 : 282, 300); },
     40,
     {282, 300, 18}},
    {"jittering among three places on both axes",
     [](int t) {
       return Positions{282.0 + t % 3, 296.0 + t % 2, 299, 308};
     },
     40,
     {283, 296, 20}},
    {"jittering between two places 3 px apart",
     [](int t) { return Agent(t % 2 != 0 ? 285 : 282, 300); },
     0,
     {}},
    {"creeping toward the target at 2.5 px a second",
     [](int t) { return Agent(250 + t * 0.125, 300); },
     0,
     {}},
    {"creeping at 0.625 px a second, 1.25 px in two",
     [](int t) { return Agent(250 + t / 32.0, 300); },
     40,
     {251.25, 300, 48.75}},
    {"pressed against the left edge",
     [](int) {
       return Positions{0, 200, 300, 200};
     },
     40,
     {0, 200, 300}},
    {"stopping after a run, at tick 16",
     [](int t) { return Agent(std::min(200 + 5 * t, 280), 300); },
     56,
     {280, 300, 20}},
    {"on the target", [](int) { return Agent(295, 300); }, 0, {}},
    {"11 px off: the squares touch, as in a hit", [](int) { return Agent(289, 300); }, 0, {}},
    {"12 px off: the squares no longer touch",
     [](int) { return Agent(288, 300); },
     40,
     {288, 300, 12}},
    {"target moved by a click at tick 30",
     [](int t) {
       return Positions{285, 300, t < 30 ? 300.0 : 400.0, 300};
     },
     70,
     {285, 300, 115}},
    {"placed anew where they were at tick 30 (a network replaced)",
     [](int) { return Agent(285, 300); },
     70,
     {285, 300, 15},
     30},
    {"reaching the target at tick 19, placed anew and on the way",
     [](int t) {
       return t < 19 ? Agent(270 + t, 300) : Positions{100 + 2.5 * (t - 19), 100, 600, 100};
     },
     0,
     {}},
    {"agent's position not a number every other tick",
     [](int t) { return Agent(t % 2 != 0 ? std::nan("") : 285, 300); },
     0,
     {}},
    {"target's position not a number",
     [](int) {
       return Positions{285, 300, std::nan(""), 300};
     },
     0,
     {}},
};

TEST(StallDetector, ReportsAgentsThatStopShortOfTheTarget) {
  for (const auto& c : kTraces) {
    SCOPED_TRACE(c.what);
    StallDetector detector;
    detector.PositionsPlaced(c.at(0));
    int reportedAt = 0;
    Stall stall;
    for (int t = 1; t <= kTraceTicks && reportedAt == 0; ++t) {
      if (t == c.placedAgainAt) {
        detector.PositionsPlaced(c.at(t));
      } else if (detector.AfterTick(c.at(t))) {
        reportedAt = t;
        ASSERT_TRUE(detector.Current().has_value());
        stall = *detector.Current();
      } else {
        EXPECT_FALSE(detector.Current().has_value()) << "tick " << t;
      }
    }
    EXPECT_EQ(reportedAt, c.reportedAt);
    EXPECT_EQ(stall.X, c.stall.X);
    EXPECT_EQ(stall.Y, c.stall.Y);
    EXPECT_EQ(stall.Distance, c.stall.Distance);
  }
}

TEST(StallDetector, AStallLastsUntilTheAgentMovesOrPositionsChange) {
  StallDetector detector;
  detector.PositionsPlaced(Agent(285, 300));
  const auto jitterFor = [&detector](int ticks, double x) {
    int reports = 0;
    for (int t = 1; t <= ticks; ++t) reports += detector.AfterTick(Agent(x + t % 2, 300));
    return reports;
  };
  EXPECT_EQ(jitterFor(40, 285), 1);
  ASSERT_TRUE(detector.Current().has_value());
  EXPECT_EQ(detector.Current()->X, 285);
  // Reported once, and kept as it was first reported while the agent jitters on.
  EXPECT_EQ(jitterFor(99, 285), 0);
  ASSERT_TRUE(detector.Current().has_value());
  EXPECT_EQ(detector.Current()->X, 285);
  EXPECT_EQ(detector.Current()->Distance, 15);

  // Moving 5 px back ends it; standing there starts the count again.
  EXPECT_FALSE(detector.AfterTick(Agent(280, 300)));
  EXPECT_FALSE(detector.Current().has_value());
  EXPECT_EQ(jitterFor(39, 280), 0);
  EXPECT_EQ(jitterFor(1, 280), 1);
  EXPECT_EQ(detector.Current()->Distance, 19);  // at 281 on the 40th tick

  // Positions placed anew where they were end it too, and so does a target moved unannounced.
  detector.PositionsPlaced(Agent(280, 300));
  EXPECT_FALSE(detector.Current().has_value());
  EXPECT_EQ(jitterFor(40, 280), 1);
  EXPECT_FALSE(detector.AfterTick({280, 300, 300, 301}));
  EXPECT_FALSE(detector.Current().has_value());
}

}  // namespace
