// The second window "TavoMove – náhled sítě": the live network diagram, the learning curve, the
// run's seed with the "Opakovat" command, and the switch of the steering field.
#pragma once

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "app/learning_curve.h"
#include "app/network_view.h"
#include "run/trainer.h"

// Shows the run of `trainer` and hears from the main window of every change: a tick, a network
// built or loaded, a batch with its progress steps. It scores the network for the curve only
// while it is open. Its geometry, whether it was open and the field switch outlast the run
// (QSettings, organisation and program "TavoMove", group "NahledSite").
class PreviewWindow : public QWidget {
 public:
  // Reads the topology box and the playfield's geometry through the two functions, at each use.
  PreviewWindow(MoveTrainer& trainer, std::function<std::string()> topology,
                std::function<PlayGeometry()> geometry);
  ~PreviewWindow() override;

  // True when the window was open when the program last ended.
  static bool WasOpen();

  // Controls.
  NetworkView* ViewSit;
  LearningCurve* ChartUceni;
  QLabel* LabelSeminko;
  QLineEdit* EditSeminko;
  QPushButton* ButtonOpakovat;
  QCheckBox* CheckBoxPole;
  QLabel* LabelPole;
  QLabel* LabelHodnoceni;

  // Called with the seed typed when "Opakovat" is pressed and the seed reads well.
  std::function<void(std::uint64_t seed)> OnRepeat;
  // Called when the steering field is switched on or off, and when the window opens or closes.
  std::function<void()> OnFieldSwitched;
  // Called when the window has been closed, by the user or by Toggle.
  std::function<void()> OnClosed;

  // Opens the window (or closes it when open), remembering the choice for the next run. Opened
  // for the first time without a remembered place, it goes beside `beside` (the main window's
  // frame) where the screen has room.
  void Toggle(const QRect& beside);
  // True while the window is open.
  bool IsOpen() const { return open_; }
  // True when the steering field is to be drawn: the window is open and the box checked.
  bool FieldWanted() const;

  // The network stepped (a play tick): the diagram follows.
  void NetworkStepped();
  // The network was replaced by a build, a load or a repeated run: a new curve starts.
  void NetworkReplaced();
  // A batch begins; `restart` tells that its first example starts the network afresh.
  void BatchStarting(bool restart);
  // A progress step of a long batch: the diagram follows, and the curve gains a point while
  // scoring takes no more than a fifth of the batch's time.
  void BatchStep();
  // The batch ended after `learned` examples: the curve gains a point if any were learned.
  void BatchEnded(std::int32_t learned);

  // Reads the seed box and hands the seed to OnRepeat, or says in Czech what a seed must be.
  void ButtonOpakovatClick(QObject* Sender);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void ScoreNow();
  void ShowSeed();
  void ShowNames();
  void ShowFieldNote();
  void Remember(bool open);

  MoveTrainer& trainer_;
  std::function<std::string()> topology_;
  std::function<PlayGeometry()> geometry_;
  std::uint64_t shownSeed_ = 0;
  bool seedShown_ = false;
  bool everShown_ = false;
  bool open_ = false;

  QElapsedTimer batchClock_;
  qint64 scoringTime_ = 0;
  QElapsedTimer lastDrawn_;
  int stepsSeen_ = 0;
  int stepsScored_ = 0;
};
