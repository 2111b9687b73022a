// Checks shared by the tests of the batch handed over and of the recipe: two sessions that ran
// the same commands hold the same run, bit for bit.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "run/session.h"

inline bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

inline bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  // memcmp must not be handed the null data of an empty vector, even for no bytes.
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

inline bool SameScore(const std::optional<SteeringScore>& a,
                      const std::optional<SteeringScore>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  return SameBits(a->HitRate, b->HitRate) && SameBits(a->MedianTicks, b->MedianTicks) &&
         SameBits(a->MeanMissDistance, b->MeanMissDistance) &&
         SameBits(a->DirectionAccuracy, b->DirectionAccuracy) && SameBits(a->Mse, b->Mse) &&
         a->Episodes == b->Episodes && a->Hits == b->Hits && a->Examples == b->Examples;
}

// Everything a run state holds; the positions and the play's draws only when asked, since the
// page's play moves them on its own.
inline void ExpectSameState(const RunState& a, const RunState& b, bool positions, bool playDraws) {
  EXPECT_TRUE(SameBits(a.Values, b.Values));
  EXPECT_TRUE(SameBits(a.LearnedCount, b.LearnedCount));
  EXPECT_EQ(a.ExampleDraws, b.ExampleDraws);
  EXPECT_EQ(a.WeightState, b.WeightState);
  EXPECT_EQ(a.Rule, b.Rule);
  if (playDraws) {
    EXPECT_EQ(a.PlayDraws, b.PlayDraws);
  }
  if (positions) {
    EXPECT_TRUE(SameBits(a.At.AgentX, b.At.AgentX) && SameBits(a.At.AgentY, b.At.AgentY) &&
                SameBits(a.At.TargetX, b.At.TargetX) && SameBits(a.At.TargetY, b.At.TargetY));
  }
}

// With `play` before a batch, its snapshots keep the play's draws as they stood.
inline void ExpectSameHistory(const RunHistory& a, const RunHistory& b, bool play) {
  EXPECT_EQ(a.Topology(), b.Topology());
  EXPECT_EQ(a.Seed(), b.Seed());
  EXPECT_EQ(a.Bytes(), b.Bytes());
  EXPECT_EQ(a.Best(), b.Best());
  ASSERT_EQ(a.Snapshots().size(), b.Snapshots().size());
  for (std::size_t i = 0; i < a.Snapshots().size(); ++i) {
    SCOPED_TRACE(i);
    const Snapshot& x = a.Snapshots()[i];
    const Snapshot& y = b.Snapshots()[i];
    EXPECT_EQ(x.Id, y.Id);
    EXPECT_EQ(x.Kind, y.Kind);
    EXPECT_TRUE(SameBits(x.Examples, y.Examples));
    EXPECT_EQ(x.Rule, y.Rule);
    EXPECT_TRUE(SameScore(x.Score, y.Score));
    EXPECT_EQ(x.Abandoned, y.Abandoned);
    ASSERT_EQ(x.State != nullptr, y.State != nullptr);
    // A snapshot is the run as the batch left it, positions and all; but a run's first one, the
    // network before it learned, and a hand edit stand where the agent stood, and after a batch
    // handed over that is where the page's play left it.
    if (x.State) {
      const bool placed = x.Kind != SnapshotKind::Start && x.Kind != SnapshotKind::Edit;
      ExpectSameState(*x.State, *y.State, placed, !play);
    }
  }
}

// The run, its histories and its file as LearnBatch leaves them, but for where the agent is:
// after a batch handed over it plays on from where it was. With `play` between, the play's draws
// differ too, and so does the file, which keeps them.
inline void ExpectSameRun(const RunSession& a, const RunSession& b, bool play) {
  ExpectSameState(a.Trainer().Capture(), b.Trainer().Capture(), false, !play);
  {
    SCOPED_TRACE("current run");
    ExpectSameHistory(a.Histories().Current(), b.Histories().Current(), play);
  }
  ASSERT_EQ(a.Histories().Earlier().size(), b.Histories().Earlier().size());
  for (std::size_t i = 0; i < a.Histories().Earlier().size(); ++i) {
    SCOPED_TRACE("earlier run " + std::to_string(i));
    ExpectSameHistory(a.Histories().Earlier()[i], b.Histories().Earlier()[i], play);
  }
  if (!play) {
    EXPECT_EQ(a.FileText(), b.FileText());
  }
}
