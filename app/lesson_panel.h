// The lesson a link carries, as the windows show it: the panel with its task (which the learner
// can fold away), its goal and whether the run has reached it, with the texts the page shows; and
// the controls it hides or locks, found by the names the link gives them (LessonControls).
#pragma once

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "run/lesson.h"

class LessonPanel : public QFrame {
 public:
  explicit LessonPanel(QWidget* parent);

  // Shows the task and goal of `lesson`, the task unfolded; hidden for a lesson with neither.
  void ShowLesson(const Lesson& lesson);
  // The line that says whether the goal is reached (GoalStateLine).
  void ShowGoalState(const std::string& line, bool reached);
  // Hears the panel change its height (a fold), so that the window makes room for it.
  std::function<void()> OnResized;

  QLabel* LabelNadpis;
  QPushButton* ButtonUloha;
  QLabel* LabelUloha;
  QLabel* LabelCil;
  QLabel* LabelStav;

 private:
  void Fold(bool folded);
};

// A window's controls by their lesson names, each with the captions that name it; hides and locks
// them as a lesson says, and gives them back as they were for the next lesson.
class LessonControlSet {
 public:
  void Add(std::string_view name, std::vector<QWidget*> widgets);
  void Apply(const Lesson& lesson);
  // Hides and locks again what the lesson does, after the window showed or enabled its controls
  // anew.
  void Reapply();
  // Whether the lesson hides or locks the control `name`, so that no key does what it would.
  bool Barred(std::string_view name) const;

 private:
  struct Locked {
    QWidget* Widget = nullptr;
    QString Hint;
  };
  std::map<std::string, std::vector<QWidget*>, std::less<>> controls_;
  std::vector<std::string> barred_;
  std::vector<QWidget*> hidden_;
  std::vector<Locked> locked_;
};
