/*
 * Shows a lesson's task and goal in a foldable panel, and applies the lesson's hiding and locking
 * to a window's widgets. The two classes work independently, each from the Lesson it is given.
 * LessonControlSet must have its widgets registered with Add before Apply can find them; Apply
 * remembers what it changed so that the next call can undo it, and Reapply enforces the same state
 * again.
 */
#include "app/lesson_panel.h"

#include <QVBoxLayout>
#include <algorithm>

#include "run/lesson.h"

namespace {

QString FromBytes(const std::string& text) { return QString::fromStdString(text); }

QLabel* WrappingLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

LessonPanel::LessonPanel(QWidget* parent) : QFrame(parent) {
  const LessonTexts& texts = LessonPanelTexts();
  setFrameShape(QFrame::StyledPanel);
  setAccessibleName(FromBytes(texts.PanelName));
  LabelNadpis = new QLabel(FromBytes(texts.Heading), this);
  QFont bold = LabelNadpis->font();
  bold.setBold(true);
  LabelNadpis->setFont(bold);
  ButtonUloha = new QPushButton(FromBytes(texts.Fold), this);
  ButtonUloha->setToolTip(FromBytes(texts.FoldHint));
  ButtonUloha->setAccessibleDescription(ButtonUloha->toolTip());
  ButtonUloha->setAutoDefault(true);
  LabelUloha = WrappingLabel(this);
  LabelUloha->setAccessibleDescription(FromBytes(texts.Heading));
  LabelCil = WrappingLabel(this);
  LabelStav = WrappingLabel(this);
  auto* head = new QHBoxLayout;
  head->addWidget(LabelNadpis);
  head->addStretch(1);
  head->addWidget(ButtonUloha);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 4, 6, 4);
  layout->setSpacing(2);
  layout->addLayout(head);
  layout->addWidget(LabelUloha);
  layout->addWidget(LabelCil);
  layout->addWidget(LabelStav);
  // The task's visibility is the fold state, so no separate flag is kept: a visible task gets
  // folded, a hidden one unfolded.
  connect(ButtonUloha, &QPushButton::clicked, this, [this] { Fold(LabelUloha->isVisible()); });
  hide();
}

void LessonPanel::ShowLesson(const Lesson& lesson) {
  LabelUloha->setText(FromBytes(lesson.Task));
  LabelCil->setText(FromBytes(GoalLine(lesson.Goal)));
  LabelCil->setVisible(!lesson.Goal.empty());
  LabelStav->setVisible(!lesson.Goal.empty());
  ButtonUloha->setVisible(!lesson.Task.empty());
  setVisible(!lesson.Task.empty() || !lesson.Goal.empty());
  // Comes last because it tests the task text set above and reports the new size once the other
  // lines are shown or hidden.
  Fold(false);
}

void LessonPanel::ShowGoalState(const std::string& line, bool reached) {
  LabelStav->setText(FromBytes(line));
  QFont font = LabelStav->font();
  font.setBold(reached);
  LabelStav->setFont(font);
}

void LessonPanel::Fold(bool folded) {
  const LessonTexts& texts = LessonPanelTexts();
  // An empty task stays hidden even when unfolded, as in a lesson with only a goal.
  LabelUloha->setVisible(!folded && !LabelUloha->text().isEmpty());
  ButtonUloha->setText(FromBytes(folded ? texts.Unfold : texts.Fold));
  if (OnResized) OnResized();
}

void LessonControlSet::Add(std::string_view name, std::vector<QWidget*> widgets) {
  controls_[std::string(name)] = std::move(widgets);
}

// Undoes the previous lesson first; otherwise the hints saved below could be the locked text
// instead of the widgets' own.
void LessonControlSet::Apply(const Lesson& lesson) {
  for (QWidget* widget : hidden_) widget->show();
  for (const Locked& locked : locked_) {
    locked.Widget->setEnabled(true);
    locked.Widget->setToolTip(locked.Hint);
  }
  hidden_.clear();
  locked_.clear();
  barred_.clear();
  const auto found = [&](const std::string& name) -> const std::vector<QWidget*>* {
    const auto at = controls_.find(name);
    return at == controls_.end() ? nullptr : &at->second;
  };
  for (const std::string& name : lesson.Hide) {
    // A name not registered here is skipped and does not count as barred.
    if (const std::vector<QWidget*>* widgets = found(name)) {
      hidden_.insert(hidden_.end(), widgets->begin(), widgets->end());
      barred_.push_back(name);
    }
  }
  for (const std::string& name : lesson.Lock) {
    if (const std::vector<QWidget*>* widgets = found(name)) {
      for (QWidget* widget : *widgets) locked_.push_back({widget, widget->toolTip()});
      barred_.push_back(name);
    }
  }
  // Replaced only after all hints are saved: a widget registered under two locked names would
  // otherwise save the locked text as its own hint.
  const QString lockedHint = QString::fromStdString(LessonPanelTexts().Locked);
  for (const Locked& locked : locked_) locked.Widget->setToolTip(lockedHint);
  Reapply();
}

void LessonControlSet::Reapply() {
  for (QWidget* widget : hidden_) widget->hide();
  for (const Locked& locked : locked_) locked.Widget->setEnabled(false);
}

// Compares names, not widgets: when two names share a widget, barring one does not bar the other,
// so a caller must ask for both.
bool LessonControlSet::Barred(std::string_view name) const {
  return std::find(barred_.begin(), barred_.end(), name) != barred_.end();
}
