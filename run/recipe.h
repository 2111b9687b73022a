// The recipe of a run: the topology, seed, rule and scoring it began with and every command since
// that changed it, so that a link can repeat the run exactly; its text (a link's fragment, such
// as "topology=4-5-2&seed=7&rate=0.1&momentum=0.5&batches=2000,2000"), its reading with Czech
// refusals, and its recording as a front end drives the session.
//
// The text is a list of key=value pairs joined by '&', values percent-encoded, read in order.
// Before the first step, "topology", "seed", "rate", "momentum" and "scoring" say how the run
// began (RunSession::RepeatRun with that seed); a key left out takes its default: 4-5-2, 0, 0.1,
// 0.5, on. A bare "then" ends the start early, so that a first step written with one of those
// keys stays a step ("...&momentum=0.5&then&topology=2-5-2&batches=1000": the box changed before
// the first batch); the text has it only there. The steps after them:
//   batches=N,N,...  batches of N examples each, in order ("Učení"); "Start" is as the window
//                    leaves it: checked after a build, cleared by the first example learned
//   start=on|off     "Start" checked or not for the next batch, where it differs from that
//   topology=T       the topology box changed to T (its first number chooses the inputs)
//   build=T          the topology box set to T and "Vytvořit síť"
//   rate=R, momentum=M   the learning rule changed
//   scoring=on|off   scoring switched on or off (the network view opened or closed)
//   weight=L-N-I:V   the weight of input I of neuron N of layer L typed as V (exactly)
//   bias=L-N:V       the bias weight of neuron N of layer L typed as V
//   undo=K           K hand edits taken back (Ctrl+Z)
//   continue=ID      "Pokračovat odsud" from snapshot ID of the run; continue=R:ID from
//                    snapshot ID of earlier run R (1 the most recent)
//   example=AX,AY,TX,TY  "Naučit tento vzor": the example of agent and target at these
//                    positions (playfield pixels, exactly) learned on its own
//   demos=K:AX,AY,TX,TY,DX,DY;...  "Učit z ukázek": the learner's demonstrations (at most
//                    kMostLinkDemonstrations, directions -1, 0 or 1) learned in K passes
// A lesson's keys (run/lesson.h) belong to no step and may stand anywhere, each once; the text
// writes them first:
//   task=TEXT        the task shown above the playfield
//   hide=NAMES, lock=NAMES   controls hidden or locked, their names joined by ','
//   goal=CHECKS      checks such as hits>=95,weights<=30 that one scored point must all pass
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/lesson.h"
#include "run/session.h"

// One command of a recipe after its start.
struct RecipeStep {
  enum class Kind {
    Batch,
    Topology,
    Build,
    Rule,
    Scoring,
    Weight,
    Undo,
    Continue,
    Example,
    Demonstrations
  };
  Kind What = Kind::Batch;
  // Batch: the examples learned; Undo: the edits taken back.
  std::int64_t Count = 0;
  // Batch: "Start" checked; Scoring: switched on.
  bool On = false;
  // Topology, Build: the topology box's text.
  std::string Topology;
  LearningRule Rule;
  WeightPlace Place;
  double Value = 0.0;
  // Continue: the run (0 the current one) and the snapshot.
  std::size_t Run = 0;
  std::uint64_t Id = 0;
  // Example: where agent and target stood.
  Positions At;
  // Demonstrations: the learner's steps, learned in Count passes.
  std::vector<Demonstration> Shown;
  bool operator==(const RecipeStep&) const = default;
};

// How a run began and what was done with it since.
struct Recipe {
  std::string Topology = "4-5-2";
  std::uint64_t Seed = 0;
  LearningRule Rule;
  bool Scoring = true;
  std::vector<RecipeStep> Steps;
  // The lesson the link carries; empty for a link that is none.
  Lesson Teaching;
  // The language the page is to speak ("cs" or "en", the link's lang= key); empty when the link
  // names none.
  std::string PageLanguage;
  bool operator==(const Recipe&) const = default;
};

// The most examples one batch of a recipe may ask for.
inline constexpr std::int64_t kMostRecipeExamples = 1'000'000'000'000;

// The recipe as a link's fragment (without the '#'), in the shortest form that reads back the
// same.
std::string RecipeText(const Recipe& recipe);

