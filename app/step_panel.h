// The panel "Krok za krokem" of the network view: one example learned step by step with the
// engine's own numbers (run/step_by_step), the choice of the example, "Další krok" (N) and
// "Naučit tento vzor"; each step marks in the diagram what it is about, and a click on a number
// says what it is.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <functional>
#include <vector>

#include "app/network_diagram.h"
#include "run/recipe.h"
#include "run/session.h"
#include "run/step_by_step.h"

class StepPanel : public QGroupBox {
 public:
  // A panel over the recorded run `run` (not owned, outliving the panel) inside `parent`: it reads
  // the session's shown network and learns an example as a recorded step of the run's link.
  StepPanel(RecordedRun& run, QWidget* parent = nullptr);

  // Controls.
  // Which example: the next one the run would learn, or the playfield's.
  QRadioButton* RadioDalsiVzor;
  QRadioButton* RadioZPlochy;
  QPushButton* ButtonDalsiKrok;
  QPushButton* ButtonNaucit;
  QLabel* LabelKrok;
  QLabel* LabelRadky;
  QScrollArea* ScrollRadky;
  QLabel* LabelVysvetleni;

  // The steps shown.
  const StepByStep& Steps() const { return steps_; }
  // Takes the example anew from its source and shows its first step.
  void Retake();
  // Takes the example anew when the network, the rule or the topology changed since it was
  // taken (the playfield's moves alone do not retake it).
  void Follow();
  // Shows the next step, or the first again after the last ("Další krok").
  void ButtonDalsiKrokClick(QObject* Sender);
  // Learns the example shown, by the step shown, as the run's own command ("Naučit tento vzor").
  void ButtonNaucitClick(QObject* Sender);
  // Says what number `index` of the step shown is.
  void Explain(int index);

  // Hears what the diagram should mark; called at every step shown.
  std::function<void(const std::vector<DiagramItem>& marked)> OnMarked;

 private:
  void Show();

  RecordedRun& run_;
  RunSession& session_;
  StepByStep steps_;
};
