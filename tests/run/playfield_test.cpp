/*
 * Checks the rules of the playing field and of the trainer that moves and learns on it, from
 * placing squares to whole ticks and batches. The pure rules are checked with tables of inputs and
 * expected results. Where random draws matter, a second trainer with the same seed serves as
 * reference: it makes the expected draws by hand, and equal positions then prove both the number
 * and the order of the draws. Ticks and batches work on the trainer's own positions and network,
 * which the tests set up beforehand and read back afterwards.
 */
#include "run/playfield.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "fields/field_codec.h"
#include "run/trainer.h"

namespace {

struct PlaceCase {
  double centre;
  std::int32_t size;
  std::int32_t corner;
};
// The corner is the centre less half the size, cut toward zero. Half is a whole number: for size 7
// it is 3, so 10.0 gives 7, where 3.5 would give 6. NaN gives 0, and values too large for 32 bits
// stop at the limits.
const PlaceCase kPlaces[] = {
    {3.7, 16, -4},  // 3.7 - 8 = -4.3 truncates toward zero, not down to -5
    {0.0, 16, -8},
    {0.0, 8, -4},
    {100.0, 16, 92},
    {608.9, 16, 600},
    {-0.5, 8, -4},
    {10.0, 7, 7},
    {std::nan(""), 16, 0},
    {1e300, 16, std::numeric_limits<std::int32_t>::max()},
    {-1e300, 16, std::numeric_limits<std::int32_t>::min()},
};

TEST(Playfield, PlacesSquaresByTruncation) {
  for (const auto& c : kPlaces) {
    SCOPED_TRACE(c.centre);
    EXPECT_EQ(PlaceSquare(c.centre, c.size), c.corner);
  }
}

struct ClampCase {
  double position;
  double clamped;
};
// For a field of 609 the highest clamped value is 608, yet 608.5 stays as it is, and only the
// 609.0 and larger values here are pulled back. NaN goes to 0, so a position is a usable number
// afterwards.
const ClampCase kClamps[] = {
    {606.0 + 4.9, 608.0}, {2.0 - 4.9, 0.0}, {608.5, 608.5},      {609.0, 608.0},
    {0.0, 0.0},           {-0.0001, 0.0},   {std::nan(""), 0.0}, {-INFINITY, 0.0},
    {INFINITY, 608.0},    {304.25, 304.25},
};

TEST(Playfield, ClampsToTheField) {
  for (const auto& c : kClamps) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(ClampToField(c.position, 609), c.clamped);
  }
}

// Target Left (and Top) relative to the agent's, with the 16-pixel agent and 8-pixel target.
struct HitCase {
  std::int32_t dx;
  std::int32_t dy;
  bool hit;
};
// On one axis the agent covers 100 to 116. At dx -7 the target covers 93 to 101 and overlaps; at
// -8 it ends at 100 and only touches. On the other side 15 starts at 115 and overlaps, while 16
// starts at 116 and touches. Both axes must overlap for a hit.
const HitCase kHits[] = {
    {-7, 0, true}, {-8, 0, false}, {15, 0, true},  {16, 0, false},  {0, -7, true},   {0, -8, false},
    {0, 15, true}, {0, 16, false}, {-7, 15, true}, {-8, 15, false}, {15, -8, false}, {4, 4, true},
};

TEST(Playfield, HitsOnlyWhenEdgesLieStrictlyInside) {
  const SquareRect agent{100, 200, 16, 16};
  for (const auto& c : kHits) {
    SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
    EXPECT_EQ(SquaresHit(agent, {100 + c.dx, 200 + c.dy, 8, 8}), c.hit);
  }
  // Two equal squares exactly on top of each other only share edges.
  EXPECT_FALSE(SquaresHit(agent, agent));
}

