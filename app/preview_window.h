// The second window "TavoMove – náhled sítě": the live network diagram, whose weights can be
// typed or turned by hand; the learning curve of the run and of up to three runs before it, and
// a slider through the run's history; the learning rate and momentum; the run's seed with the
// "Opakovat" command; and the switch of the steering field. It hears of the run from the run
// model only.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPoint>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QSettings>
#include <QSize>
#include <QSlider>
#include <QSplitter>
#include <QWidget>
#include <cstdint>
#include <optional>

#include "app/file_dialog.h"
#include "app/learning_curve.h"
#include "app/lesson_form.h"
#include "app/lesson_panel.h"
#include "app/network_view.h"
#include "app/run_map_dialog.h"
#include "app/run_model.h"
#include "app/step_panel.h"
#include "app/view_files.h"
#include "app/window_pair.h"

// The network view. Its size, its place beside the main window, whether it was open and the
// field switch outlast the run (QSettings, organisation and program "TavoMove", group
// "NahledSite").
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
  // "Mapa běhů…": opens the map of many runs (MapDialog, made when first opened).
  QPushButton* ButtonMapa;
  RunMapDialog* MapDialog = nullptr;
  QPushButton* ButtonSdilet;
  QPushButton* ButtonUloha;
  // The lesson form while it is open.
  QPointer<LessonForm> FormUloha;
  QCheckBox* CheckBoxPole;
  // "Mapy neuronů": each neuron's map beside it in the diagram, the selected one's on the
  // playfield.
  QCheckBox* CheckBoxMapy;
  QLabel* LabelPole;
  // "Jazyk": the language of the windows from the program's next start.
  QLabel* LabelJazyk;
  QComboBox* ComboJazyk;
  NetworkView* ViewSit;
  QLabel* LabelZastaveni;
  // "Proč se neučí?": the most telling reason the network shown does not learn, and the button
  // that applies its suggestion.
  QLabel* LabelProcNeuci;
  QPushButton* ButtonNavrh;
  // "Krok za krokem": its switch and its panel, hidden until switched on.
  QCheckBox* CheckBoxKroky;
  StepPanel* PanelKroky;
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
  QPushButton* ButtonObrazekSite;
  QPushButton* ButtonExportSite;
  QPushButton* ButtonObrazekPrubehu;
  QPushButton* ButtonDataPrubehu;
  // The dialogs of the two pictures, of the curve's data and of the model, each proposing the
  // file it last saved and asking before it replaces one.
  FileDialog DiagramDialog{FileDialog::Mode::Save};
  FileDialog CurveDialog{FileDialog::Mode::Save};
  FileDialog DataDialog{FileDialog::Mode::Save};
  FileDialog ExportDialog{FileDialog::Mode::Save};

  // True while the window is open (shown, minimised or not).
  bool IsOpen() const { return open_; }

  // Reads the seed box and repeats the run from it, or says in Czech what a seed must be.
  void ButtonOpakovatClick(QObject* Sender);
  // Keeps the language chosen in "Jazyk" for the next start and says so.
  void ComboJazykChange(QObject* Sender);
  // Opens the map of many runs, or brings it back.
  void OpenMap();
  // Takes the learning rate and momentum typed, or says in Czech what they must be.
  void EditRychlostChanged(QObject* Sender);
  // Makes the snapshot shown the run's.
  void ButtonPokracovatClick(QObject* Sender);
  // Copies the link that repeats the run as it stands, or says why there is none.
  void ButtonSdiletClick(QObject* Sender);
  // Opens the lesson form over the run as it stands (or brings it to the front).
  void ButtonUlohaClick(QObject* Sender);
  // Saves the diagram, as the view shows it, as a PNG or SVG picture chosen in DiagramDialog
  // ("Uložit obrázek…" under the diagram, or its menu).
  void SaveDiagramPicture(QObject* Sender);
  // Saves the learning curve, as the view shows it, as a PNG or SVG picture chosen in
  // CurveDialog.
  void SaveCurvePicture(QObject* Sender);
  // Saves the current run's points of the curve as a CSV file, or as a TensorBoard event file for
  // a name ending in .tfevents ("Uložit data…").
  void SaveCurveData(QObject* Sender);
  // Saves the network shown as an ONNX model or as code (C, Python, JavaScript), as the file
  // chosen in ExportDialog ends ("Exportovat síť…").
  void ExportNetwork(QObject* Sender);

  // The diagram and the chart as the view shows them, as picture files of `size`.
  QByteArray DiagramPicture(PictureFormat format, const QSize& size) const;
  QByteArray CurvePicture(PictureFormat format, const QSize& size) const;
  // SVG for a name ending in ".svg" (any case), else PNG.
  static PictureFormat PictureFormatOf(const QString& fileName);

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
  void RememberPlace(QSettings& settings);
  // Draws the neurons' maps in the diagram while "Mapy neuronů" is checked, or none.
  void ShowMaps();
  // Tells the window pair whose map goes on the playfield: the selected neuron's while the view
  // is open with its maps on.
  void TellMapNeuron();
  void ShowSeed();
  void ShowNames();
  void ShowRule();
  void ShowNotes();
  void ShowHistory();
  void ShowStall();
  void ShowDiagnosis();
  void ShowWeightCard();
  void TypeWeight(const DiagramItem& item, const QString& text);
  void StepWeight(const DiagramItem& item, double step);
  // Runs `dialog` with `filter`; on OK its file name ends in one of `suffixes`.
  bool ChooseFile(FileDialog& dialog, const QString& filter, const QStringList& suffixes);
  // Writes `content` into `fileName`; a failure is told in Czech, the old file left as it was.
  void Write(const QString& fileName, const QByteArray& content);

  RunModel& run_;
  RunSession& session_;
  // The splitter of the diagram, the curve and "Krok za krokem".
  QSplitter* splitter_ = nullptr;
  // The controls a lesson may hide or lock, by their names.
  LessonControlSet lessonControls_;
  WindowPair& pair_;
  bool everShown_ = false;
  // Where the view's frame was last left, from the main window's frame.
  std::optional<QPoint> offset_;
  bool open_ = false;
  QElapsedTimer lastDrawn_;
};
