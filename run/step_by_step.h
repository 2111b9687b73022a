// One example learned step by step ("Krok za krokem"): the example the run would learn next or
// the one of the positions on the playfield, learned by the engine's own step on a copy of the
// network shown, and that step's values told in order, each step with its Czech lines and the
// neurons and connections of the diagram it is about. The window and the page show the steps
// and mark what they name; neither computes a number of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/learning_trace.h"
#include "run/catalogue.h"
#include "run/playfield.h"
#include "run/session.h"
#include "run/view_model.h"

// Where the example comes from.
enum class StepSource {
  Next,       // the example the next batch would learn first
  Playfield,  // agent and target where they stand ("Z hrací plochy")
};

// A value of the traced step that a number of the panel shows. Layer and Neuron name a neuron
// (layer 0 the inputs); Input a weight of it (-1 its bias weight).
struct StepValue {
  enum class Kind {
    Input,         // input Neuron as the network gets it
    Target,        // the target of output Neuron
    Net,           // a neuron's weighted sum
    Output,        // a neuron's output
    Error,         // a neuron's error
    Delta,         // a neuron's delta
    Weight,        // a weight before the step
    ChangeBefore,  // a weight's change of the step before
    Change,        // a weight's change in this step
    NewWeight,     // a weight after the step
    Rate,          // the learning rate
    Momentum,      // the momentum
    BiasInput,     // the bias weight's input, -1
  };
  Kind What = Kind::Input;
  std::int32_t Layer = 0;
  std::int32_t Neuron = 0;
  std::int32_t Input = -1;
  bool operator==(const StepValue&) const = default;
};

// A piece of a line: a text, or a number with the value it shows.
struct StepPiece {
  std::string Text;
  std::optional<StepValue> Value;
};

// One step as shown: its heading, its lines, and the neurons (Input -1) and connections that the
// diagram marks.
struct StepView {
  std::string Title;
  std::vector<std::vector<StepPiece>> Lines;
  std::vector<DiagramPlace> Marked;
};

// The whole text of a line, its pieces joined.
std::string StepLineText(const std::vector<StepPiece>& line);

// Neurons of a layer, terms of a sum and weights of a layer that a step lists before it says how
// many more there are, so that a large network's steps stay readable.
inline constexpr std::int32_t kStepNeurons = 64;
inline constexpr std::int32_t kStepTerms = 8;
inline constexpr std::int32_t kStepWeightLines = 60;

// The steps of one example.
class StepByStep {
 public:
  // No example: one step that says so.
  StepByStep();
  // The example of `source` for `session`: its positions, and the engine's learning step of
  // them traced on a copy of the network shown with the run's rule; the run is not touched.
  StepByStep(const RunSession& session, StepSource source);

  StepSource Source() const { return source_; }
  // Where agent and target stand in the example, in playfield pixels.
  const Positions& At() const { return at_; }
  const LearningTrace& Trace() const { return trace_; }
  // The steps in order: the inputs and targets; each layer's sums and outputs; the errors at the
  // outputs; each layer's deltas from the top down; each layer's weight changes and new
  // weights from the top down.
  const std::vector<StepView>& Steps() const { return steps_; }
  // The step shown, from 0.
  std::int32_t Index() const { return index_; }
  const StepView& Current() const { return steps_[static_cast<std::size_t>(index_)]; }
  // Whether there is a step to learn ("Naučit tento vzor"): a network with outputs was shown.
  bool Learnable() const { return !trace_.Layers.empty(); }
  // Shows the next step; false, staying, at the last.
  bool Advance();
  // "Krok 3 z 10".
  std::string Progress() const;

  // One Czech sentence saying what `value` is, its number, and where it comes from; empty for a
  // value the step does not have.
  std::string Explain(const StepValue& value) const;
  // Explain of the number `index` of the step shown, its numbers counted through its lines in
  // order; empty for an index it lacks.
  std::string ExplainNumber(std::int32_t index) const;

  // What the panel does, alike in every front end. "Další krok": the next step, or after the last
  // the example taken anew from its source, from its first step.
  void Next(const RunSession& session);
  // Takes the example anew from its source when the network shown, the rule or the topology
  // changed since it was taken (the playfield's moves alone keep it); true when it did.
  bool Follow(const RunSession& session);

 private:
  void Compose();
  std::optional<double> ValueOf(const StepValue& value) const;
  std::string NeuronName(std::int32_t layer, std::int32_t neuron) const;
  std::string WeightName(std::int32_t layer, std::int32_t neuron, std::int32_t input) const;

  StepSource source_ = StepSource::Next;
  Positions at_;
  LearningTrace trace_;
  bool fourInputs_ = true;
  PlayGeometry geometry_ = kWindowGeometry;
  std::string topology_;
  std::uint64_t version_ = 0;
  std::vector<StepView> steps_;
  std::int32_t index_ = 0;
};

// The panel's texts for every front end.
inline constexpr const char* kStepsTitle = N_("Krok za krokem");
inline constexpr const char* kStepsHint =
    N_("Jeden vzor naučený krok po kroku s čísly, která počítá sama síť; klepnutím na číslo se "
       "dozvíte, co je a odkud pochází");
inline constexpr const char* kStepsNextName = N_("Další krok");
inline constexpr const char* kStepsNextHint =
    N_("Ukáže další krok učení tohoto vzoru a vyznačí v diagramu, čeho se týká (klávesa N)");
inline constexpr const char* kStepsSourceHint =
    N_("Který vzor se ukazuje: ten, který by se síť naučila jako další, nebo poloha agenta a cíle "
       "na hrací ploše");
inline constexpr const char* kStepsSourceNext = N_("Další vzor učení");
inline constexpr const char* kStepsSourcePlayfield = N_("Z hrací plochy");
inline constexpr const char* kStepsLearnName = N_("Naučit tento vzor");
inline constexpr const char* kStepsLearnHint =
    N_("Síť se naučí právě tento vzor, přesně tímto krokem; krok se zapíše do běhu i do odkazu");
inline constexpr const char* kStepsNumberHint = N_("Klepnutím se dozvíte, co toto číslo je");