// Reads a link's fragment (with or without its '#'); on a text that is not a recipe, returns
// nothing with the Czech message that says what is wrong in `error`. An empty text is no recipe
// and gets an empty message.
std::optional<Recipe> ReadRecipe(std::string_view text, std::string* error);

// The web page's address that a link made outside the page (the window's "Sdílet odkaz") opens,
// as the build sets it (TAVO_PAGE_ADDRESS); the page itself makes its links from its own address.
#ifndef TAVO_PAGE_ADDRESS
#define TAVO_PAGE_ADDRESS "https://example.org/tavomove/"
#endif
inline constexpr std::string_view kPageAddress = TAVO_PAGE_ADDRESS;

// The link that repeats `recipe`: `base` (a page's address without query and fragment), '#' and
// the recipe's text.
std::string RecipeLink(const Recipe& recipe, std::string_view base = kPageAddress);

// The recipe's part of what a user gives as a link (pasted, on the command line): the text after
// the first '#' of an address, or the whole text, blanks around it dropped, when it is no address
// (a fragment with or without its '#'); empty for an address without a fragment.
std::string_view LinkFragment(std::string_view link);

// Whether "Start" is checked once the network was replaced for `why`: a new network (built or
// repeated) starts afresh, a file's or a snapshot's weights go on.
bool StartAfter(Replaced why);

// The session as a front end of the window kind drives it, with the "Start" box and the recipe
// of the run recorded as it goes. Every command that changes the run goes through here; the
// session itself serves for everything else (play, selection, what is shown).
class RecordedRun {
 public:
  // A session whose histories keep within `historyBudget` bytes; nothing is built yet.
  explicit RecordedRun(std::size_t historyBudget = kHistoryBudget);

  RunSession& Session() { return session_; }
  const RunSession& Session() const { return session_; }

  // The "Start" box: whether the next batch's first example starts the network afresh. Checked
  // by a build, cleared by a load, by going on from a snapshot and by the first example learned.
  bool Start() const { return start_; }
  void SetStart(bool checked) { start_ = checked; }

  // The recipe that repeats the run as it stands (its earlier runs since it began included);
  // nothing when the run began from a file or goes back to a run from before its recipe.
  const std::optional<Recipe>& CurrentRecipe() const { return recipe_; }
  // The lesson of the last recipe begun: it stays for the runs made after it, so that its link
  // carries it on.
  const Lesson& CurrentLesson() const { return lesson_; }

  // The session's commands, recorded. See RunSession for each.
  void SetTopology(std::string topology);
  void RepeatRun(std::uint64_t seed);
  void Build();
  std::string LoadText(std::string_view text, SavedRun* run = nullptr);
  std::string Load(const std::string& fileName, SavedRun* run = nullptr);
  std::int64_t LearnBatch(std::int64_t count, const SessionProgress& keepGoing = {});
  void SetScoring(bool wanted);
  bool SetRule(const LearningRule& rule);
  std::optional<std::string> TypeRule(std::string_view rate, std::string_view momentum);
  bool ContinueFromShown();
  bool EditWeight(const WeightPlace& place, double value, std::string* error);
  bool TypeWeight(const WeightPlace& place, std::string_view text, std::string* error);
  bool UndoEdit();
  LearningTrace LearnExampleAt(const Positions& at);
  std::int64_t LearnDemonstrations(const std::vector<Demonstration>& demonstrations,
                                   std::int32_t passes);

  // A batch learned elsewhere (run/batch.h): the job to hand over, and the adoption of the
  // events that came back; true once the batch's end was adopted.
  std::string BeginBatch(std::int64_t count);
  bool AdoptBatch(std::string_view events, std::int64_t* learned = nullptr);

  // Starts the run of `recipe` afresh: its rule, scoring and topology, then RepeatRun with its
  // seed. Throws NetworkTooLargeError, changing nothing.
  void BeginRecipe(const Recipe& recipe);
  // Carries out one step as the user would (a batch with LearnBatch); a step the run cannot take
  // (a weight it lacks, a snapshot it has not, a network too large) returns the Czech message.
  std::optional<std::string> Apply(const RecipeStep& step);
  // BeginRecipe and every step in order; the first refusal ends it and is returned.
  std::optional<std::string> Replay(const Recipe& recipe);

