// The window "TavoMove – mapa běhů": the boxes of a map of many runs (run/run_map.h), its grid
// filling in as the runs end on a pool of Qt's threads, the runs of a cell chosen, and a run
// opened as the current run of the main window through the session's commands.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QThreadPool>
#include <atomic>
#include <memory>

#include "app/file_dialog.h"
#include "app/run_model.h"
#include "run/run_map.h"

class RunMapDialog : public QDialog {
 public:
  // A map for the run of `run`, as a window of its own beside `parent`.
  RunMapDialog(RunModel& run, QWidget* parent);
  // Stops the runs under way and waits for them. Closed, the window lets its map go on, so that a
  // run opened meanwhile does not stop the others; "Zastavit" stops it.
  ~RunMapDialog() override;

  QLineEdit* EditMapaTvar;
  QLineEdit* EditMapaRychlosti;
  QLineEdit* EditMapaSetrvacnosti;
  QLineEdit* EditMapaSeminka;
  QLineEdit* EditMapaVzory;
  QLineEdit* EditMapaHodnoceni;
  QPushButton* ButtonMapaSpustit;
  QPushButton* ButtonMapaZastavit;
  QPushButton* ButtonMapaData;
  QTableWidget* TableMapa;
  QListWidget* ListMapaBehy;
  QLabel* LabelMapaStav;
  QLabel* LabelMapaPrikaz;
  FileDialog DataDialog{FileDialog::Mode::Save};

  // Reads the boxes and starts the map, or says in Czech which box is wrong.
  void ButtonMapaSpustitClick();
  // Ends the runs under way as stopped and starts no other.
  void ButtonMapaZastavitClick();
  // Saves the summary of the runs that ended as CSV, as tavomove-train --summary writes it.
  void ButtonMapaDataClick();
  // Lists the runs of the cell at `row`, `column`.
  void ShowCell(int row, int column);
  // Opens run `run` of the map as the current run.
  void OpenRun(std::size_t run);

  // The map shown; null before the first start.
  const RunMap* Map() const { return map_.get(); }
  // True while runs of the map are under way.
  bool Running() const { return running_ > 0; }
  // Threads the map runs on.
  int Workers() const { return pool_.maxThreadCount(); }

 private:
  void Ended(std::size_t run, std::vector<CurvePoint> curve, bool stopped);
  void ShowMap();
  void ShowState();

  RunModel& run_;
  std::unique_ptr<RunMap> map_;
  QThreadPool pool_;
  std::shared_ptr<std::atomic<bool>> stop_;
  int running_ = 0;
  int cell_ = -1;
};
