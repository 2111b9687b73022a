// The web page's way into the run: the recorded session (run/recipe.h) for the page's thread and
// the batch worker (run/batch.h) for its Web Worker, bound with embind. Everything here only
// hands the session's answers over to JavaScript; the session decides.
#include <emscripten/bind.h>
#include <emscripten/emscripten.h>
#include <emscripten/val.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/network.h"
#include "fields/field_codec.h"
#include "run/batch.h"
#include "run/curve_file.h"
#include "run/diagnosis.h"
#include "run/lesson.h"
#include "run/messages.h"
#include "run/playfield.h"
#include "run/recipe.h"
#include "run/session.h"
#include "run/view_model.h"
#include "run/view_texts.h"

using emscripten::val;

namespace {

// A copy of `bytes` as a Uint8Array: texts of files and jobs are bytes, not UTF-8.
val Bytes(const std::string& bytes) {
  return val(emscripten::typed_memory_view(bytes.size(),
                                           reinterpret_cast<const unsigned char*>(bytes.data())))
      .call<val>("slice");
}

val Doubles(const std::vector<double>& values) {
  return val(emscripten::typed_memory_view(values.size(), values.data())).call<val>("slice");
}

val Ints(const std::vector<std::int32_t>& values) {
  return val(emscripten::typed_memory_view(values.size(), values.data())).call<val>("slice");
}

// Texts as a JavaScript array of strings.
val Texts(const std::vector<std::string>& texts) {
  val out = val::array();
  for (const std::string& text : texts) out.call<void>("push", text);
  return out;
}

std::string SeedText(std::uint64_t seed) { return std::to_string(seed); }

WeightPlace Place(int layer, int neuron, int input) { return {layer, neuron, input}; }

}  // namespace

// What the page's thread drives: the session with its "Start" box and recipe, and the events it
// heard since the page last asked.
class PageRun : public SessionListener {
 public:
  PageRun() {
    run_.Session().SetListener(this);
    run_.Session().SetGeometry(kWindowGeometry);
  }

  // Events, as the page drains them: "built", "loaded", "repeated", "resumed", "continued",
  // "seed", "moved", "history", "selection", "rule", "edited", "stall", "ended".
  void NetworkReplaced(Replaced why) override {
    switch (why) {
      case Replaced::Built:
        Tell("built");
        break;
      case Replaced::Loaded:
        Tell("loaded");
        break;
      case Replaced::Repeated:
        Tell("repeated");
        break;
      case Replaced::Resumed:
        Tell("resumed");
        break;
      case Replaced::Continued:
        Tell("continued");
        break;
    }
  }
  void SeedChanged(std::uint64_t) override { Tell("seed"); }
  void PositionsMoved() override { Tell("moved"); }
  void BatchStep(std::int64_t done, std::int64_t) override {
    batchDone_ = static_cast<double>(done);
  }
  void BatchEnded(std::int64_t) override { Tell("ended"); }
  void HistoryChanged() override { Tell("history"); }
  void SelectionChanged() override { Tell("selection"); }
  void RuleChanged() override { Tell("rule"); }
  void NetworkEdited() override { Tell("edited"); }
  void StallChanged() override { Tell("stall"); }

  val TakeEvents() {
    val list = val::array();
    for (const std::string& e : events_) list.call<void>("push", e);
    events_.clear();
    return list;
  }

  std::string ClockSeed() const { return ::SeedText(SeedFromClock()); }

  // Start-up as the window's FormCreate: the topology, then the run from `seed` built and placed.
  std::string Begin(const std::string& seedText, const std::string& topology) {
    const std::optional<std::uint64_t> seed = ReadSeed(seedText);
    if (!seed) return kBadSeedMessage;
    run_.SetTopology(topology);
    try {
      run_.RepeatRun(*seed);
    } catch (const NetworkTooLargeError& e) {
      return TooLargeMessage(e);
    } catch (const RunRefusedError& e) {
      return e.what();
    }
    return "";
  }

  void SetTopology(const std::string& text) { run_.SetTopology(text); }
  std::string Topology() const { return run_.Session().Topology(); }
  bool FourInputs() const { return UsesFourInputs(run_.Session().Topology()); }

  std::string Build() {
    try {
      run_.Build();
    } catch (const NetworkTooLargeError& e) {
      return TooLargeMessage(e);
    } catch (const RunRefusedError& e) {
      return e.what();
    }
    return "";
  }