 private:
  void Note(RecipeStep step);
  // Learns by `learn` on from what is shown, as a step of its own that the recipe notes.
  template <class Learn>
  auto LearnOwnStep(RecipeStep step, const Learn& learn);
  void NoteTopology();
  void NoteRule();
  // A batch that learned `learned` examples with "Start" as `start` left it; none for 0.
  void NoteBatch(std::int64_t learned, bool start);
  void NoteContinue(const std::optional<ShownSnapshot>& shownBefore);
  bool WithinRecipe(std::size_t run) const;
  std::uint64_t LatestId() const;
  void NoteEdit(const std::optional<ShownSnapshot>& shownBefore, bool within,
                std::uint64_t latestBefore, const WeightPlace& place);

  RunSession session_;
  bool start_ = false;
  std::optional<Recipe> recipe_;
  Lesson lesson_;
  // What the recipe says the box, the rule and the scoring are now.
  std::string topology_;
  LearningRule rule_;
  bool scoring_ = false;
  // The first run the recipe made, so that an earlier run can be told from one before it.
  std::uint32_t firstRun_ = 0;
  // The batch handed over: the "Start" it began with.
  bool batchStart_ = false;
};

// What the lesson form ("Vytvořit úlohu…") asks for: the task, the controls to hide and to lock
// (names of LessonControls), the goal as typed, and whether the lesson begins where the run began
// (topology, seed, rule and scoring, its learning left to the learner) or repeats it as it stands.
struct LessonDraft {
  std::string Task;
  std::vector<std::string> Hide;
  std::vector<std::string> Lock;
  std::string Goal;
  bool FromStart = true;
};

// The longest lesson link the form gives: a QR code (byte mode, lowest error correction) holds at
// most 2 953 bytes.
inline constexpr std::size_t kMostLessonLink = 2900;

// The link of the lesson `draft` over the run of `run`, after `base` (see RecipeLink); nothing
// with the Czech reason in `error` for a goal that does not read, a control that is no control or
// both hidden and locked, a task too long for a link, or a run that no link repeats.
std::optional<std::string> LessonLink(const RecordedRun& run, const LessonDraft& draft,
                                      std::string_view base, std::string* error);

// Where the current run of `run` reached the goal of its lesson (GoalReachedAt on the run's scored
// points, with its network's weights); nothing while it has not or when there is no goal.
std::optional<double> LessonGoalReachedAt(const RecordedRun& run);

// Plays a recipe on a RecordedRun a step at a time, so that a front end hands each batch to its
// worker (or learns it in place) and shows the replay's progress between steps; every other step
// the player carries out itself.
class RecipePlayer {
 public:
  struct Next {
    enum class Kind {
      Batch,    // learn Count examples: BeginBatch (a worker) or LearnBatch, then Step again
      Done,     // a step carried out; Step again
      Refused,  // the run could not take the step: Message says so in Czech; the replay is over
      End,      // every step done
    };
    Kind What = Kind::End;
    std::int64_t Count = 0;
    std::string Message;
  };

  // Reads `link` (LinkFragment) and begins its run on `run`, which must outlive the replay.
  // Returns the Czech refusal when the link cannot be read or its run begun (an empty message
  // for a text that holds no recipe, changing nothing), else nothing.
  std::optional<std::string> Open(RecordedRun& run, std::string_view link);
  std::optional<std::string> Open(RecordedRun& run, const Recipe& recipe);

  // The next step: a batch is announced (and stays the next step until it is learned), any other
  // step carried out.
  Next Step();
  // The batch announced, with "Start" as the recipe has it, handed to a worker
  // (RecordedRun::AdoptBatch takes its events back) or learned here. Its end is scored only on
  // the grid of scored points unless no batch follows it, so that a replay of many small batches
  // scores as one long batch would.
  std::string BeginBatch();
  std::int64_t LearnBatch(const SessionProgress& keepGoing = {});
  // Ends a replay early (a cancel): the network it stopped at gets the score its batch left out.
  void Stop();

  bool Playing() const { return run_ != nullptr; }
  // The recipe played (empty before Open), the index of the step under way, and the examples of
  // its batches from step `from` on.
  const Recipe& Played() const { return recipe_; }
  std::size_t At() const { return at_; }
  std::int64_t Examples(std::size_t from = 0) const;

 private:
  // Whether a batch follows the step under way.
  bool BatchLater() const;

  RecordedRun* run_ = nullptr;
  Recipe recipe_;
  std::size_t at_ = 0;
};