struct InputCase {
  const char* topology;
  double ax, ay, tx, ty;
  const char* text;
};
// Four inputs are the positions divided by 609, such as 100 / 609 = 0.164204. Two inputs are the
// offsets to the target around one half: 0.5 + (400 - 100) / (2 * 609) = 0.746305. A first number
// of 4 or 12 gives four inputs; 2, 3, an empty field or one that is no number gives two. In "-4-2"
// the first field is empty, as the dash separates.
const InputCase kInputs[] = {
    {"4-5-2", 100, 200, 400, 50, "0.164204-0.328407-0.656814-0.082102"},
    {"2-4-2", 100, 200, 400, 50, "0.746305-0.376847"},
    {"4-5-2", 0, 0, 0, 0, "0.000000-0.000000-0.000000-0.000000"},
    {"2-4-2", 0, 0, 0, 0, "0.500000-0.500000"},
    {" 4-5-2", 0, 0, 0, 0, "0.000000-0.000000-0.000000-0.000000"},
    {"+4", 0, 0, 0, 0, "0.000000-0.000000-0.000000-0.000000"},
    {"\"4\"-5-2", 0, 0, 0, 0, "0.000000-0.000000-0.000000-0.000000"},
    {"12-1", 0, 0, 0, 0, "0.000000-0.000000-0.000000-0.000000"},
    {"3-5-2", 0, 0, 0, 0, "0.500000-0.500000"},
    {"", 0, 0, 0, 0, "0.500000-0.500000"},
    {"abc-4", 0, 0, 0, 0, "0.500000-0.500000"},
    {"-4-2", 0, 0, 0, 0, "0.500000-0.500000"},
    {"2-4-2", 608, 608, 0, 0, "0.000821-0.000821"},
};

TEST(Playfield, ComposesInputsByTheFirstNumberOfTheTopology) {
  const MoveTrainer trainer;
  for (const auto& c : kInputs) {
    SCOPED_TRACE(c.topology);
    EXPECT_EQ(trainer.ComposeInputs(c.topology, kWindowGeometry, c.ax, c.ay, c.tx, c.ty), c.text);
  }
}

struct TargetCase {
  double ax, ay, tx, ty;
  const char* text;
};
// Each part is 1 when the target's coordinate is at least the agent's, else 0. The last row
// compares 100 with 100.5 and gives 0, so the fractions count and are not cut off before
// comparing.
const TargetCase kTargets[] = {
    {100, 200, 400, 50, "1.000000-0.000000"},    {100, 200, 50, 400, "0.000000-1.000000"},
    {100, 200, 50, 50, "0.000000-0.000000"},     {100, 200, 100, 200, "1.000000-1.000000"},
    {100.5, 200, 100, 300, "0.000000-1.000000"},
};

TEST(Playfield, ComposesTargetsWithTiesTowardOne) {
  for (const auto& c : kTargets) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ComposeTarget(c.ax, c.ay, c.tx, c.ty), c.text);
  }
}

TEST(Playfield, RandomBelowZeroDrawsNothing) {
  MoveTrainer a;
  MoveTrainer b;
  a.SetRunSeed(7);
  b.SetRunSeed(7);
  EXPECT_EQ(a.RandomBelow(0), 0);
  // Only `a` was asked for a number below 0 items, so equal results here show that the call took
  // nothing from the random stream.
  EXPECT_EQ(a.RandomBelow(1000000), b.RandomBelow(1000000));
  for (int i = 0; i < 100; ++i) EXPECT_EQ(a.RandomBelow(1), 0);
}

TEST(Playfield, RandomBelowStaysInRange) {
  MoveTrainer trainer;
  trainer.SetRunSeed(3);
  bool sawZero = false;
  bool sawTop = false;
  // With 20000 draws over 609 values each value comes up about 33 times, enough to meet both ends
  // of the range; the fixed seed makes the outcome the same in each run.
  for (int i = 0; i < 20000; ++i) {
    const std::int32_t r = trainer.RandomBelow(609);
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 609);
    sawZero |= r == 0;
    sawTop |= r == 608;
  }
  EXPECT_TRUE(sawZero && sawTop);
  for (std::int32_t n : {-5, -1, std::numeric_limits<std::int32_t>::min()}) {
    const std::int32_t r = trainer.RandomBelow(n);
    EXPECT_GE(r, 0);
    // For a negative bound the result lies from 0 up to, but not including, its absolute value, so
    // -1 can only give 0. The comparison uses 64 bits because negating the smallest 32-bit number
    // would overflow.
    EXPECT_LT(std::int64_t{r}, -std::int64_t{n});
  }
}

TEST(Playfield, NewPositionsDrawsAgentThenTarget) {
  MoveTrainer trainer;
  MoveTrainer reference;
  trainer.SetRunSeed(11);
  reference.SetRunSeed(11);
  // Different bounds for the two axes let a mix-up of width and height show. The reference draws
  // one number at a time, which fixes the order as agent X, agent Y, target X, target Y.
  trainer.NewPositions(609, 500);
  EXPECT_EQ(trainer.At.AgentX, reference.RandomBelow(609));
  EXPECT_EQ(trainer.At.AgentY, reference.RandomBelow(500));
  EXPECT_EQ(trainer.At.TargetX, reference.RandomBelow(609));
  EXPECT_EQ(trainer.At.TargetY, reference.RandomBelow(500));
  // The same seed gives the same positions, as two runs started in one second do.
  reference.SetRunSeed(11);
  reference.NewPositions(609, 500);
  EXPECT_EQ(reference.At.AgentX, trainer.At.AgentX);
  EXPECT_EQ(reference.At.TargetY, trainer.At.TargetY);
}