  std::string Repeat(const std::string& seedText) {
    const std::optional<std::uint64_t> seed = ReadSeed(seedText);
    if (!seed) return kBadSeedMessage;
    try {
      run_.RepeatRun(*seed);
    } catch (const NetworkTooLargeError& e) {
      return TooLargeMessage(e);
    } catch (const RunRefusedError& e) {
      return e.what();
    }
    return "";
  }

  // Loads a file's bytes; returns "" or the message that refused it, and tells in `LoadWarning`
  // what the file lacked.
  std::string LoadFile(const std::string& bytes) {
    SavedRun found = SavedRun::None;
    try {
      run_.LoadText(bytes, &found);
    } catch (const NetworkTooLargeError& e) {
      return TooLargeMessage(e);
    } catch (const RunRefusedError& e) {
      return e.what();
    }
    return "";
  }
  std::string LoadWarning() const { return run_.Session().LoadWarning(); }

  val FileBytes() const { return Bytes(run_.Session().FileText()); }

  // One tick of play and where the squares stand after it.
  val Tick() {
    const TickOutcome outcome = run_.Session().Tick();
    val play = Play();
    play.set("labelX", "dX " + FormatFixed(outcome.StepX));
    play.set("labelY", "dY " + FormatFixed(outcome.StepY));
    play.set("hit", outcome.Hit);
    return play;
  }
  val Play() const {
    const MoveTrainer& t = run_.Session().Trainer();
    const SquareRect agent = t.AgentSquare(kWindowGeometry);
    const SquareRect target = t.TargetSquare(kWindowGeometry);
    val play = val::object();
    play.set("agentLeft", agent.Left);
    play.set("agentTop", agent.Top);
    play.set("targetLeft", target.Left);
    play.set("targetTop", target.Top);
    play.set("targetX", t.At.TargetX);
    play.set("targetY", t.At.TargetY);
    return play;
  }
  void NewPositions() { run_.Session().NewPositions(); }
  void MoveTarget(int x, int y) { run_.Session().MoveTarget(x, y); }
  // An arrow key on the playfield: the target `dx`, `dy` steps on (see TargetAfterKey).
  void MoveTargetBy(int dx, int dy, bool large) {
    const Positions& at = run_.Session().Trainer().At;
    const FieldPixel to = TargetAfterKey(kWindowGeometry, at.TargetX, at.TargetY, dx, dy, large);
    run_.Session().MoveTarget(to.X, to.Y);
  }

  // A batch handed to the worker, and its events taken back.
  val BeginBatch(double count) { return Bytes(run_.BeginBatch(static_cast<std::int64_t>(count))); }
  bool AdoptBatch(const std::string& events) {
    std::int64_t learned = 0;
    const bool ended = run_.AdoptBatch(events, &learned);
    if (ended) batchLearned_ = static_cast<double>(learned);
    return ended;
  }
  double BatchDone() const { return batchDone_; }
  double BatchLearned() const { return batchLearned_; }

  bool Start() const { return run_.Start(); }
  void SetStart(bool checked) { run_.SetStart(checked); }

  void SetScoring(bool wanted) { run_.SetScoring(wanted); }
  bool Scoring() const { return run_.Session().Scoring(); }
  std::string TypeRule(const std::string& rate, const std::string& momentum) {
    return run_.TypeRule(rate, momentum).value_or("");
  }
  std::string RateText() const { return FormatReal(run_.Session().Trainer().Rule.Rate); }
  std::string MomentumText() const { return FormatReal(run_.Session().Trainer().Rule.Momentum); }

  std::string SeedText() const { return ::SeedText(run_.Session().Trainer().RunSeed()); }
  // Scores the edited network once edits have paused (kEditScorePauseMilliseconds).
  bool ScoreLatest() { return run_.Session().ScoreLatest(); }
  int EditScorePause() const { return kEditScorePauseMilliseconds; }
  // "Celkem vzorů" for what is shown, as the window shows it.
  std::string LearnedCountText() const { return ::LearnedCountText(run_.Session()); }
  std::string Synapses() const {
    return "Synapse " + FormatInteger(run_.Session().Trainer().MainNetwork.SynapseCount);
  }

