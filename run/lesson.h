// A lesson that a link carries beside its run: a task for the learner, the controls hidden or
// locked so that the page stays on the point, and a goal judged on the run's scored points; the
// Czech lines that show it. The recipe (run/recipe.h) reads and writes its keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/steering_score.h"

// One check of a goal, such as "hits>=95": a figure of a scored point held to a bound.
struct GoalCheck {
  enum class Figure { Hits, Weights, Examples, Direction, Error };
  Figure What = Figure::Hits;
  // True for "<=", false for ">=".
  bool AtMost = false;
  // Hits and Direction in percent, Error as the mean squared error, the others as counts.
  double Value = 0.0;
  bool operator==(const GoalCheck&) const = default;
};

// What a lesson asks of the page; empty everywhere for a link that is no lesson.
struct Lesson {
  // The task, as the teacher wrote it (UTF-8).
  std::string Task;
  // Controls by their names (LessonControls), in the order the link gives them.
  std::vector<std::string> Hide;
  std::vector<std::string> Lock;
  // Every check must hold at one scored point for the goal to be reached.
  std::vector<GoalCheck> Goal;
  bool Empty() const { return Task.empty() && Hide.empty() && Lock.empty() && Goal.empty(); }
  bool operator==(const Lesson&) const = default;
};

// Whether `lesson` hides the whole network view ("preview"): the run is scored all the same, so
// that its goal is judged though nothing shows the scores.
bool HidesView(const Lesson& lesson);

// The names a lesson may hide or lock: the page's data-control names of what a learner works
// with, and "preview" for the whole network view.
const std::vector<std::string_view>& LessonControls();

// Reads the names of `key` ("hide" or "lock") joined by ','; on a name that is no control, or
// none at all, returns nothing with the Czech reason in `error`.
std::optional<std::vector<std::string>> ReadLessonControls(std::string_view key,
                                                           std::string_view text,
                                                           std::string* error);

// Reads a goal such as "hits>=95,weights<=30"; on anything else returns nothing with the Czech
// reason in `error`.
std::optional<std::vector<GoalCheck>> ReadGoal(std::string_view text, std::string* error);

// The goal as ReadGoal reads it back ("hits>=95,weights<=30").
std::string GoalText(const std::vector<GoalCheck>& goal);

// The examples of the first point of `points` at which every check of `goal` holds for a network
// of `weights` weights; nothing when none does or the goal is empty. A figure not measured (NaN)
// holds no check.
std::optional<double> GoalReachedAt(const std::vector<GoalCheck>& goal,
                                    const std::vector<CurvePoint>& points, std::int64_t weights);

// The goal in Czech ("Cíl: zásah aspoň 95 %, nejvýš 30 vah"); empty for no goal.
std::string GoalLine(const std::vector<GoalCheck>& goal);
// Whether the goal is reached, and after how many examples learned, in Czech.
std::string GoalStateLine(const std::optional<double>& reachedAt);

// The lesson panel's texts: its heading, the fold button's caption when the task is shown and
// when it is folded, its hint, and the hint of a control the lesson locks.
struct LessonTexts {
  std::string Heading;
  std::string Fold;
  std::string Unfold;
  std::string FoldHint;
  std::string PanelName;
  std::string Locked;
};
const LessonTexts& LessonPanelTexts();

// The Czech caption of the control `name` of LessonControls, as the lesson form lists it.
std::string LessonControlCaption(std::string_view name);

// The lesson form's texts ("Vytvořit úlohu…"): its button, title, fields, choices and hints.
struct LessonFormTexts {
  std::string Button;
  std::string ButtonHint;
  std::string Title;
  std::string Task;
  std::string TaskHint;
  std::string Controls;
  std::string Keep;
  std::string Hide;
  std::string Lock;
  std::string ControlHint;
  std::string Goal;
  std::string GoalHint;
  std::string FromStart;
  std::string FromStartHint;
  std::string Make;
  std::string MakeHint;
  std::string Link;
  std::string LinkHint;
  std::string Copy;
  std::string CopyHint;
  std::string Code;
  std::string CodeHint;
  std::string Close;
};
const LessonFormTexts& LessonFormTextsOf();
