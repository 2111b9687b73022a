// Every lesson of the teacher's guide, docs/TEACHING.md: its links open as the page opens them,
// the goal is not met when a lesson opens, and the steps the lesson describes, carried out as a
// learner gives them, reach it.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "run/curve_file.h"
#include "run/lesson.h"
#include "run/recipe.h"

namespace {

// A lesson as the guide writes it: its heading, its links (one per language, "#task=..."), its
// steps as a link's keys, to be appended to a lesson link ("&batches=500&build=2-5-2"), and what
// the task panel says once they are taken, quoted after them („Cíl splněn po 500 …“).
struct GuideLesson {
  std::string Heading;
  std::vector<std::string> Links;
  std::vector<std::string> Steps;
  std::string Said;
};

// A lesson is named by its heading in a failure's message.
void PrintTo(const GuideLesson& lesson, std::ostream* out) { *out << lesson.Heading; }

constexpr std::string_view kLessonHeading = "## Lekce ";
constexpr std::string_view kStepsLine = "**Kroky";
constexpr std::string_view kLinkStart = "`#";

std::string GuideText() {
  std::ifstream in(TAVO_SOURCE_DIR "/docs/TEACHING.md", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lessons in the guide's order: a section per "## Lekce" heading, up to the next "## ".
std::vector<GuideLesson> ReadGuide() {
  std::vector<GuideLesson> lessons;
  std::istringstream text(GuideText());
  bool inLesson = false;
  for (std::string line; std::getline(text, line);) {
    if (line.rfind("## ", 0) == 0) {
      inLesson = line.rfind(kLessonHeading, 0) == 0;
      if (inLesson) lessons.push_back({line.substr(3), {}, {}, {}});
      continue;
    }
    if (!inLesson) continue;
    if (line.rfind(kStepsLine, 0) == 0) {
      const std::size_t open = line.find('`');
      const std::size_t close = line.find('`', open + 1);
      if (open == std::string::npos || close == std::string::npos) continue;
      lessons.back().Steps.push_back(line.substr(open + 1, close - open - 1));
      const std::size_t quote = line.find("„", close);
      const std::size_t unquote = line.find("“", quote);
      if (quote != std::string::npos && unquote != std::string::npos) {
        const std::size_t from = quote + std::string_view("„").size();
        lessons.back().Said = line.substr(from, unquote - from);
      }
      continue;
    }
    for (std::size_t at = line.find(kLinkStart); at != std::string::npos;
         at = line.find(kLinkStart, at + 1)) {
      // The link begins after the backtick, with its '#'.
      const std::size_t from = at + 1;
      const std::size_t close = line.find('`', from);
      const std::string link = close == std::string::npos ? "" : line.substr(from, close - from);
      // A lesson's link, "#task=…", or in English "#lang=en&task=…"; not a step's keys.
      if (link.rfind("#task=", 0) == 0 || link.rfind("#lang=en&task=", 0) == 0) {
        lessons.back().Links.push_back(link);
      }
    }
  }
  return lessons;
}

// The text with the spaces that group thousands as plain spaces, as the guide writes them.
std::string PlainSpaces(std::string text) {
  for (const std::string_view space : {"\u00A0", "\u202F", "\u2009"}) {
    for (std::size_t at = text.find(space); at != std::string::npos; at = text.find(space, at)) {
      text.replace(at, space.size(), " ");
    }
  }
  return text;
}

// The points of a curve, one a line, for a failure's message.
std::string PointsText(const std::vector<CurvePoint>& points) {
  std::ostringstream out;
  for (const CurvePoint& p : points) {
    out << "\n  " << p.Examples << ": hits " << p.Score.HitRate << ", direction "
        << p.Score.DirectionAccuracy << ", error " << p.Score.Mse;
  }
  return out.str();
}

// Carries out `recipe` as a learner gives its steps (each batch scored at its end, as "Učení"
// scores it), then scores an edit at its end as every front end does once the edits pause; the
// examples at which the goal is reached, if it is, and the curve's points in `points`.
std::optional<double> Reached(const Recipe& recipe, std::string* points) {
  RecordedRun run;
  const std::optional<std::string> refusal = run.Replay(recipe);
  EXPECT_EQ(refusal, std::nullopt) << *refusal;
  RunSession& session = run.Session();
  session.ScoreLatest();
  const std::vector<CurvePoint> curve = CurvePoints(session.Histories().Current());
  *points = PointsText(curve);
  return GoalReachedAt(recipe.Teaching.Goal, curve, session.Trainer().MainNetwork.SynapseCount);
}

TEST(TeachingGuide, EveryLessonHasItsLinksAndItsSteps) {
  const std::vector<GuideLesson> lessons = ReadGuide();
  ASSERT_FALSE(lessons.empty()) << "no \"## Lekce\" heading in docs/TEACHING.md";
  for (const GuideLesson& lesson : lessons) {
    SCOPED_TRACE(lesson.Heading);
    EXPECT_EQ(lesson.Links.size(), 2u) << "a link in Czech and one in English";
    EXPECT_EQ(lesson.Steps.size(), 1u);
    EXPECT_FALSE(lesson.Said.empty()) << "what the task panel says after the steps";
  }
}

class GuideLessonTest : public testing::TestWithParam<GuideLesson> {};

TEST_P(GuideLessonTest, OpensAndReachesItsGoalByItsSteps) {
  const GuideLesson& lesson = GetParam();
  ASSERT_FALSE(lesson.Links.empty());
  ASSERT_EQ(lesson.Steps.size(), 1u);
  std::vector<Recipe> opened;
  for (const std::string& link : lesson.Links) {
    SCOPED_TRACE(link);
    std::string error;
    const std::optional<Recipe> recipe = ReadRecipe(link, &error);
    ASSERT_TRUE(recipe) << error;
    EXPECT_FALSE(recipe->Teaching.Task.empty());
    ASSERT_FALSE(recipe->Teaching.Goal.empty());
    opened.push_back(*recipe);
  }
  // The languages differ in the task and the page's language only: one run, one goal.
  for (Recipe other : opened) {
    other.Teaching.Task = opened.front().Teaching.Task;
    other.PageLanguage = opened.front().PageLanguage;
    EXPECT_EQ(other, opened.front());
  }
  std::string points;
  EXPECT_EQ(Reached(opened.front(), &points), std::nullopt)
      << "the goal is met as the lesson opens:" << points;

  std::string error;
  const std::optional<Recipe> solved =
      ReadRecipe(lesson.Links.front() + lesson.Steps.front(), &error);
  ASSERT_TRUE(solved) << error;
  ASSERT_EQ(solved->Teaching, opened.front().Teaching);
  const std::optional<double> at = Reached(*solved, &points);
  EXPECT_NE(at, std::nullopt) << GoalLine(solved->Teaching.Goal) << ", not reached:" << points;
  EXPECT_EQ(PlainSpaces(GoalStateLine(at)), lesson.Said) << points;
}

std::string LessonName(const testing::TestParamInfo<GuideLesson>& info) {
  return "Lesson" + std::to_string(info.index + 1);
}

INSTANTIATE_TEST_SUITE_P(TeachingGuide, GuideLessonTest, testing::ValuesIn(ReadGuide()),
                         LessonName);

}  // namespace