  bool SelectAt(int index) { return run_.Session().SelectAt(index); }
  bool SelectBest() { return run_.Session().SelectBest(); }
  void SelectLatest() { run_.Session().SelectLatest(); }
  bool StepSelection(int delta) { return run_.Session().StepSelection(delta); }
  bool SelectFirst() { return run_.Session().SelectFirst(); }
  bool SelectNearest(int runIndex, double id) {
    return run_.Session().SelectNearest(static_cast<std::size_t>(runIndex),
                                        static_cast<std::uint64_t>(id));
  }
  std::string ContinueFromShown() {
    try {
      run_.ContinueFromShown();
    } catch (const NetworkTooLargeError& e) {
      return TooLargeMessage(e);
    } catch (const RunRefusedError& e) {
      return e.what();
    }
    return "";
  }

  std::string TypeWeight(int layer, int neuron, int input, const std::string& text) {
    std::string error;
    try {
      if (run_.TypeWeight(Place(layer, neuron, input), text, &error)) return "";
    } catch (const NetworkTooLargeError& e) {
      return TooLargeMessage(e);
    } catch (const RunRefusedError& e) {
      return e.what();
    }
    return error;
  }
  std::string StepWeight(int layer, int neuron, int input, double step) {
    const std::optional<double> value = run_.Session().WeightAt(Place(layer, neuron, input));
    if (!value) return "";
    std::string error;
    try {
      if (run_.EditWeight(Place(layer, neuron, input), *value + step, &error)) return "";
    } catch (const NetworkTooLargeError& e) {
      return TooLargeMessage(e);
    } catch (const RunRefusedError& e) {
      return e.what();
    }
    return error;
  }
  double WeightAt(int layer, int neuron, int input) const {
    return run_.Session().WeightAt(Place(layer, neuron, input)).value_or(std::nan(""));
  }
  bool UndoEdit() { return run_.UndoEdit(); }

  // The recipe of the run as a link's fragment; empty when there is none.
  std::string RecipeText() const {
    return run_.CurrentRecipe() ? ::RecipeText(*run_.CurrentRecipe()) : "";
  }
  std::string NoRecipeMessage() const { return kNoRecipeMessage; }

