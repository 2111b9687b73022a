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
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/network.h"
#include "fields/field_codec.h"
#include "run/batch.h"
#include "run/catalogue.h"
#include "run/control_texts.h"
#include "run/curve_file.h"
#include "run/curve_view.h"
#include "run/demonstration_recorder.h"
#include "run/diagnosis.h"
#include "run/diagram_view.h"
#include "run/lesson.h"
#include "run/messages.h"
#include "run/neuron_maps.h"
#include "run/playfield.h"
#include "run/recipe.h"
#include "run/run_map.h"
#include "run/session.h"
#include "run/step_by_step.h"
#include "run/tensorboard.h"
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

// An item of the diagram as {layer, neuron, input}.
val PlaceValue(const DiagramPlace& place) {
  val item = val::object();
  item.set("layer", place.Layer);
  item.set("neuron", place.Neuron);
  item.set("input", place.Input);
  return item;
}

// Texts as a JavaScript array of strings.
val Texts(const std::vector<std::string>& texts) {
  val out = val::array();
  for (const std::string& text : texts) out.call<void>("push", text);
  return out;
}

// Arrows on the playfield as run/ shapes them (ArrowShapes), in `style`: its colour, opacity and
// width, and nine numbers per arrow (from, tip, the head's two other corners, a dot's radius).
val ArrowDrawing(const std::vector<FieldArrow>& arrows, const ArrowStyle& style) {
  std::vector<double> values;
  for (const ArrowShape& a : ArrowShapes(arrows)) {
    values.insert(values.end(), {a.FromX, a.FromY, a.ToX, a.ToY, a.LeftX, a.LeftY, a.RightX,
                                 a.RightY, a.DotRadius});
  }
  val drawing = val::object();
  drawing.set("rgb", static_cast<double>(style.Rgb));
  drawing.set("alpha", style.Alpha);
  drawing.set("width", style.Width);
  drawing.set("shapes", Doubles(values));
  return drawing;
}

const char* LineName(CurveLine line) {
  switch (line) {
    case CurveLine::Earlier:
      return "earlier";
    case CurveLine::Abandoned:
      return "abandoned";
    case CurveLine::Hits:
      return "hits";
    case CurveLine::Directions:
      return "directions";
    case CurveLine::Errors:
      return "errors";
    case CurveLine::RuleChanges:
      return "ruleChanges";
    case CurveLine::Shown:
      return "shown";
  }
  return "";
}

