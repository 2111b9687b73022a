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

// Where the main window (frame `main`, its controls above `controlsBottom`) and the network view
// (frame size `view`, at least `least`) go on the screen area `room`: the view beside the main
// window where there is room; else the main window moved so that both fit, centred; else the
// view narrowed to fit beside it; and on a screen too small for both, the view at the screen's
// right edge below the main window's controls, the main window at the left edge.
struct PairPlace {
  QPoint Main;
  QRect View;
};
PairPlace PlaceBeside(const QRect& main, int controlsBottom, const QSize& view, const QSize& least,
                      const QRect& room);

// The network view. Its geometry, whether it was open and the field switch outlast the run
// (QSettings, organisation and program "TavoMove", group "NahledSite").
class PreviewWindow : public QWidget {
 public:
  // Shows the run of `run`; opens itself when the run model asks (F2, "Náhled sítě").
  explicit PreviewWindow(RunModel& run);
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
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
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
  bool everShown_ = false;
  bool open_ = false;
  int stepsSeen_ = 0;
  int pointsAdded_ = 0;
  QElapsedTimer lastDrawn_;
};