  // The lesson of the last link opened: its task, the controls it hides and locks, its goal's
  // line and the panel's texts; every field empty for no lesson.
  val LessonShown() const {
    const ::Lesson& lesson = run_.CurrentLesson();
    const LessonTexts& texts = LessonPanelTexts();
    val out = val::object();
    out.set("task", lesson.Task);
    out.set("hide", Texts(lesson.Hide));
    out.set("lock", Texts(lesson.Lock));
    out.set("goal", GoalLine(lesson.Goal));
    out.set("heading", texts.Heading);
    out.set("fold", texts.Fold);
    out.set("unfold", texts.Unfold);
    out.set("foldHint", texts.FoldHint);
    out.set("panelName", texts.PanelName);
    out.set("locked", texts.Locked);
    return out;
  }
  // Whether the current run has reached the lesson's goal: the line that says so ("" for no
  // goal), and the examples it took (-1 while it has not).
  val GoalState() const {
    const ::Lesson& lesson = run_.CurrentLesson();
    val out = val::object();
    if (lesson.Goal.empty()) {
      out.set("line", std::string());
      out.set("examples", -1.0);
      return out;
    }
    const std::optional<double> at = LessonGoalReachedAt(run_);
    out.set("line", GoalStateLine(at));
    out.set("examples", at.value_or(-1.0));
    return out;
  }
  // The lesson form's texts, with every control a lesson may hide or lock: its name and caption.
  val LessonForm() const {
    const LessonFormTexts& t = LessonFormTextsOf();
    val out = val::object();
    const std::pair<const char*, const std::string*> fields[] = {
        {"button", &t.Button},       {"buttonHint", &t.ButtonHint},
        {"title", &t.Title},         {"task", &t.Task},
        {"taskHint", &t.TaskHint},   {"controls", &t.Controls},
        {"keep", &t.Keep},           {"hide", &t.Hide},
        {"lock", &t.Lock},           {"controlHint", &t.ControlHint},
        {"goal", &t.Goal},           {"goalHint", &t.GoalHint},
        {"fromStart", &t.FromStart}, {"fromStartHint", &t.FromStartHint},
        {"make", &t.Make},           {"makeHint", &t.MakeHint},
        {"link", &t.Link},           {"linkHint", &t.LinkHint},
        {"copy", &t.Copy},           {"copyHint", &t.CopyHint},
        {"code", &t.Code},           {"codeHint", &t.CodeHint},
        {"close", &t.Close},
    };
    for (const auto& [key, text] : fields) out.set(key, *text);
    std::vector<std::string> names;
    std::vector<std::string> captions;
    for (const std::string_view name : LessonControls()) {
      names.emplace_back(name);
      captions.push_back(LessonControlCaption(name));
    }
    out.set("names", Texts(names));
    out.set("captions", Texts(captions));
    return out;
  }
  // The lesson form's link over the run as it stands, after the page's address `base`: {link}, or
  // {error} with the Czech reason. `hide` and `lock` are names joined by ','.
  val LessonLink(const std::string& base, const std::string& task, const std::string& hide,
                 const std::string& lock, const std::string& goal, bool fromStart) const {
    LessonDraft draft;
    draft.Task = task;
    for (const auto& [joined, into] : {std::pair{&hide, &draft.Hide}, std::pair{&lock, &draft.Lock}}) {
      for (const std::string_view name : SplitAt(*joined, ',')) {
        if (!name.empty()) into->emplace_back(name);
      }
    }
    draft.Goal = goal;
    draft.FromStart = fromStart;
    std::string error;
    const std::optional<std::string> link = ::LessonLink(run_, draft, base, &error);
    val out = val::object();
    out.set("link", link.value_or(""));
    out.set("error", error);
    return out;
  }
  // Reads a link's fragment and starts its run; "" when it did, else why not ("-" when there was
  // no recipe at all). The steps then follow through ReplayNext.
  std::string OpenRecipe(const std::string& fragment) {
    const std::optional<std::string> refusal = player_.Open(run_, fragment);
    if (!refusal) return "";
    return refusal->empty() ? "-" : *refusal;
  }
  // The replay's next step (run/recipe.h's RecipePlayer): {kind: "batch", count} for a batch that
  // ReplayBatch hands to the worker, "done" for a step carried out, "refused" with the message
  // (the replay is then over), "end" once every step is done.
  val ReplayNext() {
    const RecipePlayer::Next next = player_.Step();
    static constexpr const char* kKinds[] = {"batch", "done", "refused", "end"};
    val out = val::object();
    out.set("kind", std::string(kKinds[static_cast<int>(next.What)]));
    out.set("count", static_cast<double>(next.Count));
    out.set("message", next.Message);
    return out;
  }
  val ReplayBatch() { return Bytes(player_.BeginBatch()); }
  // The step under way of the replay, counted from 0.
  int ReplayStep() const { return static_cast<int>(player_.At()); }
  int RecipeSteps() const { return static_cast<int>(player_.Played().Steps.size()); }
  bool RecipeStepIsBatch(int i) const { return StepAt(i).What == RecipeStep::Kind::Batch; }
  double RecipeStepCount(int i) const { return static_cast<double>(StepAt(i).Count); }
  bool RecipeStepStart(int i) const { return StepAt(i).On; }
  // The examples of the replay's batches from step `from` on (all of them from 0).
  double RecipeExamples(int from) const {
    return static_cast<double>(player_.Examples(static_cast<std::size_t>(std::max(from, 0))));
  }
  // A replay ended early: the network it stopped at gets the score its batch left out.
  void ReplayStopped() { player_.Stop(); }