TEST(Playfield, TickOfANetworkWithoutLayersDriftsToTheCorner) {
  MoveTrainer trainer;
  trainer.At.AgentX = 100.0;
  trainer.At.AgentY = 2.0;
  trainer.At.TargetX = 500.0;
  trainer.At.TargetY = 500.0;
  // A missing output counts as 0, which makes a step of -5, the opposite of the 5 that an output
  // of 1 makes. Y would go from 2 to -3 and is held at 0, while the outcome still reports the full
  // step.
  const TickOutcome outcome = trainer.Tick("4-5-2", kWindowGeometry);
  EXPECT_EQ(outcome.StepX, -5.0);
  EXPECT_EQ(outcome.StepY, -5.0);
  EXPECT_FALSE(outcome.Hit);
  EXPECT_EQ(trainer.At.AgentX, 95.0);
  EXPECT_EQ(trainer.At.AgentY, 0.0);
  EXPECT_EQ(trainer.At.TargetX, 500.0);
}

// Hand-set outputs: weights 0 and bias 0 give exactly 0.5, so no step; a bias weight of -1000
// (the bias input is -1) gives exactly 1, so a step of 5.
TEST(Playfield, TickStepsByTheNetworksAnswer) {
  for (const char* topology : {"2-2", "4-2", "4-3-2"}) {
    SCOPED_TRACE(topology);
    MoveTrainer trainer;
    trainer.Build(topology);
    TAVO_LAYER& outputs = trainer.MainNetwork.Layers[trainer.MainNetwork.LayerCount - 1];
    for (std::int32_t j = 0; j < 2; ++j) {
      TAVO_NEURON& neuron = outputs.Neurons[j];
      // Zero weights cut the outputs off from the layers before, so the random weights drawn by
      // Build don't matter and the same answer holds for all three topologies.
      for (std::int32_t k = 0; k < neuron.InputCount; ++k) neuron.Weights[k] = 0.0;
      neuron.BiasWeight = j == 0 ? 0.0 : -1000.0;
    }
    // The fraction shows that a step of 0 leaves the position exactly as it was, not cut to whole
    // pixels. The target is far away because a hit would draw new positions and hide the step.
    trainer.At.AgentX = 300.5;
    trainer.At.AgentY = 40.0;
    trainer.At.TargetX = 20.0;
    trainer.At.TargetY = 500.0;
    const TickOutcome outcome = trainer.Tick(topology, kWindowGeometry);
    EXPECT_EQ(outcome.StepX, 0.0);
    EXPECT_EQ(outcome.StepY, 5.0);
    EXPECT_EQ(trainer.At.AgentX, 300.5);
    EXPECT_EQ(trainer.At.AgentY, 45.0);
  }
}

TEST(Playfield, SingleOutputStepsUpEveryTick) {
  MoveTrainer trainer;
  trainer.MainNetwork.Build("4-3-1");
  trainer.At.AgentY = 300.0;
  // There is no second output for Y, so it steps as in a network without layers, whatever weights
  // Build drew.
  EXPECT_EQ(trainer.Tick("4-3-1", kWindowGeometry).StepY, -5.0);
}

TEST(Playfield, HitPlacesBothAnewInTheSameTick) {
  MoveTrainer trainer;
  MoveTrainer reference;
  trainer.SetRunSeed(5);
  reference.SetRunSeed(5);
  // Even if the agent first steps to 95, its square from 87 to 103 still overlaps the target's
  // from 96 to 104, so the hit is certain.
  trainer.At.AgentX = trainer.At.TargetX = 100.0;
  trainer.At.AgentY = trainer.At.TargetY = 100.0;
  EXPECT_TRUE(trainer.Tick("4-5-2", kWindowGeometry).Hit);
  reference.NewPositions(609, 609);
  EXPECT_EQ(trainer.At.AgentX, reference.At.AgentX);
  EXPECT_EQ(trainer.At.AgentY, reference.At.AgentY);
  EXPECT_EQ(trainer.At.TargetX, reference.At.TargetX);
  EXPECT_EQ(trainer.At.TargetY, reference.At.TargetY);
}

