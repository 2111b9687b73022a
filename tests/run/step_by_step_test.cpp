#include "run/step_by_step.h"

#include <gtest/gtest.h>

#include "run/recipe.h"
#include "run/view_texts.h"

namespace {

// The value a number of the panel names, read from a trace made apart from the panel.
double Traced(const LearningTrace& trace, const StepValue& v) {
  using Kind = StepValue::Kind;
  if (v.What == Kind::Input) return trace.Inputs.at(static_cast<std::size_t>(v.Neuron));
  if (v.What == Kind::Target) return trace.Targets.at(static_cast<std::size_t>(v.Neuron));
  if (v.What == Kind::Rate) return trace.Rule.Rate;
  if (v.What == Kind::Momentum) return trace.Rule.Momentum;
  const TracedNeuron& n =
      trace.Layers.at(static_cast<std::size_t>(v.Layer)).at(static_cast<std::size_t>(v.Neuron));
  const TracedWeight& w = v.Input < 0 ? n.Bias : n.Weights.at(static_cast<std::size_t>(v.Input));
  switch (v.What) {
    case Kind::Net:
      return n.Net;
    case Kind::Output:
      return n.Output;
    case Kind::Error:
      return n.Error;
    case Kind::Delta:
      return n.Delta;
    case Kind::BiasInput:
      return w.Input;
    case Kind::Weight:
      return w.Before;
    case Kind::ChangeBefore:
      return w.ChangeBefore;
    case Kind::Change:
      return w.Change;
    case Kind::NewWeight:
      return w.After;
    default:
      return 0.0;
  }
}

// A 2-2 network with every weight 0,5 and every bias weight 0, and agent and target on one
// spot, so that both inputs are 0,5: each output's sum is 0,5, its output the sigmoid of 0,5.
// The figures below were worked out apart, to ten significant digits.
TEST(StepByStep, ShowsAWorkedStepInCzech) {
  RecordedRun run;
  run.SetTopology("2-2");
  run.Build();
  std::string error;
  for (std::int32_t j = 0; j < 2; ++j) {
    ASSERT_TRUE(run.EditWeight({1, j, 0}, 0.5, &error)) << error;
    ASSERT_TRUE(run.EditWeight({1, j, 1}, 0.5, &error)) << error;
    ASSERT_TRUE(run.EditWeight({1, j, -1}, 0.0, &error)) << error;
  }
  run.Session().Trainer().At = {300.0, 300.0, 300.0, 300.0};
  StepByStep steps(run.Session(), StepSource::Playfield);
  const auto& all = steps.Steps();
  // Inputs, sums, errors, deltas, changes, new weights.
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(steps.Progress(), "Krok 1 z 6");
  const auto line = [&](std::size_t step, std::size_t index) {
    return StepLineText(all[step].Lines.at(index));
  };
  EXPECT_EQ(line(0, 0),
            "Z hrací plochy: agent na (300; 300), cíl na (300; 300) bodů hrací plochy.");
  EXPECT_EQ(line(0, 1), "Vstup X-Xp = 0,5");
  EXPECT_EQ(line(0, 3), "Cíl výstupu dX = 1");
  EXPECT_EQ(line(1, 0), "Neuron 1-0 (dX): součet = 0,5 × 0,5 + 0,5 × 0,5 + 0 × (-1) = 0,5");
  EXPECT_EQ(line(1, 1), "    výstup = 1 / (1 + e^(−0,5)) = 0,6224593312");
  EXPECT_EQ(line(2, 1), "Neuron 1-1 (dY): chyba = cíl − výstup = 1 − 0,6224593312 = 0,3775406688");
  EXPECT_EQ(line(3, 0),
            "Neuron 1-0 (dX): delta = výstup × (1 − výstup) × chyba = 0,6224593312 × (1 − "
            "0,6224593312) × 0,3775406688 = 0,08872345867");
  EXPECT_EQ(line(4, 0),
            "Váha spojení z neuron 0-0 (X-Xp) do neuron 1-0 (dX): změna = 0,1 × 0,08872345867 × "
            "0,5 + 0,5 × 0 = 0,004436172934");
  EXPECT_EQ(line(4, 2),
            "Práh (bias) neuronu 1-0 (dX): změna = 0,1 × 0,08872345867 × (-1) + 0,5 × 0 = "
            "-0,008872345867");
  EXPECT_EQ(line(5, 0),
            "Váha spojení z neuron 0-0 (X-Xp) do neuron 1-0 (dX): nová = 0,5 + 0,004436172934 = "
            "0,5044361729");
  // What each step marks in the diagram.
  EXPECT_EQ(all[0].Marked, (std::vector<DiagramPlace>{{0, 0, -1}, {0, 1, -1}}));
  EXPECT_EQ(all[4].Marked.size(), 6u);
  EXPECT_EQ(all[4].Marked[2], (DiagramPlace{1, 0, -1}));

  // A click on a number: one sentence with the number and where it comes from.
  const StepPiece& delta = all[3].Lines[0].back();
  ASSERT_TRUE(delta.Value.has_value());
  EXPECT_EQ(steps.Explain(*delta.Value),
            "Delta neuronu 1-0 (dX) = 0,08872345867 je výstup × (1 − výstup) × chyba: kterým "
            "směrem a jak silně se mají změnit jeho váhy.");
  EXPECT_EQ(steps.Explain({StepValue::Kind::Delta, 4, 0, -1}), "");
  EXPECT_EQ(steps.ExplainNumber(0),
            "Vstup X-Xp = 0,5 je polovina rozdílu poloh cíle a agenta dělená velikostí hrací "
            "plochy, k níž se přičte 0,5, zaokrouhlená na šest desetinných míst, jak ji síť "
            "dostává.");
  EXPECT_EQ(steps.ExplainNumber(6), "");

  // Stepping through stops at the last step.
  int presses = 0;
  while (steps.Advance()) ++presses;
  EXPECT_EQ(presses, 5);
  EXPECT_EQ(steps.Index(), 5);
  // "Další krok" after the last takes the example anew; a change of the network does too.
  EXPECT_FALSE(steps.Follow(run.Session()));
  steps.Next(run.Session());
  EXPECT_EQ(steps.Index(), 0);
  steps.Advance();
  ASSERT_TRUE(run.EditWeight({1, 0, 0}, 0.25, &error)) << error;
  EXPECT_TRUE(steps.Follow(run.Session()));
  EXPECT_EQ(steps.Index(), 0);
  EXPECT_EQ(StepLineText(steps.Steps()[1].Lines[0]),
            "Neuron 1-0 (dX): součet = 0,25 × 0,5 + 0,5 × 0,5 + 0 × (-1) = 0,375");
}

// Every number of every step is the engine's own: the step the run then takes when it learns
// that example ("Naučit tento vzor"), for networks of one, two and three layers of weights and
// both encodings. Taking the next example draws nothing, so the run stays as it would have been,
// and the example is the one a batch of one learns.
TEST(StepByStep, NumbersAreTheRunsOwnStep) {
  for (const char* topology : {"2-2", "4-5-2", "2-3-4-2", "4-20-2"}) {
    SCOPED_TRACE(topology);
    RecordedRun run;
    RecordedRun twin;
    for (RecordedRun* r : {&run, &twin}) {
      r->SetTopology(topology);
      r->RepeatRun(12);
      r->LearnBatch(700);
    }
    const StepByStep steps(run.Session(), StepSource::Next);
    StepByStep follows = steps;
    EXPECT_FALSE(follows.Follow(run.Session()));
    const std::uint64_t draws = run.Session().Trainer().ExampleStream().Draws();
    const LearningTrace learned = run.LearnExampleAt(steps.At());
    EXPECT_EQ(run.Session().Trainer().ExampleStream().Draws(), draws);
    // Taken anew after the step, the example is the same: nothing was drawn.
    EXPECT_TRUE(follows.Follow(run.Session()));
    EXPECT_EQ(follows.At().AgentX, steps.At().AgentX);
    EXPECT_EQ(follows.At().TargetY, steps.At().TargetY);

    std::size_t numbers = 0;
    for (const StepView& step : steps.Steps()) {
      for (const auto& line : step.Lines) {
        for (const StepPiece& piece : line) {
          if (!piece.Value) continue;
          ++numbers;
          ASSERT_EQ(piece.Text, ShownReal(Traced(learned, *piece.Value))) << StepLineText(line);
          ASSERT_NE(steps.Explain(*piece.Value), "");
        }
      }
    }
    EXPECT_GT(numbers, 0u);
    twin.LearnBatch(1);
    EXPECT_EQ(NetworkValues(run.Session().Trainer().MainNetwork),
              NetworkValues(twin.Session().Trainer().MainNetwork));
    // The link replays the example learned.
    RecordedRun replay;
    ASSERT_FALSE(replay.Replay(*run.CurrentRecipe()));
    EXPECT_EQ(replay.Session().FileText(), run.Session().FileText());
  }
}

// The playfield's example is where the agent stood when it was taken. A large layer's
// weights are listed up to a bound, and the rest counted.
TEST(StepByStep, KeepsThePlayfieldsExampleAndBoundsLargeLayers) {
  RecordedRun run;
  run.SetTopology("4-100-2");
  run.RepeatRun(3);
  StepByStep steps(run.Session(), StepSource::Playfield);
  const Positions at = run.Session().Trainer().At;
  EXPECT_EQ(steps.At(), at);
  // Play goes on, and the example stays where it was taken until it is taken anew.
  run.Session().Tick();
  ASSERT_NE(run.Session().Trainer().At, at);
  EXPECT_FALSE(steps.Follow(run.Session()));
  EXPECT_EQ(steps.At(), at);
  const StepView& changes = steps.Steps()[static_cast<std::size_t>(steps.Steps().size() - 2)];
  EXPECT_EQ(changes.Title, "Vrstva 1 (100): změny vah");
  ASSERT_EQ(changes.Lines.size(), static_cast<std::size_t>(kStepWeightLines) + 1);
  EXPECT_EQ(StepLineText(changes.Lines.back()), "… a 440 dalších vah");
  // The sums of the first 64 neurons, each in two lines, and the rest counted.
  ASSERT_EQ(steps.Steps()[1].Lines.size(), 2u * kStepNeurons + 1);
  EXPECT_EQ(StepLineText(steps.Steps()[1].Lines.back()), "… a 36 dalších neuronů");
  EXPECT_EQ(steps.Steps()[1].Marked.size(), static_cast<std::size_t>(kStepNeurons));
  EXPECT_NE(StepLineText(steps.Steps()[2].Lines[0]).find(" + … a 92 dalších součinů + "),
            std::string::npos);
  // No example, or no network: one step that says so, and nothing to learn.
  EXPECT_EQ(StepByStep().Steps().size(), 1u);
  EXPECT_FALSE(StepByStep().Learnable());
  EXPECT_TRUE(steps.Learnable());
  const RecordedRun none;
  const StepByStep empty(none.Session(), StepSource::Next);
  ASSERT_EQ(empty.Steps().size(), 1u);
  EXPECT_EQ(StepLineText(empty.Steps()[0].Lines.back()), kEmptyNetworkText);
  EXPECT_FALSE(empty.Learnable());
}

}  // namespace