  // What the view shows.
  val ShownShape() const {
    const TAVO_NETWORK& n = run_.Session().ShownNetwork();
    std::vector<std::int32_t> sizes;
    for (std::int32_t l = 0; l < n.LayerCount; ++l) sizes.push_back(n.Layers[l].NeuronCount);
    return Ints(sizes);
  }
  // Every neuron after the input layer: its weights, then its bias weight.
  val ShownWeights() const {
    const TAVO_NETWORK& n = run_.Session().ShownNetwork();
    std::vector<double> values;
    ForEachNeuron(n, [&](std::int32_t layer, const TAVO_NEURON& neuron) {
      if (layer == 0) return;
      for (std::int32_t k = 0; k < neuron.InputCount; ++k) values.push_back(neuron.Weights[k]);
      values.push_back(neuron.BiasWeight);
    });
    return Doubles(values);
  }
  val ShownOutputs() const {
    std::vector<double> values;
    ForEachNeuron(run_.Session().ShownNetwork(), [&](std::int32_t, const TAVO_NEURON& neuron) {
      values.push_back(neuron.Output);
    });
    return Doubles(values);
  }
  // The card of a neuron or connection of the network shown, line by line, as the window's.
  val CardLines(int layer, int neuron, int input) const {
    const bool four = UsesFourInputs(run_.Session().Topology());
    return Texts(DiagramCard(run_.Session().ShownNetwork(), {layer, neuron, input},
                             ::InputNames(four), ::OutputNames()));
  }
  // The names beside the input neurons as the topology box feeds them, and beside the outputs.
  val InputNames() const { return Texts(::InputNames(UsesFourInputs(run_.Session().Topology()))); }
  val OutputNames() const { return Texts(::OutputNames()); }
  std::string ConnectionsCaption(double shown, double total, bool neuronsHidden,
                                 bool capped) const {
    return ::ConnectionsCaption(static_cast<std::int64_t>(shown), static_cast<std::int64_t>(total),
                                neuronsHidden, capped);
  }
  // A number as the desktop view shows it: the shortest exact text with a decimal comma.
  std::string FormatReal(double value) const { return CzechReal(value); }
  // The count of "Učících vzorů" as the window reads it: leading blanks, a sign, digits up to
  // the first other character; no digits read 0.
  double CountOf(const std::string& text) const { return ReadWholeNumber(text); }
  std::string Grouped(double value) const { return CzechCount(value); }
  // The status lines of "Učení" and of a replay (run/messages.h).
  std::string LearnNote(const std::string& text, double count) const {
    return ::LearnNote(text, static_cast<std::int64_t>(count));
  }
  std::string LearnedNote(const std::string& text, double count, double learned) const {
    return ::LearnNote(text, static_cast<std::int64_t>(count), static_cast<std::int64_t>(learned));
  }
  std::string ReplayProgressNote(int step, int steps, double learned, double total) const {
    return ::ReplayProgressNote(step, steps, static_cast<std::int64_t>(learned),
                                static_cast<std::int64_t>(total));
  }
  std::string ReplayStoppedNote(int step, int steps, double learned, double total) const {
    return ::ReplayStoppedNote(step, steps, static_cast<std::int64_t>(learned),
                               static_cast<std::int64_t>(total));
  }
  std::string FileName() const { return NetworkFileName(run_.Session().Topology()); }
  // The item an arrow key ("left", "right", "up", "down") moves to in the diagram of the network
  // shown from neuron `neuron` of layer `layer` (or its connection from `input`; layer -1 for
  // nothing selected); null where there is none.
  val NextItem(int layer, int neuron, int input, const std::string& key) const {
    const TAVO_NETWORK& n = run_.Session().ShownNetwork();
    std::vector<std::int32_t> sizes;
    for (std::int32_t l = 0; l < n.LayerCount; ++l) sizes.push_back(n.Layers[l].NeuronCount);
    const DiagramKey k = key == "left"    ? DiagramKey::Left
                         : key == "right" ? DiagramKey::Right
                         : key == "up"    ? DiagramKey::Up
                                          : DiagramKey::Down;
    std::optional<DiagramPlace> from;
    if (layer >= 0) from = DiagramPlace{layer, neuron, input};
    const std::optional<DiagramPlace> to = NextDiagramItem(sizes, from, k);
    if (!to) return val::null();
    val item = val::object();
    item.set("layer", to->Layer);
    item.set("neuron", to->Neuron);
    item.set("input", to->Input);
    return item;
  }
  // The view's fixed texts, as the window shows them.
  val ViewTexts() const {
    val texts = val::object();
    texts.set("emptyNetwork", std::string(kEmptyNetworkText));
    texts.set("examplesAxis", std::string(kExamplesAxisTitle));
    texts.set("directionSeries", std::string(kDirectionSeries));
    texts.set("abandonedSeries", std::string(kAbandonedSeries));
    texts.set("ruleChangeSeries", std::string(kRuleChangeSeries));
    return texts;
  }
  std::string ColumnHeading(int layer, int layers, int neurons) const {
    return ::ColumnHeading(layer, layers, neurons);
  }
  std::string BiasBoxLabel(int layer, int neuron) const { return ::BiasBoxLabel(layer, neuron); }
  std::string CurvePointCard(const std::string& card, const std::string& earlier) const {
    return ::CurvePointCard(card, earlier);
  }
  std::string BatchProgressText(double done, double total) const {
    return ::BatchProgressText(static_cast<std::int64_t>(done), static_cast<std::int64_t>(total));
  }
  val KeyHints() const {
    val hints = val::object();
    hints.set("diagram", std::string(kDiagramKeysHint));
    hints.set("playfield", std::string(kPlayfieldKeysHint));
    hints.set("legend", std::string(kLegendKeysHint));
    hints.set("touchCaption", std::string(kTouchTargetCaption));
    hints.set("diagnosis", std::string(kDiagnosisHint));
    hints.set("diagnosisFix", std::string(kDiagnosisFixHint));
    hints.set("diagnosisFixName", std::string(kDiagnosisFixName));
    return hints;
  }
  double NetworkVersion() const { return static_cast<double>(run_.Session().NetworkVersion()); }