TEST(Playfield, BatchStartsAfreshOnlyAtItsFirstExample) {
  MoveTrainer trainer;
  trainer.SetRunSeed(1);
  trainer.MainNetwork.Build("4-5-2");
  bool start = true;
  trainer.LearnBatch(500, "4-5-2", kWindowGeometry, start);
  EXPECT_FALSE(start);
  EXPECT_EQ(trainer.MainNetwork.LearnedCount, 500.0);
  trainer.LearnBatch(500, "4-5-2", kWindowGeometry, start);
  EXPECT_EQ(trainer.MainNetwork.LearnedCount, 1000.0);
  // Setting the flag again makes the next batch begin anew: the count ends at 3, not 1003.
  start = true;
  trainer.LearnBatch(3, "4-5-2", kWindowGeometry, start);
  EXPECT_EQ(trainer.MainNetwork.LearnedCount, 3.0);
}

TEST(Playfield, BatchOfNoExamplesLeavesEverythingAlone) {
  MoveTrainer trainer;
  trainer.MainNetwork.Build("4-5-2");
  trainer.At.AgentX = 12.0;
  // The flag has to stay set after an empty batch; otherwise the fresh start it asks for would be
  // lost before any example was learned.
  for (std::int32_t count : {0, -1, std::numeric_limits<std::int32_t>::min()}) {
    bool start = true;
    trainer.LearnBatch(count, "4-5-2", kWindowGeometry, start);
    EXPECT_TRUE(start);
    EXPECT_EQ(trainer.MainNetwork.LearnedCount, 0.0);
    EXPECT_EQ(trainer.At.AgentX, 12.0);
  }
}

TEST(Playfield, BatchDrawsFreshPositionsForEachExample) {
  MoveTrainer trainer;
  MoveTrainer reference;
  trainer.SetRunSeed(9);
  reference.SetRunSeed(9);
  bool start = true;
  // Without layers nothing is learned, but the positions are drawn and "Start" is cleared.
  trainer.LearnBatch(2, "4-5-2", kWindowGeometry, start);
  EXPECT_FALSE(start);
  EXPECT_EQ(trainer.MainNetwork.LearnedCount, 0.0);
  // Two calls for two examples: each example takes one set of draws, and the positions left at the
  // end are those of the last one.
  reference.NewExamplePositions(609, 609);
  reference.NewExamplePositions(609, 609);
  EXPECT_EQ(trainer.At.AgentX, reference.At.AgentX);
  EXPECT_EQ(trainer.At.TargetY, reference.At.TargetY);
}

TEST(Playfield, LearnedNetworkSteersTowardTheTarget) {
  MoveTrainer trainer;
  trainer.SetRunSeed(2);
  trainer.Build("4-5-2");
  bool start = true;
  trainer.LearnBatch(20000, "4-5-2", kWindowGeometry, start);
  // Far right and below: both steps point toward the target.
  trainer.At.AgentX = 100.0;
  trainer.At.AgentY = 100.0;
  trainer.At.TargetX = 500.0;
  trainer.At.TargetY = 500.0;
  const TickOutcome outcome = trainer.Tick("4-5-2", kWindowGeometry);
  // Only the signs are checked, as the size of a step depends on how far the learning has come.
  EXPECT_GT(outcome.StepX, 0.0);
  EXPECT_GT(outcome.StepY, 0.0);
}

struct ExtCase {
  const char* name;
  const char* changed;
};
// Only the last dot after the last slash, backslash or colon begins an extension. So "dir.v2/sit"
// keeps its folder's dot and gains ".ini", "a.b.c" loses just ".c", and the bare dot of "sit." is
// replaced rather than doubled.
const ExtCase kExts[] = {
    {"sit", "sit.ini"},
    {"sit.txt", "sit.ini"},
    {"a.b.c", "a.b.ini"},
    {"/home/u/sit.ini", "/home/u/sit.ini"},
    {"dir.v2/sit", "dir.v2/sit.ini"},
    {"dir.v2\\sit", "dir.v2\\sit.ini"},
    {"c:sit", "c:sit.ini"},
    {"sit.", "sit.ini"},
    {"/a/.b/c", "/a/.b/c.ini"},
    {"", ".ini"},
};

TEST(FileNames, ChangesTheExtensionAfterTheLastFolder) {
  for (const auto& c : kExts) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChangeFileExt(c.name, ".ini"), c.changed);
  }
}

}  // namespace