// The curve as run/ draws it (see CurveView), each series with its arrays as typed arrays.
val CurveData(const CurveView& view) {
  val series = val::array();
  for (const CurveSeries& s : view.Series) {
    val one = val::object();
    one.set("line", std::string(LineName(s.Line)));
    one.set("name", s.Name);
    one.set("rgb", static_cast<double>(s.Rgb));
    one.set("alpha", s.Alpha);
    one.set("width", s.Width);
    one.set("dash", Doubles(s.Dash));
    one.set("mark", std::string(s.Mark == CurveMark::Triangle ? "triangle"
                                : s.Mark == CurveMark::Ring   ? "ring"
                                                              : "dot"));
    one.set("markSize", s.MarkSize);
    one.set("errorAxis", s.ErrorAxis);
    one.set("run", static_cast<double>(s.Run));
    one.set("number", static_cast<double>(s.Number));
    one.set("hidden", s.Hidden);
    one.set("x", Doubles(s.X));
    one.set("y", Doubles(s.Y));
    series.call<void>("push", one);
  }
  std::vector<double> examples;
  for (const CurvePoint& p : view.Points) examples.push_back(p.Examples);
  val curve = val::object();
  curve.set("series", series);
  curve.set("examplesTop", view.ExamplesTop);
  curve.set("examplesTicks", Doubles(view.ExamplesTicks));
  curve.set("examplesLabels", Texts(view.ExamplesLabels));
  curve.set("percentBottom", view.PercentBottom);
  curve.set("percentTop", view.PercentTop);
  curve.set("percentTicks", Doubles(view.PercentTicks));
  curve.set("errorTop", view.ErrorTop);
  curve.set("errorTicks", Doubles(view.ErrorTicks));
  curve.set("points", Doubles(examples));
  curve.set("scoreLine", view.ScoreLine);
  curve.set("earlierTip", view.EarlierTip);
  return curve;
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
    if (!seed) return std::string(Tr(kBadSeedMessage));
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
    if (!seed) return std::string(Tr(kBadSeedMessage));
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
  // "Uložit data…": the current run's points as the --curve CSV, or as its TensorBoard event
  // file at `wallTime` (seconds since 1970), the bytes the window saves.
  val CurveBytes() const {
    return Bytes(CurveText(CurvePoints(run_.Session().Histories().Current())));
  }
  val EventFileBytes(double wallTime) const {
    return Bytes(HistoryEventFile(run_.Session().Histories().Current(), wallTime));
  }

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
  // "Učit ukázkou": one tick in which the keys held (or the point dragged to) steer the agent,
  // and where the squares stand after it.
  val SteerTick(bool left, bool right, bool up, bool down, bool dragging, double x, double y) {
    SteerInput input{left, right, up, down, dragging, x, y};
    const TickOutcome outcome = demos_.Tick(run_.Session(), input);
    val play = Play();
    play.set("labelX", "dX " + FormatFixed(outcome.StepX));
    play.set("labelY", "dY " + FormatFixed(outcome.StepY));
    play.set("hit", outcome.Hit);
    return play;
  }
  int DemonstrationCount() const { return static_cast<int>(demos_.Count()); }
  std::string DemonstrationCountText() const { return ::DemonstrationCountText(demos_.Count()); }
  void ClearDemonstrations() { demos_.Clear(); }
  val DemonstrationsCsv() const { return Bytes(demos_.Csv()); }
  // A CSV file's bytes in place of the demonstrations; "" or the Czech message that refused it.
  std::string LoadDemonstrations(const std::string& bytes) {
    return demos_.LoadCsv(bytes, run_.Session().Geometry()).value_or("");
  }
  // "Učit z ukázek" with `passes` passes: "" or the message that refused it.
  std::string LearnDemonstrations(int passes) {
    try {
      run_.LearnDemonstrations(demos_.Demonstrations(), passes);
    } catch (const NetworkTooLargeError& e) {
      return TooLargeMessage(e);
    } catch (const RunRefusedError& e) {
      return e.what();
    }
    return "";
  }
  // The demonstrations' arrows on the playfield (see ArrowDrawing).
  val DemonstrationArrows() const {
    return ArrowDrawing(demos_.Arrows(), kDemonstrationArrowStyle);
  }
  // The controls' texts and hints, as the window shows them.
  val TeachTexts() const {
    val t = val::object();
    t.set("teach", std::string(Tr(kTeachByHand)));
    t.set("teachHint", std::string(Tr(kTeachByHandHint)));
    t.set("countHint", std::string(Tr(kDemonstrationCountHint)));
    t.set("learn", std::string(Tr(kLearnDemonstrations)));
    t.set("learnHint", std::string(Tr(kLearnDemonstrationsHint)));
    t.set("passes", std::string(Tr(kDemonstrationPasses)));
    t.set("passesHint", std::string(Tr(kDemonstrationPassesHint)));
    t.set("firstPasses", kFirstDemonstrationPasses);
    t.set("mostPasses", kMostOfferedPasses);
    t.set("clear", std::string(Tr(kClearDemonstrations)));
    t.set("clearHint", std::string(Tr(kClearDemonstrationsHint)));
    t.set("save", std::string(Tr(kSaveDemonstrations)));
    t.set("saveHint", std::string(Tr(kSaveDemonstrationsHint)));
    t.set("load", std::string(Tr(kLoadDemonstrations)));
    t.set("loadHint", std::string(Tr(kLoadDemonstrationsHint)));
    t.set("steerHint", std::string(Tr(kSteerKeysHint)));
    return t;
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
  // Scores the edited network once edits have paused (kEditScorePauseMilliseconds), when the run
  // is scored.
  bool ScoreEditsPaused() { return run_.Session().ScoreEditsPaused(); }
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
  std::string NoRecipeMessage() const { return std::string(Tr(kNoRecipeMessage)); }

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
    for (const auto& [joined, into] :
         {std::pair{&hide, &draft.Hide}, std::pair{&lock, &draft.Lock}}) {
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
  std::string FormatReal(double value) const { return ShownReal(value); }
  // The count of "Učících vzorů" as the window reads it: leading blanks, a sign, digits up to
  // the first other character; no digits read 0.
  double CountOf(const std::string& text) const { return ReadWholeNumber(text); }
  std::string Grouped(double value) const { return ShownCount(value); }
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
  // The diagram of the network shown as the page paints it (run/diagram_view.h), kept for
  // DiagramItemAt and DiagramCentre. `view` gives width, height, line, textScale, mapsOn,
  // mapsReady (the maps that Maps brought up to date are to be drawn), focus, selected, hover and
  // cursor (each [layer, neuron, input] or null) and marked (layer, neuron, input after another).
  // Gives lines (x1, y1, x2, y2, rgb, alpha, width each), marks (x1, y1, x2, y2, rgb, width,
  // round, dashed), circles (x, y, r, fill or -1, stroke, strokeWidth), maps (x, y, side, layer,
  // neuron), texts, linesKey, and legend: the caption with the hint when a network is shown.
  val Diagram(const val& view) {
    const auto place = [](const val& v) -> std::optional<DiagramPlace> {
      if (v.isNull() || v.isUndefined()) return std::nullopt;
      return DiagramPlace{v[0].as<std::int32_t>(), v[1].as<std::int32_t>(),
                          v[2].as<std::int32_t>()};
    };
    const TAVO_NETWORK& network = run_.Session().ShownNetwork();
    DiagramInput input;
    input.Network = &network;
    input.Width = view["width"].as<double>();
    input.Height = view["height"].as<double>();
    input.Line = view["line"].as<double>();
    input.TextScale = view["textScale"].as<double>();
    input.Legend = DiagramLegend::Apart;
    input.MapsOn = view["mapsOn"].as<bool>();
    input.Maps = view["mapsReady"].as<bool>() ? Current() : nullptr;
    input.Focus = place(view["focus"]);
    input.Selected = place(view["selected"]);
    input.Hover = place(view["hover"]);
    input.Cursor = place(view["cursor"]);
    const std::vector<std::int32_t> marked =
        emscripten::vecFromJSArray<std::int32_t>(view["marked"]);
    for (std::size_t i = 0; i + 2 < marked.size(); i += 3) {
      input.Marked.push_back({marked[i], marked[i + 1], marked[i + 2]});
    }
    input.InputNames = ::InputNames(UsesFourInputs(run_.Session().Topology()));
    input.OutputNames = ::OutputNames();
    BuildDiagram(input, diagram_);
    const DiagramScene& scene = diagram_;
    std::vector<double> lines;
    lines.reserve(scene.Lines.size() * 7);
    for (const DiagramLine& l : scene.Lines) {
      lines.insert(lines.end(),
                   {l.X1, l.Y1, l.X2, l.Y2, static_cast<double>(l.Rgb), l.Alpha, l.Width});
    }
    std::vector<double> marks;
    for (const DiagramLine& l : scene.Marks) {
      marks.insert(marks.end(), {l.X1, l.Y1, l.X2, l.Y2, static_cast<double>(l.Rgb), l.Width,
                                 l.Round ? 1.0 : 0.0, l.Dashed ? 1.0 : 0.0});
    }
    std::vector<double> circles;
    for (const DiagramCircle& c : scene.Circles) {
      circles.insert(circles.end(), {c.X, c.Y, c.R, c.Filled ? static_cast<double>(c.Fill) : -1.0,
                                     static_cast<double>(c.Stroke), c.StrokeWidth});
    }
    std::vector<double> maps;
    for (const DiagramMap& m : scene.Maps) {
      maps.insert(maps.end(),
                  {m.X, m.Y, m.Side, static_cast<double>(m.Layer), static_cast<double>(m.Neuron)});
    }
    val texts = val::array();
    for (const DiagramText& t : scene.Texts) {
      val text = val::object();
      text.set("x", t.X);
      text.set("y", t.Y);
      text.set("align", std::string(t.Align == DiagramAlign::Left    ? "left"
                                    : t.Align == DiagramAlign::Right ? "right"
                                                                     : "center"));
      text.set("rgb", t.Rgb);
      text.set("text", t.Text);
      text.set("short", t.Short);
      text.set("room", t.Room);
      texts.call<void>("push", text);
    }
    val out = val::object();
    out.set("lines", Doubles(lines));
    out.set("marks", Doubles(marks));
    out.set("circles", Doubles(circles));
    out.set("maps", Doubles(maps));
    out.set("mapOutline", Doubles({static_cast<double>(kOutlineRgb), kMapOutlineWidth}));
    out.set("texts", texts);
    char key[17];
    std::snprintf(key, sizeof(key), "%016llx", static_cast<unsigned long long>(scene.LinesKey));
    out.set("linesKey", std::string(key));
    out.set("legend", network.LayerCount > 0 ? scene.Caption + std::string(Tr(kDiagramLegendHint))
                                             : scene.Caption);
    return out;
  }
  // The item under (x, y) in the diagram last built, or null.
  val DiagramItemAt(double x, double y) const {
    const auto item = ::DiagramItemAt(diagram_, &run_.Session().ShownNetwork(), x, y);
    return item ? PlaceValue(*item) : val::null();
  }
  // The centre of a neuron in the diagram last built, or null when it is not drawn.
  val DiagramCentre(int layer, int neuron) const {
    const auto centre = ::DiagramCentre(diagram_, layer, neuron);
    if (!centre) return val::null();
    val point = val::object();
    point.set("x", centre->X);
    point.set("y", centre->Y);
    return point;
  }
  // True when the network shown has the neuron (input -1) or connection.
  bool DiagramHas(int layer, int neuron, int input) const {
    return ::DiagramHas(&run_.Session().ShownNetwork(), {layer, neuron, input});
  }
  // Where the card of what the pointer rests on goes in a diagram of `width` by `height`, and
  // whether it is shown for `hover` while `selected` is selected ([layer, neuron, input] or null).
  val HoverCardPlace(double x, double y, double cardWidth, double cardHeight, double width,
                     double height) const {
    const DiagramPoint at =
        ::HoverCardPlace({x, y}, cardWidth, cardHeight, 0.0, 0.0, width, height);
    val point = val::object();
    point.set("x", at.X);
    point.set("y", at.Y);
    return point;
  }
  bool HoverCardShown(const val& hover, const val& selected) const {
    const auto place = [](const val& v) -> std::optional<DiagramPlace> {
      if (v.isNull() || v.isUndefined()) return std::nullopt;
      return DiagramPlace{v[0].as<std::int32_t>(), v[1].as<std::int32_t>(),
                          v[2].as<std::int32_t>()};
    };
    return ::HoverCardShown(place(hover), place(selected));
  }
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
    texts.set("emptyNetwork", std::string(Tr(kEmptyNetworkText)));
    texts.set("examplesAxis", std::string(Tr(kExamplesAxisTitle)));
    texts.set("directionSeries", std::string(Tr(kDirectionSeries)));
    texts.set("abandonedSeries", std::string(Tr(kAbandonedSeries)));
    texts.set("ruleChangeSeries", std::string(Tr(kRuleChangeSeries)));
    texts.set("percentAxis", std::string(Tr(kPercentAxisTitle)));
    texts.set("errorAxis", std::string(Tr(kErrorAxisTitle)));
    texts.set("shownState", std::string(Tr(kShownStateSeries)));
    texts.set("diagramLegend", std::string(Tr(kDiagramLegendHint)));
    texts.set("loadedFromFile", std::string(Tr(kLoadedFromFileNote)));
    texts.set("linkCopied", std::string(Tr(kLinkCopiedNote)));
    texts.set("linkNotCopied", std::string(Tr(kLinkNotCopiedNote)));
    texts.set("linkInAddress", std::string(Tr(kLinkInAddressNote)));
    texts.set("linkRepeated", std::string(Tr(kLinkRepeatedNote)));
    texts.set("decimalMark", ShownDecimal("."));
    texts.set("firstSteps", std::string(Tr(kFirstStepsLine)));
    texts.set("dataCaption", std::string(Tr(kCurveDataCaption)));
    texts.set("dataName", std::string(Tr(kCurveDataName)));
    texts.set("dataHint", std::string(Tr(kCurveDataHint)));
    texts.set("csvChoice", std::string(Tr(kCurveCsvChoice)));
    texts.set("eventsChoice", std::string(Tr(kCurveEventsChoice)));
    texts.set("csvFile", std::string(kCurveCsvFileName));
    texts.set("eventsFile", std::string(kCurveEventsFileName));
    texts.set("mapsSwitch", std::string(Tr(kMapsSwitchText)));
    texts.set("mapsSwitchHint", std::string(Tr(kMapsSwitchHint)));
    texts.set("mapOverlay", std::string(Tr(kMapOverlayName)));
    texts.set("mapOverlayHint", std::string(Tr(kMapOverlayHint)));
    return texts;
  }
  std::string ColumnHeading(int layer, int layers, int neurons) const {
    return ::ColumnHeading(layer, layers, neurons);
  }
  std::string BiasBoxLabel(int layer, int neuron) const { return ::BiasBoxLabel(layer, neuron); }
  std::string WeightBoxLabel(int fromLayer, int input, int layer, int neuron) const {
    return ::WeightBoxLabel(fromLayer, input, layer, neuron);
  }
  std::string SavedToFileNote(const std::string& name) const { return ::SavedToFileNote(name); }
  std::string BatchProgressText(double done, double total) const {
    return ::BatchProgressText(static_cast<std::int64_t>(done), static_cast<std::int64_t>(total));
  }
  val KeyHints() const {
    val hints = val::object();
    hints.set("diagram", std::string(Tr(kDiagramKeysHint)));
    hints.set("playfield", std::string(Tr(kPlayfieldKeysHint)));
    hints.set("legend", std::string(Tr(kLegendKeysHint)));
    hints.set("touchCaption", std::string(Tr(kTouchTargetCaption)));
    hints.set("diagnosis", std::string(Tr(kDiagnosisHint)));
    hints.set("diagnosisFix", std::string(Tr(kDiagnosisFixHint)));
    hints.set("diagnosisFixName", std::string(Tr(kDiagnosisFixName)));
    return hints;
  }
  double NetworkVersion() const { return static_cast<double>(run_.Session().NetworkVersion()); }

  // The steering field of the network shown (see ArrowDrawing); no arrows when the network is
  // too large for it.
  val Field() {
    TAVO_NETWORK& network = run_.Session().ShownNetwork();
    std::vector<FieldArrow> arrows;
    if (::FieldAffordable(network)) {
      const Positions& at = run_.Session().Trainer().At;
      arrows = SteeringField(network, FourInputs(), kWindowGeometry, at.TargetX, at.TargetY);
    }
    return ArrowDrawing(arrows, kFieldArrowStyle);
  }
  bool FieldAffordable() const { return ::FieldAffordable(run_.Session().ShownNetwork()); }

  // The colour of an output as the diagram shows it, 0xRRGGBB.
  double OutputRgb(double output) const { return static_cast<double>(::OutputRgb(output)); }
  // Brings the neurons' maps of the network shown up to date (computed anew only when it or the
  // target changed) and returns their version, a new number at each computing; -1 when the
  // network is too large for them.
  double Maps() {
    const NeuronMaps* maps = maps_.Of(run_.Session());
    return maps != nullptr ? static_cast<double>(maps_.Computed()) : -1.0;
  }
  // Cells per side of the maps that Maps last brought up to date.
  int MapSize() { return Current() != nullptr ? Current()->Size : 0; }
  // The map of neuron `neuron` of layer `layer` as red, green, blue and `alpha` bytes, cell by
  // cell row by row from the top; empty for a neuron the maps lack.
  val MapColours(int layer, int neuron, int alpha) {
    const NeuronMaps* maps = Current();
    const double* values = maps != nullptr ? maps->Map(layer, neuron) : nullptr;
    if (values == nullptr) return Bytes({});
    const auto cells = static_cast<std::size_t>(maps->Size) * static_cast<std::size_t>(maps->Size);
    std::string rgba(cells * 4, '\0');
    ::MapColours(values, cells, static_cast<std::uint8_t>(std::clamp(alpha, 0, 255)),
                 reinterpret_cast<std::uint8_t*>(rgba.data()));
    return Bytes(rgba);
  }
  // The outputs of that map, cell by cell row by row from the top; empty for a neuron the maps
  // lack.
  val MapValues(int layer, int neuron) {
    const NeuronMaps* maps = Current();
    const double* values = maps != nullptr ? maps->Map(layer, neuron) : nullptr;
    if (values == nullptr) return Doubles({});
    const auto cells = static_cast<std::size_t>(maps->Size) * static_cast<std::size_t>(maps->Size);
    return Doubles(std::vector<double>(values, values + cells));
  }
  // The ring around the spot where the agent stalled (see StallRingAt), or null.
  val StallSpot() const {
    const std::optional<Stall>& stall = run_.Session().CurrentStall();
    if (!stall) return val::null();
    const StallRing ring = StallRingAt(stall->X, stall->Y);
    val spot = val::object();
    spot.set("x", ring.X);
    spot.set("y", ring.Y);
    spot.set("radius", ring.Radius);
    spot.set("rgb", static_cast<double>(ring.Rgb));
    spot.set("width", ring.Width);
    spot.set("dash", Doubles(ring.Dash));
    return spot;
  }
  // "Proč se neučí?" for what is shown: the line and the button's caption (empty for none).
  // "Krok za krokem": takes the next example, or with `playfield` the playfield's, anew.
  void StepsTake(bool playfield) {
    steps_ = StepByStep(run_.Session(), playfield ? StepSource::Playfield : StepSource::Next);
  }
  void StepsNext() { steps_.Next(run_.Session()); }
  // Takes the example anew when the network shown changed; true when it did.
  bool StepsFollow() { return steps_.Follow(run_.Session()); }
  // The step shown: its progress and title, its lines as pieces {text, number} (number the
  // index of a number to explain, -1 for a text), layer, neuron, input of each place marked, and
  // whether it can be learned.
  val StepsView() const {
    const StepView& step = steps_.Current();
    val lines = val::array();
    int numbers = 0;
    for (const auto& line : step.Lines) {
      val pieces = val::array();
      for (const StepPiece& piece : line) {
        val out = val::object();
        out.set("text", piece.Text);
        out.set("number", piece.Value ? numbers++ : -1);
        pieces.call<void>("push", out);
      }
      lines.call<void>("push", pieces);
    }
    std::vector<std::int32_t> marked;
    for (const DiagramPlace& p : step.Marked)
      marked.insert(marked.end(), {p.Layer, p.Neuron, p.Input});
    val out = val::object();
    out.set("progress", steps_.Progress());
    out.set("title", step.Title);
    out.set("lines", lines);
    out.set("marked", Ints(marked));
    out.set("learnable", steps_.Learnable());
    return out;
  }
  std::string StepsExplain(int index) const { return steps_.ExplainNumber(index); }
  // "Naučit tento vzor": the run learns the example shown, recorded as its own step.
  void StepsLearn() {
    if (!steps_.Learnable()) return;
    run_.LearnExampleAt(steps_.At());
  }
  val StepsTexts() const {
    val texts = val::object();
    texts.set("title", std::string(Tr(kStepsTitle)));
    texts.set("hint", std::string(Tr(kStepsHint)));
    texts.set("nextName", std::string(Tr(kStepsNextName)));
    texts.set("nextHint", std::string(Tr(kStepsNextHint)));
    texts.set("sourceHint", std::string(Tr(kStepsSourceHint)));
    texts.set("sourceNext", std::string(Tr(kStepsSourceNext)));
    texts.set("sourcePlayfield", std::string(Tr(kStepsSourcePlayfield)));
    texts.set("learnName", std::string(Tr(kStepsLearnName)));
    texts.set("learnHint", std::string(Tr(kStepsLearnHint)));
    texts.set("numberHint", std::string(Tr(kStepsNumberHint)));
    return texts;
  }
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

  // The slider and the buttons under the curve.
  val History() const {
    const RunSession& s = run_.Session();
    const HistorySpan span = s.Span();
    val h = val::object();
    h.set("count", span.Count);
    h.set("at", span.At);
    const RunHistory& current = s.Histories().Current();
    h.set("best", current.Best().has_value());
    h.set("bestExamples", current.Best() ? current.Snapshots()[*current.Best()].Examples : -1.0);
    h.set("shown", s.Shown().has_value());
    h.set("entry", s.ShownEntry() != nullptr);
    return h;
  }

  // The curve as the session has it now, with the earlier runs whose numbers `hidden` (an array)
  // holds hidden by their legend entries (see CurveData); kept for PickCurve.
  val Curve(const val& hidden) {
    std::set<std::uint32_t> numbers;
    const auto count = hidden["length"].as<unsigned>();
    for (unsigned i = 0; i < count; ++i) numbers.insert(hidden[i].as<std::uint32_t>());
    curve_ = MakeCurveView(run_.Session(), numbers);
    return CurveData(curve_);
  }
  // The point of the curve last made nearest to the pointer at (x, y) on a plot of `width` by
  // `height` pixels (see PickCurvePoint): its run, snapshot, card and whether a click takes it;
  // null for none.
  val PickCurve(double width, double height, double x, double y) const {
    const std::optional<CurvePick> pick =
        PickCurvePoint(run_.Session().Histories(), curve_, {0.0, 0.0, width, height}, x, y);
    if (!pick || pick->Card.empty()) return val::null();
    val p = val::object();
    p.set("run", static_cast<double>(pick->Run));
    p.set("id", static_cast<double>(pick->Id));
    p.set("card", pick->Card);
    p.set("clickable", pick->Clickable);
    return p;
  }

 private:
  void Tell(const char* event) { events_.emplace_back(event); }
  const RecipeStep& StepAt(int i) const {
    static const RecipeStep kNone;
    const std::vector<RecipeStep>& steps = player_.Played().Steps;
    if (i < 0 || static_cast<std::size_t>(i) >= steps.size()) return kNone;
    return steps[static_cast<std::size_t>(i)];
  }

  // The maps of what is shown now (see Maps), or null.
  const NeuronMaps* Current() { return maps_.Of(run_.Session()); }

  RecordedRun run_;
  DemonstrationRecorder demos_;
  StepByStep steps_;
  ShownMaps maps_;
  DiagramScene diagram_;
  std::vector<std::string> events_;
  RecipePlayer player_;
  CurveView curve_;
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

namespace {

// The page's language: the tag of a language the run knows ("cs", "en"), or "" for another.
std::string KnownLanguage(const std::string& tag) {
  const std::optional<Language> language = ReadLanguage(tag);
  return language ? std::string(LanguageTag(*language)) : std::string();
}

// Sets the language the run's texts are made in; false for a tag it does not know.
bool SetPageLanguage(const std::string& tag) {
  const std::optional<Language> language = ReadLanguage(tag);
  if (language) SetLanguage(*language);
  return language.has_value();
}

// The language a link's fragment asks for (its lang= key), "" for none or a link not read.
std::string LinkLanguage(const std::string& fragment) {
  const std::optional<Recipe> recipe = ReadRecipe(fragment, nullptr);
  return recipe ? recipe->PageLanguage : std::string();
}

std::string Translate(const std::string& czech) { return std::string(Tr(czech)); }

// The controls' captions, accessible names and hints in the shown language, as the window shows
// them: [{id, caption, name, hint}], "" where a control has none of its own.
val ControlTexts() {
  val controls = val::array();
  for (std::size_t i = 0; i < kControlTextCount; ++i) {
    const std::string_view id = kControlTexts[i].Id;
    val c = val::object();
    c.set("id", std::string(id));
    c.set("caption", std::string(Tr(ControlCaption(id))));
    c.set("name", std::string(Tr(ControlName(id))));
    c.set("hint", std::string(Tr(ControlHint(id))));
    controls.call<void>("push", c);
  }
  return controls;
}

std::string ShownLanguageTag() { return std::string(LanguageTag(ShownLanguage())); }

}  // namespace
// A curve as the worker hands it to the page: per point its examples and the score's figures,
// kMapPointFields numbers each, exactly.
constexpr std::size_t kMapPointFields = 9;

val FlatCurve(const std::vector<CurvePoint>& curve) {
  std::vector<double> flat;
  for (const CurvePoint& p : curve) {
    const SteeringScore& s = p.Score;
    for (const double v : {p.Examples, s.HitRate, s.MedianTicks, s.MeanMissDistance,
                           s.DirectionAccuracy, s.Mse, static_cast<double>(s.Episodes),
                           static_cast<double>(s.Hits), static_cast<double>(s.Examples)})
      flat.push_back(v);
  }
  return Doubles(flat);
}

std::vector<CurvePoint> CurveOfFlat(const val& flat) {
  const std::vector<double> v = emscripten::convertJSArrayToNumberVector<double>(flat);
  std::vector<CurvePoint> curve;
  for (std::size_t at = 0; at + kMapPointFields <= v.size(); at += kMapPointFields) {
    CurvePoint p;
    p.Examples = v[at];
    p.Score.HitRate = v[at + 1];
    p.Score.MedianTicks = v[at + 2];
    p.Score.MeanMissDistance = v[at + 3];
    p.Score.DirectionAccuracy = v[at + 4];
    p.Score.Mse = v[at + 5];
    p.Score.Episodes = static_cast<std::int32_t>(v[at + 6]);
    p.Score.Hits = static_cast<std::int32_t>(v[at + 7]);
    p.Score.Examples = static_cast<std::int32_t>(v[at + 8]);
    curve.push_back(p);
  }
  return curve;
}

// The page's map of many runs ("Mapa běhů"): its boxes read, its runs handed to the workers one
// by one, their curves recorded as they end, and everything the map shows.
class PageMap {
 public:
  // Reads the boxes; "" when they make a map (which then replaces the one there was), else the
  // Czech refusal.
  std::string Read(const std::string& topology, const std::string& rates,
                   const std::string& momenta, const std::string& seeds,
                   const std::string& examples, const std::string& every) {
    RunMapSetup setup;
    if (auto refusal = ReadRunMapSetup({topology, rates, momenta, seeds, examples, every}, setup))
      return *refusal;
    map_.emplace(setup);
    return "";
  }
  // The boxes' texts of the default map.
  val Defaults() const {
    const RunMapTexts t = RunMapTextsOf(RunMapSetup{});
    val out = val::object();
    out.set("topology", t.Topology);
    out.set("rates", t.Rates);
    out.set("momenta", t.Momenta);
    out.set("seeds", t.Seeds);
    out.set("examples", t.Examples);
    out.set("every", t.ScoreEvery);
    return out;
  }
  // The map's controls and fixed texts.
  val MapTexts() const {
    val controls = val::array();
    for (std::size_t i = 0; i < kMapControlCount; ++i) {
      val c = val::object();
      c.set("id", std::string(kMapControls[i].Id));
      c.set("caption", std::string(Tr(kMapControls[i].Caption)));
      c.set("name", std::string(Tr(kMapControls[i].Name)));
      c.set("hint", std::string(Tr(kMapControls[i].Hint)));
      controls.call<void>("push", c);
    }
    val out = val::object();
    out.set("controls", controls);
    out.set("title", std::string(Tr(kMapTitle)));
    out.set("corner", std::string(Tr(kMapCorner)));
    out.set("noCell", std::string(Tr(kMapNoCellText)));
    out.set("legend", std::string(Tr(kMapLegend)));
    out.set("stopped", std::string(kMapStoppedText));
    return out;
  }
  int RunCount() const { return map_ ? static_cast<int>(map_->RunCount()) : 0; }
  int CellCount() const { return map_ ? static_cast<int>(map_->CellCount()) : 0; }
  int Columns() const { return map_ ? static_cast<int>(map_->Setup().Momenta.size()) : 0; }
  val RowHeadings() const {
    std::vector<std::string> texts;
    if (map_) {
      for (const double r : map_->Setup().Rates) texts.push_back(MapRateHeading(r));
    }
    return Texts(texts);
  }
  val ColumnHeadings() const {
    std::vector<std::string> texts;
    if (map_) {
      for (const double m : map_->Setup().Momenta) texts.push_back(MapMomentumHeading(m));
    }
    return Texts(texts);
  }
  // What a worker needs to make run `run`.
  val Job(int run) const {
    const MapRun& r = map_->Run(static_cast<std::size_t>(run));
    val job = val::object();
    job.set("run", run);
    job.set("topology", map_->Setup().Topology);
    job.set("rate", r.Rate);
    job.set("momentum", r.Momentum);
    job.set("seed", std::to_string(r.Seed));
    job.set("examples", static_cast<double>(map_->Setup().Examples));
    job.set("every", static_cast<double>(map_->Setup().ScoreEvery));
    return job;
  }
  void Record(int run, const val& curve, bool stopped) {
    map_->Record(static_cast<std::size_t>(run), CurveOfFlat(curve), stopped);
  }
  bool Ended(int run) const { return map_ && map_->Ended(static_cast<std::size_t>(run)); }
  int EndedCount() const { return map_ ? static_cast<int>(map_->EndedCount()) : 0; }
  int CellOf(int run) const {
    return static_cast<int>(map_->Run(static_cast<std::size_t>(run)).Cell);
  }
  std::string CellText(int cell) const { return map_->CellText(static_cast<std::size_t>(cell)); }
  std::string CellHint(int cell) const { return map_->CellHint(static_cast<std::size_t>(cell)); }
  std::string CellColour(int cell) const {
    return map_->CellColour(static_cast<std::size_t>(cell));
  }
  std::string CellHeading(int cell) const {
    return MapCellHeading(map_->Setup(), static_cast<std::size_t>(cell));
  }
  val RunsOf(int cell) const {
    std::vector<std::int32_t> runs;
    for (const std::size_t r : map_->RunsOf(static_cast<std::size_t>(cell)))
      runs.push_back(static_cast<std::int32_t>(r));
    return Ints(runs);
  }
  std::string RunText(int run) const { return map_->RunText(static_cast<std::size_t>(run)); }
  std::string ProgressText() const { return map_ ? map_->ProgressText() : ""; }
  std::string WorkersText(int workers) const { return MapWorkersText(workers); }
  std::string CommandLine() const { return map_ ? map_->CommandLine() : ""; }
  std::string RecipeOf(int run) const { return map_->RecipeOf(static_cast<std::size_t>(run)); }
  val SummaryBytes() const { return Bytes(map_ ? map_->SummaryCsv() : std::string()); }

 private:
  std::optional<RunMap> map_;
};

// A worker's run of the map: one session of its own, learned `slice` milliseconds at a time.
class PageMapJob {
 public:
  // Builds the run; "" or why it cannot.
  std::string Begin(const std::string& topology, double rate, double momentum,
                    const std::string& seed, double examples, double every) {
    try {
      RunMapSetup setup;
      setup.Topology = topology;
      setup.Examples = static_cast<std::int64_t>(examples);
      setup.ScoreEvery = static_cast<std::int64_t>(every);
      const std::optional<std::uint64_t> s = ReadSeed(seed);
      job_.emplace(setup, MapRun{0, rate, momentum, s.value_or(0)});
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
  bool Advance(double slice) {
    if (!job_) return false;
    const double until = emscripten_get_now() + slice;
    return job_->Advance([until] { return emscripten_get_now() >= until; });
  }
  void Stop() {
    if (job_) job_->Stop();
  }
  val Curve() const { return job_ ? FlatCurve(job_->Curve()) : Doubles({}); }
  bool Stopped() const { return job_ && job_->Stopped(); }
  double Learned() const { return job_ ? static_cast<double>(job_->Learned()) : 0.0; }

 private:
  std::optional<MapRunJob> job_;
};

EMSCRIPTEN_BINDINGS(tavomove) {
  emscripten::function("knownLanguage", &KnownLanguage);
  emscripten::function("setLanguage", &SetPageLanguage);
  emscripten::function("linkLanguage", &LinkLanguage);
  emscripten::function("translate", &Translate);
  emscripten::function("controlTexts", &ControlTexts);
  emscripten::function("shownLanguage", &ShownLanguageTag);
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
      .function("curveBytes", &PageRun::CurveBytes)
      .function("eventFileBytes", &PageRun::EventFileBytes)
      .function("tick", &PageRun::Tick)
      .function("play", &PageRun::Play)
      .function("newPositions", &PageRun::NewPositions)
      .function("steerTick", &PageRun::SteerTick)
      .function("demonstrationCount", &PageRun::DemonstrationCount)
      .function("demonstrationCountText", &PageRun::DemonstrationCountText)
      .function("clearDemonstrations", &PageRun::ClearDemonstrations)
      .function("demonstrationsCsv", &PageRun::DemonstrationsCsv)
      .function("loadDemonstrations", &PageRun::LoadDemonstrations)
      .function("learnDemonstrations", &PageRun::LearnDemonstrations)
      .function("demonstrationArrows", &PageRun::DemonstrationArrows)
      .function("teachTexts", &PageRun::TeachTexts)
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
      .function("scoreEditsPaused", &PageRun::ScoreEditsPaused)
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
      .function("diagram", &PageRun::Diagram)
      .function("diagramItemAt", &PageRun::DiagramItemAt)
      .function("diagramCentre", &PageRun::DiagramCentre)
      .function("diagramHas", &PageRun::DiagramHas)
      .function("hoverCardPlace", &PageRun::HoverCardPlace)
      .function("hoverCardShown", &PageRun::HoverCardShown)
      .function("keyHints", &PageRun::KeyHints)
      .function("shownShape", &PageRun::ShownShape)
      .function("shownWeights", &PageRun::ShownWeights)
      .function("shownOutputs", &PageRun::ShownOutputs)
      .function("cardLines", &PageRun::CardLines)
      .function("viewTexts", &PageRun::ViewTexts)
      .function("columnHeading", &PageRun::ColumnHeading)
      .function("biasBoxLabel", &PageRun::BiasBoxLabel)
      .function("weightBoxLabel", &PageRun::WeightBoxLabel)
      .function("savedToFileNote", &PageRun::SavedToFileNote)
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
      .function("outputRgb", &PageRun::OutputRgb)
      .function("maps", &PageRun::Maps)
      .function("mapSize", &PageRun::MapSize)
      .function("mapColours", &PageRun::MapColours)
      .function("mapValues", &PageRun::MapValues)
      .function("stallSpot", &PageRun::StallSpot)
      .function("stallLine", &PageRun::StallLine)
      .function("diagnosis", &PageRun::Diagnosis)
      .function("applyDiagnosisFix", &PageRun::ApplyDiagnosisFix)
      .function("stepsTake", &PageRun::StepsTake)
      .function("stepsNext", &PageRun::StepsNext)
      .function("stepsFollow", &PageRun::StepsFollow)
      .function("stepsView", &PageRun::StepsView)
      .function("stepsExplain", &PageRun::StepsExplain)
      .function("stepsLearn", &PageRun::StepsLearn)
      .function("stepsTexts", &PageRun::StepsTexts)
      .function("fieldNote", &PageRun::FieldNote)
      .function("scoringNote", &PageRun::ScoringNote)
      .function("shownStateLine", &PageRun::ShownStateLine)
      .function("shownScoreLine", &PageRun::ShownScoreLine)
      .function("history", &PageRun::History)
      .function("curve", &PageRun::Curve)
      .function("pickCurve", &PageRun::PickCurve);
  emscripten::class_<PageWorker>("PageWorker")
      .constructor<>()
      .function("begin", &PageWorker::Begin)
      .function("advance", &PageWorker::Advance)
      .function("stop", &PageWorker::Stop)
      .function("takeEvents", &PageWorker::TakeEvents);
  emscripten::class_<PageMap>("PageMap")
      .constructor<>()
      .function("read", &PageMap::Read)
      .function("defaults", &PageMap::Defaults)
      .function("texts", &PageMap::MapTexts)
      .function("runCount", &PageMap::RunCount)
      .function("cellCount", &PageMap::CellCount)
      .function("columns", &PageMap::Columns)
      .function("rowHeadings", &PageMap::RowHeadings)
      .function("columnHeadings", &PageMap::ColumnHeadings)
      .function("job", &PageMap::Job)
      .function("record", &PageMap::Record)
      .function("ended", &PageMap::Ended)
      .function("endedCount", &PageMap::EndedCount)
      .function("cellOf", &PageMap::CellOf)
      .function("cellText", &PageMap::CellText)
      .function("cellHint", &PageMap::CellHint)
      .function("cellColour", &PageMap::CellColour)
      .function("cellHeading", &PageMap::CellHeading)
      .function("runsOf", &PageMap::RunsOf)
      .function("runText", &PageMap::RunText)
      .function("progressText", &PageMap::ProgressText)
      .function("workersText", &PageMap::WorkersText)
      .function("commandLine", &PageMap::CommandLine)
      .function("recipeOf", &PageMap::RecipeOf)
      .function("summaryBytes", &PageMap::SummaryBytes);
  emscripten::class_<PageMapJob>("PageMapJob")
      .constructor<>()
      .function("begin", &PageMapJob::Begin)
      .function("advance", &PageMapJob::Advance)
      .function("stop", &PageMapJob::Stop)
      .function("curve", &PageMapJob::Curve)
      .function("stopped", &PageMapJob::Stopped)
      .function("learned", &PageMapJob::Learned);
}
