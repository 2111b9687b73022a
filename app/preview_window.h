// The second window "TavoMove – náhled sítě": the live network diagram, whose weights can be
// typed or turned by hand; the learning curve of the run and of up to three runs before it, and
// a slider through the run's history; the learning rate and momentum; the run's seed with the
// "Opakovat" command; and the switch of the steering field. It hears of the run from the run
// model only.
#pragma once

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>
#include <QSize>
#include <QSlider>
#include <QWidget>
#include <cstdint>
#include <optional>

#include "app/learning_curve.h"
#include "app/network_view.h"
#include "app/run_model.h"
#include "app/window_pair.h"

// The network view. Its geometry, whether it was open and the field switch outlast the run
// (QSettings, organisation and program "TavoMove", group "NahledSite").
class PreviewWindow : public QWidget {
 public:
  // Shows the run of `run`; opens itself when the window pair asks (F2, "Náhled sítě").
  PreviewWindow(RunModel& run, WindowPair& pair);
  ~PreviewWindow() override;

  // True when the window was open when the program last ended.
  static bool WasOpen();

  // Controls.
  QLabel* LabelSeminko;
  QLineEdit* EditSeminko;
  QPushButton* ButtonOpakovat;
  QCheckBox* CheckBoxPole;
  QLabel* LabelPole;
  NetworkView* ViewSit;
  QLabel* LabelZastaveni;
  QLabel* LabelRychlost;
  QLineEdit* EditRychlost;
  QLabel* LabelSetrvacnost;
  QLineEdit* EditSetrvacnost;
  LearningCurve* ChartUceni;
  QSlider* SliderHistorie;
  QPushButton* ButtonNejlepsi;
  QPushButton* ButtonPosledni;
  QPushButton* ButtonPokracovat;
  QLabel* LabelStav;
  QLabel* LabelHodnoceni;

  // True while the window is open (shown, minimised or not).
  bool IsOpen() const { return open_; }

  // Reads the seed box and repeats the run from it, or says in Czech what a seed must be.
  void ButtonOpakovatClick(QObject* Sender);
  // Takes the learning rate and momentum typed, or says in Czech what they must be.
  void EditRychlostChanged(QObject* Sender);
  // Makes the snapshot shown the run's.
  void ButtonPokracovatClick(QObject* Sender);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void CreateControls();
  void ConnectControls();
  void ConnectRun();
  void Answer(ViewRequest request);
  void Open();
  void Place();
  void Remember(bool open);
  void ShowSeed();
  void ShowNames();
  void ShowRule();
  void ShowNotes();
  void ShowHistory();
  void ShowStall();
  void ShowWeightCard();
  void TypeWeight(const DiagramItem& item, const QString& text);
  void StepWeight(const DiagramItem& item, double step);

  RunModel& run_;
  RunSession& session_;
  WindowPair& pair_;
  bool everShown_ = false;
  bool open_ = false;
  int stepsSeen_ = 0;
  int pointsAdded_ = 0;
  QElapsedTimer lastDrawn_;
};