  // The steering field of the network shown: x, y, step x, step y for every grid point; empty
  // when the network is too large for it.
  val Field() {
    TAVO_NETWORK& network = run_.Session().ShownNetwork();
    std::vector<double> values;
    if (::FieldAffordable(network)) {
      const Positions& at = run_.Session().Trainer().At;
      for (const FieldArrow& a :
           SteeringField(network, FourInputs(), kWindowGeometry, at.TargetX, at.TargetY)) {
        values.insert(values.end(), {a.X, a.Y, a.StepX, a.StepY});
      }
    }
    return Doubles(values);
  }
  bool FieldAffordable() const { return ::FieldAffordable(run_.Session().ShownNetwork()); }
  val StallSpot() const {
    const std::optional<Stall>& stall = run_.Session().CurrentStall();
    if (!stall) return val::null();
    val spot = val::object();
    spot.set("x", stall->X);
    spot.set("y", stall->Y);
    return spot;
  }
  // "Proč se neučí?" for what is shown: the line and the button's caption (empty for none).
  val Diagnosis() {
    val out = val::object();
    const std::optional<::Diagnosis> finding = ShownDiagnosis(run_.Session());
    out.set("line", finding ? DiagnosisLine(*finding) : std::string());
    out.set("fix", finding && finding->Fix ? finding->Fix->Caption : std::string());
    return out;
  }
  // Applies the suggestion of "Proč se neučí?" as the user would, recorded; "" or the refusal.
  std::string ApplyDiagnosisFix() {
    const std::optional<::Diagnosis> finding = ShownDiagnosis(run_.Session());
    if (!finding || !finding->Fix) return "";
    try {
      ::ApplyDiagnosisFix(run_, *finding->Fix);
    } catch (const NetworkTooLargeError& e) {
      return TooLargeMessage(e);
    } catch (const RunRefusedError& e) {
      return e.what();
    }
    return "";
  }
  std::string StallLine(bool fieldShown) const {
    const std::optional<Stall>& stall = run_.Session().CurrentStall();
    return stall ? ::StallLine(*stall, run_.Session().Topology(), fieldShown) : "";
  }
  std::string FieldNote() const { return ::FieldNote(run_.Session()); }
  std::string ScoringNote() const { return ::ScoringNote(run_.Session()); }
  std::string ShownStateLine() const { return ::ShownStateLine(run_.Session()); }
  std::string ShownScoreLine() const { return ::ShownScoreLine(run_.Session()); }
  // The examples axis's top for points up to `most` examples, as the window's.
  double ExamplesAxisTop(double most) const { return ::ExamplesAxisTop(most); }

  // The slider and the buttons under the curve.
  val History() const {
    const RunSession& s = run_.Session();
    const HistorySpan span = s.Span();
    val h = val::object();
    h.set("count", span.Count);
    h.set("at", span.At);
    h.set("best", s.Histories().Current().Best().has_value());
    h.set("shown", s.Shown().has_value());
    h.set("entry", s.ShownEntry() != nullptr);
    return h;
  }

