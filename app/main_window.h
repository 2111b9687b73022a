// The main window TFormBase: the controls of the movement trainer, their handlers, and the
// mirroring of the run's state onto the widgets. It hears of the run from the run model only.
#pragma once

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "app/file_dialog.h"
#include "app/lesson_panel.h"
#include "app/run_model.h"
#include "app/window_pair.h"
#include "run/demonstration_recorder.h"
#include "run/recipe.h"
#include "run/trainer.h"

class SteeringFieldView;
class NeuronMapView;

// A flat area of plain colour that reports every mouse press on its own surface; presses on a
// child panel stay with the child.
class PanelFrame : public QFrame {
 public:
  // Makes a panel of `colour` inside `parent`.
  PanelFrame(QWidget* parent, const QColor& colour);

  // Called with the button, the modifiers and the press position in panel pixels; may be empty.
  std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, int, int)> OnMouseDown;
  // Called with an arrow key's steps (dx, dy of -1, 0 or 1) and whether Shift is held, while
  // the panel has the focus; may be empty.
  std::function<void(int, int, bool)> OnArrow;

 protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

// While installed on the application, cancels the progress `Dialog` on Escape, whichever widget
// the key was meant for.
class EscapeCancels : public QObject {
 public:
  QPointer<QProgressDialog> Dialog;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// Sets a label's text and resizes the label to it; a right-aligned label keeps its right edge.
void SetCaption(QLabel* label, const QString& text);

// The program's main window, 623 x 737 pixels of client area, fixed in size; "Náhled sítě" and F2
// open and close the second window, the network view, through the window pair.
class TFormBase : public QWidget {
 public:
  // Creates every control for the run of `run`, one of the windows of `pair`, then runs
  // FormCreate.
  TFormBase(RunModel& run, WindowPair& pair, QWidget* parent = nullptr);
  ~TFormBase() override;

  // The run that both windows show.
  RunModel& Run;
  // The two windows' shared state: the view's open state, the field wanted, the frames.
  WindowPair& Pair;
  // The unit's globals: MainNetwork, NetName, NetType, AppDir and the four positions.
  MoveTrainer& Trainer;

  // Controls, named as in the window's design.
  QLineEdit* EditNet;
  QLabel* Label1;
  QPushButton* ButtonBuild;
  QTimer* Timer;
  QLabel* ImageIkona;
  QLabel* LabelSynapse;
  QPushButton* BitBtnSave;
  QPushButton* BitBtnLoad;
  FileDialog OpenDialog;
  FileDialog SaveDialog;
  QFrame* Panel;
  QFrame* PanelPlay;
  QFrame* PanelPoint;
  QLabel* Label2;
  QLineEdit* EditPocet;
  QPushButton* ButtonUceni;
  QCheckBox* CheckBoxStart;
  QLabel* LabelX;
  QLabel* LabelY;
  QPushButton* ButtonPozice;
  QLabel* Label3;
  QLabel* LabelCelkem;
  QCheckBox* CheckBoxOkamzite;
  QLabel* Label4;
  QPushButton* ButtonNahled;

  // The steering field, a layer of the playfield under the two squares.
  SteeringFieldView* PaintBoxPole;
  // The map of the neuron selected in the view with its maps on, a layer under the field.
  NeuronMapView* PaintBoxMapa;

  // "Učit ukázkou" and, in place of Label4 while it is on, the demonstrations' controls; their
  // arrows are a layer of the playfield while teaching.
  QCheckBox* CheckBoxUkazkou;
  QLabel* LabelUkazek;
  QLabel* LabelPruchodu;
  QSpinBox* EditPruchodu;
  QPushButton* ButtonUcitUkazky;
  QPushButton* ButtonSmazatUkazky;
  QPushButton* ButtonUlozitUkazky;
  QPushButton* ButtonNacistUkazky;
  SteeringFieldView* PaintBoxUkazky;
  FileDialog DemonstrationsOpenDialog;
  FileDialog DemonstrationsSaveDialog;
  // The learner's demonstrations and the rule of a steered tick.
  DemonstrationRecorder Demonstrations;
  // The lesson of the link opened, under the playfield: its task, goal and the goal's state.
  LessonPanel* PanelUloha;

  // Seeds the positions from the clock, sets the hint pause, records AppDir, builds "4-5-2" and
  // places agent and target.
  void FormCreate(QObject* Sender);
  // Builds MainNetwork from EditNet, checks "Start" and shows the synapse count and "0".
  void ButtonBuildClick(QObject* Sender);
  // Saves MainNetwork to the file chosen in SaveDialog, with the extension ".ini".
  void BitBtnSaveClick(QObject* Sender);
  // Replaces MainNetwork by the network of the file chosen in OpenDialog.
  void BitBtnLoadClick(QObject* Sender);
  // One play tick: steps the agent by the network's answer and shows the steps.
  void TimerTimer(QObject* Sender);
  // Learns the number of examples in EditPocet on the batch thread with the timer off, then shows
  // the total; the timer is switched on again on every way out (see LearnOnThread).
  void ButtonUceniClick(QObject* Sender);
  // Places agent and target anew.
  void ButtonPoziceClick(QObject* Sender);
  // Opens the second window, brings it to the front when it is minimised, or closes it (also on
  // F2 in either window).
  void ButtonNahledClick(QObject* Sender);
  // Moves the target to a press on the playfield at (X, Y), whatever the button and modifiers.
  void PanelMouseDown(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                      int Y);