  // The curve: the current run's scored snapshots, its abandoned branch, the points where the
  // rule changed, and the earlier runs' hit rates; each point with its run and snapshot.
  val Curve() const {
    const RunSession& s = run_.Session();
    val curve = val::object();
    const auto points = [](const RunHistory& history, bool abandoned) {
      std::vector<double> examples, hits, directions, errors, ids;
      for (const Snapshot& snapshot : history.Snapshots()) {
        if (!snapshot.Score || snapshot.Abandoned != abandoned) continue;
        examples.push_back(snapshot.Examples);
        hits.push_back(snapshot.Score->HitRate * 100.0);
        directions.push_back(snapshot.Score->DirectionAccuracy * 100.0);
        errors.push_back(snapshot.Score->Mse);
        ids.push_back(static_cast<double>(snapshot.Id));
      }
      val p = val::object();
      p.set("examples", Doubles(examples));
      p.set("hits", Doubles(hits));
      p.set("directions", Doubles(directions));
      p.set("errors", Doubles(errors));
      p.set("ids", Doubles(ids));
      return p;
    };
    const RunHistory& current = s.Histories().Current();
    curve.set("current", points(current, false));
    curve.set("currentLabel", CurrentRunLabel(current));
    curve.set("abandoned", points(current, true));
    std::vector<double> rules;
    const LearningRule* previous = nullptr;
    double previousExamples = 0.0;
    for (const Snapshot& snapshot : current.Snapshots()) {
      if (snapshot.Abandoned) continue;
      if (previous != nullptr && !(snapshot.Rule == *previous)) rules.push_back(previousExamples);
      previous = &snapshot.Rule;
      previousExamples = snapshot.Examples;
    }
    curve.set("ruleChanges", Doubles(rules));
    val earlier = val::array();
    for (const RunHistory& history : s.Histories().Earlier()) {
      val run = points(history, false);
      run.set("label", EarlierRunLabel(history));
      earlier.call<void>("push", run);
    }
    curve.set("earlier", earlier);
    if (s.Shown()) {
      curve.set("shownRun", static_cast<int>(s.Shown()->Run));
      curve.set("shownId", static_cast<double>(s.Shown()->Id));
    }
    return curve;
  }
  // The card of the point of snapshot `id` of run `runIndex`.
  std::string PointCardOf(int runIndex, double id) const {
    const RunHistories& h = run_.Session().Histories();
    if (runIndex < 0 || static_cast<std::size_t>(runIndex) > h.Earlier().size()) return "";
    const RunHistory& history =
        runIndex == 0 ? h.Current() : h.Earlier()[static_cast<std::size_t>(runIndex - 1)];
    const std::optional<std::size_t> at = history.Find(static_cast<std::uint64_t>(id));
    if (!at || !history.Snapshots()[*at].Score) return "";
    const Snapshot& snapshot = history.Snapshots()[*at];
    return PointCard({snapshot.Examples, *snapshot.Score});
  }

 private:
  void Tell(const char* event) { events_.emplace_back(event); }
  const RecipeStep& StepAt(int i) const {
    static const RecipeStep kNone;
    const std::vector<RecipeStep>& steps = player_.Played().Steps;
    if (i < 0 || static_cast<std::size_t>(i) >= steps.size()) return kNone;
    return steps[static_cast<std::size_t>(i)];
  }

  RecordedRun run_;
  std::vector<std::string> events_;
  RecipePlayer player_;
  double batchDone_ = 0.0;
  double batchLearned_ = 0.0;
};

// The Web Worker's side: learns the jobs the page hands over, `slice` milliseconds at a time so
// that a message to stop gets through between slices.
class PageWorker {
 public:
  // Takes a job up; "" or why it cannot.
  std::string Begin(const std::string& job) {
    try {
      worker_.Begin(job);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
  bool Advance(double slice) {
    const double until = emscripten_get_now() + slice;
    return worker_.Advance([until] { return emscripten_get_now() >= until; });
  }
  void Stop() { worker_.Stop(); }
  val TakeEvents() { return Bytes(worker_.TakeEvents()); }

 private:
  BatchWorker worker_;
};

EMSCRIPTEN_BINDINGS(tavomove) {
  emscripten::class_<PageRun>("PageRun")
      .constructor<>()
      .function("takeEvents", &PageRun::TakeEvents)
      .function("clockSeed", &PageRun::ClockSeed)
      .function("begin", &PageRun::Begin)
      .function("setTopology", &PageRun::SetTopology)
      .function("topology", &PageRun::Topology)
      .function("fourInputs", &PageRun::FourInputs)
      .function("build", &PageRun::Build)
      .function("repeat", &PageRun::Repeat)
      .function("loadFile", &PageRun::LoadFile)
      .function("loadWarning", &PageRun::LoadWarning)
      .function("fileBytes", &PageRun::FileBytes)
      .function("tick", &PageRun::Tick)
      .function("play", &PageRun::Play)
      .function("newPositions", &PageRun::NewPositions)
      .function("moveTarget", &PageRun::MoveTarget)
      .function("moveTargetBy", &PageRun::MoveTargetBy)
      .function("beginBatch", &PageRun::BeginBatch)
      .function("adoptBatch", &PageRun::AdoptBatch)
      .function("batchDone", &PageRun::BatchDone)
      .function("batchLearned", &PageRun::BatchLearned)
      .function("start", &PageRun::Start)
      .function("setStart", &PageRun::SetStart)
      .function("setScoring", &PageRun::SetScoring)
      .function("scoring", &PageRun::Scoring)
      .function("typeRule", &PageRun::TypeRule)
      .function("rateText", &PageRun::RateText)
      .function("momentumText", &PageRun::MomentumText)
      .function("seedText", &PageRun::SeedText)
      .function("learnedCountText", &PageRun::LearnedCountText)
      .function("scoreLatest", &PageRun::ScoreLatest)
      .function("editScorePause", &PageRun::EditScorePause)
      .function("synapses", &PageRun::Synapses)
      .function("selectAt", &PageRun::SelectAt)
      .function("selectBest", &PageRun::SelectBest)
      .function("selectLatest", &PageRun::SelectLatest)
      .function("stepSelection", &PageRun::StepSelection)
      .function("selectFirst", &PageRun::SelectFirst)
      .function("selectNearest", &PageRun::SelectNearest)
      .function("continueFromShown", &PageRun::ContinueFromShown)
      .function("typeWeight", &PageRun::TypeWeight)
      .function("stepWeight", &PageRun::StepWeight)
      .function("weightAt", &PageRun::WeightAt)
      .function("undoEdit", &PageRun::UndoEdit)
      .function("recipeText", &PageRun::RecipeText)
      .function("noRecipeMessage", &PageRun::NoRecipeMessage)
      .function("lesson", &PageRun::LessonShown)
      .function("goalState", &PageRun::GoalState)
      .function("lessonForm", &PageRun::LessonForm)
      .function("lessonLink", &PageRun::LessonLink)
      .function("openRecipe", &PageRun::OpenRecipe)
      .function("recipeSteps", &PageRun::RecipeSteps)
      .function("recipeStepIsBatch", &PageRun::RecipeStepIsBatch)
      .function("recipeStepCount", &PageRun::RecipeStepCount)
      .function("recipeStepStart", &PageRun::RecipeStepStart)
      .function("replayNext", &PageRun::ReplayNext)
      .function("replayBatch", &PageRun::ReplayBatch)
      .function("replayStep", &PageRun::ReplayStep)
      .function("recipeExamples", &PageRun::RecipeExamples)
      .function("replayStopped", &PageRun::ReplayStopped)
      .function("learnNote", &PageRun::LearnNote)
      .function("learnedNote", &PageRun::LearnedNote)
      .function("replayProgressNote", &PageRun::ReplayProgressNote)
      .function("replayStoppedNote", &PageRun::ReplayStoppedNote)
      .function("fileName", &PageRun::FileName)
      .function("nextItem", &PageRun::NextItem)
      .function("keyHints", &PageRun::KeyHints)
      .function("shownShape", &PageRun::ShownShape)
      .function("shownWeights", &PageRun::ShownWeights)
      .function("shownOutputs", &PageRun::ShownOutputs)
      .function("cardLines", &PageRun::CardLines)
      .function("viewTexts", &PageRun::ViewTexts)
      .function("columnHeading", &PageRun::ColumnHeading)
      .function("biasBoxLabel", &PageRun::BiasBoxLabel)
      .function("curvePointCard", &PageRun::CurvePointCard)
      .function("batchProgressText", &PageRun::BatchProgressText)
      .function("inputNames", &PageRun::InputNames)
      .function("outputNames", &PageRun::OutputNames)
      .function("connectionsCaption", &PageRun::ConnectionsCaption)
      .function("formatReal", &PageRun::FormatReal)
      .function("countOf", &PageRun::CountOf)
      .function("grouped", &PageRun::Grouped)
      .function("networkVersion", &PageRun::NetworkVersion)
      .function("field", &PageRun::Field)
      .function("fieldAffordable", &PageRun::FieldAffordable)
      .function("stallSpot", &PageRun::StallSpot)
      .function("stallLine", &PageRun::StallLine)
      .function("diagnosis", &PageRun::Diagnosis)
      .function("applyDiagnosisFix", &PageRun::ApplyDiagnosisFix)
      .function("fieldNote", &PageRun::FieldNote)
      .function("scoringNote", &PageRun::ScoringNote)
      .function("shownStateLine", &PageRun::ShownStateLine)
      .function("shownScoreLine", &PageRun::ShownScoreLine)
      .function("examplesAxisTop", &PageRun::ExamplesAxisTop)
      .function("history", &PageRun::History)
      .function("curve", &PageRun::Curve)
      .function("pointCard", &PageRun::PointCardOf);
  emscripten::class_<PageWorker>("PageWorker")
      .constructor<>()
      .function("begin", &PageWorker::Begin)
      .function("advance", &PageWorker::Advance)
      .function("stop", &PageWorker::Stop)
      .function("takeEvents", &PageWorker::TakeEvents);
}