  // Turns teaching by demonstration on or off: while on, the ticks are steered by the keys held
  // (arrows or WASD) or the point the agent is dragged to; off, the network plays as before.
  void CheckBoxUkazkouClick(QObject* Sender);
  // "Učit z ukázek": the demonstrations learned EditPruchodu times.
  void ButtonUcitUkazkyClick(QObject* Sender);
  void ButtonSmazatUkazkyClick(QObject* Sender);
  // Saves the demonstrations as CSV to the file chosen (".csv" added when it has no ending); a
  // failed save says why and leaves the file as it was.
  void ButtonUlozitUkazkyClick(QObject* Sender);
  // Loads the demonstrations of the CSV file chosen; a bad file says why and keeps the set.
  void ButtonNacistUkazkyClick(QObject* Sender);

  // Draws new positions for agent and target and places both squares.
  void NewPositions();
  // Repeats the run of a link or its fragment as the page does, its batches learned as "Učení"
  // learns them, on the batch thread (a cancel ends the replay where it is); a text that is no
  // link, or a step the run cannot take, is refused with a message.
  void OpenLink(const std::string& link);
  // The input vector text for these positions, by EditNet's current first number.
  std::string ComposeInputs(double agentX, double agentY, double targetX, double targetY) const;
  // The learning target vector text for these positions.
  std::string ComposeTarget(double agentX, double agentY, double targetX, double targetY) const;

  // The playfield's and the squares' sizes as the controls have them now.
  PlayGeometry Geometry() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // While teaching: the steering keys anywhere in the window but a text box, and a drag on the
  // playfield or its squares.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // What the steering field was last drawn for.
  struct FieldKey {
    double TargetX = 0.0;
    double TargetY = 0.0;
    bool FourInputs = false;
    std::uint64_t NetworkVersion = 0;
    bool operator==(const FieldKey&) const = default;
  };

  void CreateControls();
  void ConnectRun();
  // Hands a batch to the run's batch thread (`begin` makes its job) with the play timer off, as
  // the page hands it to its worker; a batch that takes long shows its progress, which "Zrušit"
  // or Escape cancels, while the commands given meanwhile wait for its end (RunModel::Command).
  // `ended` hears the examples learned and whether the batch was cancelled or failed (its message
  // shown); then "Start" shows
  // what the batch left it, the squares stand where the run has them and the timer runs again,
  // however the batch ended.
  void LearnOnThread(std::int64_t count, const std::function<std::string()>& begin,
                     const std::function<void(std::int64_t learned, bool cut)>& ended);
  // Shows the progress of the long batch under way, centred on this window.
  void ShowProgress();
  // Plays the link's steps from where `player` stands, each batch on the batch thread.
  void PlayLink(const std::shared_ptr<RecipePlayer>& player);
  // What the end of a link's replay shows: the boxes as the replay left them, and the view open
  // exactly while the run is scored.
  void EndLink();
  // The boxes as the replay left them and play going on; it cannot throw.
  void RestoreAfterLink();
  void TellFrame();
  // Moves both squares to the positions, then brings the steering field in line.
  void PlaceSquares();
  // Moves both squares only; it cannot throw, so the end of a batch may call it on any way out.
  void MoveSquares();
  void NetworkReplaced(Replaced why);
  // Shows in "Celkem vzorů" the examples the network shown has learned, "?" when not known.
  void ShowCount();
  void UpdateField();
  // Brings the map of the neuron the view selected in line with the network shown and the
  // target, or hides it.
  void UpdateMap();
  // Shows the lesson of the run's link, hides and locks what it names, and makes room for it.
  void ShowLesson();
  void ShowGoal();
  void FitLesson();
  std::string Topology() const;
  int ControlsHeight() const;
  void CreateTeachingControls();
  // "Ukázek: N", and the arrows while teaching.
  void ShowDemonstrations();
  SteerInput HeldSteering();

  // The steering keys held, those pressed since the last tick, and the point dragged to.
  struct HeldKeys {
    bool Left = false;
    bool Right = false;
    bool Up = false;
    bool Down = false;
  };
  HeldKeys held_;
  HeldKeys tapped_;
  std::optional<QPointF> drag_;
  std::size_t arrowsShown_ = 0;

  std::optional<FieldKey> fieldKey_;
  // The long batch's progress, and whether its "Zrušit" was pressed.
  std::unique_ptr<QProgressDialog> progress_;
  bool cancelled_ = false;
  std::int64_t batchDone_ = 0;
  std::int64_t batchTotal_ = 0;
  std::unique_ptr<EscapeCancels> escape_;
  // What the map on the playfield was last drawn from: the maps' version and the neuron.
  std::optional<std::tuple<std::uint64_t, int, int>> mapKey_;
  LessonControlSet lessonControls_;
};
