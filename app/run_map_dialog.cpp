/*
 * Turns the six boxes into a map of runs, starts one pool job for each run and fills a table of
 * rates by momenta as the jobs report back. The jobs work on copies of the setup and of their run,
 * and hand their results over as queued calls, so the map, the counter and the widgets are touched
 * on the window's thread alone. The stop flag is the one thing that both sides share. Choosing a
 * cell lists its runs, and choosing a run that has ended opens it through the session.
 */
#include "app/run_map_dialog.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyle>
#include <QThread>
#include <QVBoxLayout>

#include "app/application.h"
#include "app/texts.h"
#include "app/view_files.h"
#include "run/messages.h"

namespace {

// The bytes are read as UTF-8, so Czech letters in the run library's texts survive.
QString Text(const std::string& text) { return QString::fromStdString(text); }

// Names `widget` and gives it its hint from the map's table of controls.
template <class Widget>
Widget* Named(Widget* widget, const char* id) {
  const MapControl& c = MapControlNamed(id);
  widget->setObjectName(QString::fromLatin1(c.Id));
  widget->setAccessibleName(Tq(c.Name));
  widget->setToolTip(Tq(c.Hint));
  return widget;
}

QPushButton* Button(const char* id) {
  auto* button = Named(new QPushButton(Tq(MapControlNamed(id).Caption)), id);
  // The description is copied from the tool tip, so Named must have set that first.
  button->setAccessibleDescription(button->toolTip());
  // A push button in a QDialog is an auto-default one unless told otherwise, and Enter in one of
  // the boxes could then press it.
  button->setAutoDefault(false);
  return button;
}

}  // namespace

// The stop flag exists from the start, because ShowState and the destructor read it even when no
// map was ever started.
RunMapDialog::RunMapDialog(RunModel& run, QWidget* parent)
    : QDialog(parent, Qt::Window), run_(run), stop_(std::make_shared<std::atomic<bool>>(false)) {
  setWindowTitle(Tq(kMapTitle));
  // One run per processor, as tavomove-train's --jobs.
  pool_.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));

  // The boxes start with the texts of a default setup, in the same form that
  // ButtonMapaSpustitClick later reads back.
  const RunMapTexts texts = RunMapTextsOf(RunMapSetup{});
  auto* form = new QFormLayout;
  const auto box = [&](const char* id, const std::string& text) {
    auto* edit = Named(new QLineEdit(Text(text)), id);
    auto* label = new QLabel(Tq(MapControlNamed(id).Caption));
    label->setToolTip(edit->toolTip());
    label->setBuddy(edit);
    form->addRow(label, edit);
    return edit;
  };
  EditMapaTvar = box("EditMapaTvar", texts.Topology);
  EditMapaRychlosti = box("EditMapaRychlosti", texts.Rates);
  EditMapaSetrvacnosti = box("EditMapaSetrvacnosti", texts.Momenta);
  EditMapaSeminka = box("EditMapaSeminka", texts.Seeds);
  EditMapaVzory = box("EditMapaVzory", texts.Examples);
  EditMapaHodnoceni = box("EditMapaHodnoceni", texts.ScoreEvery);

  ButtonMapaSpustit = Button("ButtonMapaSpustit");
  ButtonMapaZastavit = Button("ButtonMapaZastavit");
  ButtonMapaData = Button("ButtonMapaData");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ButtonMapaSpustit);
  buttons->addWidget(ButtonMapaZastavit);
  buttons->addStretch(1);
  buttons->addWidget(ButtonMapaData);

  LabelMapaStav = Named(new QLabel, "LabelMapaStav");
  LabelMapaPrikaz = new QLabel;
  LabelMapaPrikaz->setTextInteractionFlags(Qt::TextSelectableByMouse);
  LabelMapaPrikaz->setWordWrap(true);
  auto* legend = new QLabel(Tq(kMapLegend));
  legend->setWordWrap(true);
  TableMapa = Named(new QTableWidget, "TableMapa");
  TableMapa->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TableMapa->setSelectionMode(QAbstractItemView::SingleSelection);
  TableMapa->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  TableMapa->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  ListMapaBehy = Named(new QListWidget, "ListMapaBehy");
  // This label is no member: the two table handlers below capture it, and the dialog owns it
  // through the layout.
  auto* cellLine = new QLabel(Tq(kMapNoCellText));
  cellLine->setObjectName(QStringLiteral("LabelMapaBunka"));

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  layout->addWidget(LabelMapaStav);
  layout->addWidget(LabelMapaPrikaz);
  layout->addWidget(TableMapa, 3);
  layout->addWidget(legend);
  layout->addWidget(cellLine);
  layout->addWidget(ListMapaBehy, 2);
  resize(760, 720);

  connect(ButtonMapaSpustit, &QPushButton::clicked, this,
          [this] { RunHandler([this] { ButtonMapaSpustitClick(); }); });
  connect(ButtonMapaZastavit, &QPushButton::clicked, this,
          [this] { RunHandler([this] { ButtonMapaZastavitClick(); }); });
  connect(ButtonMapaData, &QPushButton::clicked, this,
          [this] { RunHandler([this] { ButtonMapaDataClick(); }); });
  // A click on the cell that is already current raises only this signal, while moving by keyboard
  // raises only currentCellChanged, so both are connected.
  connect(TableMapa, &QTableWidget::cellClicked, this, [this, cellLine](int row, int column) {
    ShowCell(row, column);
    if (map_)
      cellLine->setText(Text(MapCellHeading(map_->Setup(), static_cast<std::size_t>(cell_))));
  });
  connect(
      TableMapa, &QTableWidget::currentCellChanged, this, [this, cellLine](int row, int column) {
        // Qt reports -1 when no cell is current any more, for instance after the table is emptied.
        if (row < 0 || column < 0) return;
        ShowCell(row, column);
        if (map_) {
          cellLine->setText(Text(MapCellHeading(map_->Setup(), static_cast<std::size_t>(cell_))));
        }
      });
  connect(ListMapaBehy, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    RunHandler([this, item] { OpenRun(item->data(Qt::UserRole).toULongLong()); });
  });
  // A click opens a run too, where the platform's click does not activate an item already.
  connect(ListMapaBehy, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    if (style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick, nullptr, ListMapaBehy))
      return;
    RunHandler([this, item] { OpenRun(item->data(Qt::UserRole).toULongLong()); });
  });
  ShowState();
}

RunMapDialog::~RunMapDialog() {
  // The flag goes up before the wait, so that queued jobs return at once and running ones end
  // early. The wait is needed because the jobs post their results to this window. Results still
  // queued by then are dropped with the window.
  stop_->store(true);
  pool_.waitForDone();
}

void RunMapDialog::ButtonMapaSpustitClick() {
  // With no run under way, every result of the earlier map has been delivered, so none can be
  // recorded in the new one.
  if (Running()) return;
  RunMapSetup setup;
  const RunMapTexts texts{
      EditMapaTvar->text().toStdString(),         EditMapaRychlosti->text().toStdString(),
      EditMapaSetrvacnosti->text().toStdString(), EditMapaSeminka->text().toStdString(),
      EditMapaVzory->text().toStdString(),        EditMapaHodnoceni->text().toStdString()};
  // A refused setup leaves the map shown before, its table and its flag untouched.
  if (const std::optional<std::string> refusal = ReadRunMapSetup(texts, setup)) {
    ShowErrorMessage(*refusal);
    return;
  }
  map_ = std::make_unique<RunMap>(setup);
  // The old cell number may mean another place in the new grid; -1 matches no cell, so Ended
  // relists nothing until one is chosen.
  cell_ = -1;
  ListMapaBehy->clear();
  // A stop of an earlier map must not stop this one: each map has its own flag.
  stop_ = std::make_shared<std::atomic<bool>>(false);
  // All runs are counted before the first job starts. With 12 runs the count goes from 12 to 0
  // through 12 queued calls, so a plain int is enough.
  running_ = static_cast<int>(map_->RunCount());
  const std::shared_ptr<std::atomic<bool>> stop = stop_;
  for (std::size_t r = 0; r < map_->RunCount(); ++r) {
    const MapRun run = map_->Run(r);
    pool_.start([this, stop, setup, run, r] {
      // A job that the stop overtook in the queue records nothing, but must still lower the count,
      // or Running() would stay true and the start button disabled.
      if (stop->load()) {
        QMetaObject::invokeMethod(
            this, [this] { --running_, ShowState(); }, Qt::QueuedConnection);
        return;
      }
      MapRunJob job(setup, run);
      while (job.Advance([&stop] { return stop->load(); })) {
        if (stop->load()) job.Stop();
      }
      // The lambda is mutable so that the curve it holds can be moved on into Ended instead of
      // copied.
      QMetaObject::invokeMethod(
          this,
          [this, r, curve = job.Curve(), stopped = job.Stopped()]() mutable {
            Ended(r, std::move(curve), stopped);
          },
          Qt::QueuedConnection);
    });
  }
  // The table may be built after the jobs start, since their queued calls wait until this handler
  // returns to the event loop.
  ShowMap();
}

void RunMapDialog::ButtonMapaZastavitClick() {
  if (!Running()) return;
  // This only asks the jobs to end: the count falls later, as each reports, and until then no new
  // map can start.
  stop_->store(true);
  ShowState();
}

void RunMapDialog::Ended(std::size_t run, std::vector<CurvePoint> curve, bool stopped) {
  --running_;
  map_->Record(run, std::move(curve), stopped);
  const std::size_t cell = map_->Run(run).Cell;
  const int momenta = static_cast<int>(map_->Setup().Momenta.size());
  // Cells are numbered row by row, one row for each rate. With 3 momenta, cell 7 lies in row 7 / 3
  // = 2, column 7 % 3 = 1.
  if (QTableWidgetItem* item =
          TableMapa->item(static_cast<int>(cell) / momenta, static_cast<int>(cell) % momenta)) {
    item->setText(Text(map_->CellText(cell)));
    item->setToolTip(Text(map_->CellHint(cell)));
    // An empty colour leaves the cell as the theme draws it; a filled one gets black text,
    // whatever the theme's text colour is.
    if (const std::string colour = map_->CellColour(cell); !colour.empty()) {
      item->setBackground(QColor(QString::fromStdString(colour)));
      item->setForeground(Qt::black);
    }
    item->setData(Qt::AccessibleTextRole, item->toolTip());
  }
  // Listing the chosen cell again makes the run that has just ended selectable.
  if (static_cast<int>(cell) == cell_) ShowCell(cell_ / momenta, cell_ % momenta);
  ShowState();
}

void RunMapDialog::ShowMap() {
  const RunMapSetup& setup = map_->Setup();
  // Clearing removes the headings along with the items, so both are set anew below.
  TableMapa->clear();
  TableMapa->setRowCount(static_cast<int>(setup.Rates.size()));
  TableMapa->setColumnCount(static_cast<int>(setup.Momenta.size()));
  QStringList rows, columns;
  for (const double rate : setup.Rates) rows << Text(MapRateHeading(rate));
  for (const double momentum : setup.Momenta) columns << Text(MapMomentumHeading(momentum));
  TableMapa->setVerticalHeaderLabels(rows);
  TableMapa->setHorizontalHeaderLabels(columns);
  for (std::size_t cell = 0; cell < map_->CellCount(); ++cell) {
    auto* item = new QTableWidgetItem(Text(map_->CellText(cell)));
    item->setTextAlignment(Qt::AlignCenter);
    item->setToolTip(Text(map_->CellHint(cell)));
    item->setData(Qt::AccessibleTextRole, item->toolTip());
    TableMapa->setItem(static_cast<int>(cell / setup.Momenta.size()),
                       static_cast<int>(cell % setup.Momenta.size()), item);
  }
  LabelMapaPrikaz->setText(Text(map_->CommandLine()));
  ShowState();
}

void RunMapDialog::ShowState() {
  ButtonMapaSpustit->setEnabled(!Running());
  // After a stop is asked for, the button goes grey at once, even while runs are still finishing.
  ButtonMapaZastavit->setEnabled(Running() && !stop_->load());
  ButtonMapaData->setEnabled(map_ && map_->EndedCount() > 0);
  if (!map_) {
    LabelMapaStav->setText(Text(MapWorkersText(Workers())));
    return;
  }
  std::string state = map_->ProgressText();
  if (Running()) state += " " + MapWorkersText(Workers());
  if (!Running() && stop_->load()) state += std::string(" ") + kMapStoppedText;
  LabelMapaStav->setText(Text(state));
}

void RunMapDialog::ShowCell(int row, int column) {
  if (!map_) return;
  // The reverse of the split in Ended: row 2, column 1 with 3 momenta gives 2 * 3 + 1 = 7.
  cell_ = row * static_cast<int>(map_->Setup().Momenta.size()) + column;
  ListMapaBehy->clear();
  for (const std::size_t r : map_->RunsOf(static_cast<std::size_t>(cell_))) {
    auto* item = new QListWidgetItem(Text(map_->RunText(r)));
    // The item carries the run's index in the map, which the list's handlers pass to OpenRun.
    item->setData(Qt::UserRole, static_cast<qulonglong>(r));
    item->setFlags(map_->Ended(r) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags);
    ListMapaBehy->addItem(item);
  }
}

void RunMapDialog::OpenRun(std::size_t run) {
  if (!map_ || run >= map_->RunCount() || !map_->Ended(run)) return;
  // Override cursors form a stack, so this one must be taken off on both ways out; an exception is
  // passed on to the caller after that.
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    OpenMapRun(run_.Session(), *map_, run);
  } catch (...) {
    QGuiApplication::restoreOverrideCursor();
    throw;
  }
  QGuiApplication::restoreOverrideCursor();
}

void RunMapDialog::ButtonMapaDataClick() {
  if (!map_ || map_->EndedCount() == 0) return;
  DataDialog.Filter = Tq("Tabulka CSV (*.csv)");
  DataDialog.ConfirmOverwrite = true;
  // The folder and name are proposed only while no name is set; later saves start from the last
  // one.
  if (DataDialog.FileName.isEmpty()) {
    DataDialog.InitialDir = StartFolder(QCoreApplication::applicationDirPath());
    DataDialog.FileName = QStringLiteral("mapa.csv");
  }
  if (!DataDialog.Execute(this)) return;
  DataDialog.FileName =
      WithSuffix(DataDialog.FileName, {QStringLiteral("csv")}, DataDialog.SelectedFilter);
  try {
    WriteFile(DataDialog.FileName, QByteArray::fromStdString(map_->SummaryCsv()));
  } catch (const FileWriteError&) {
    ShowErrorMessage(
        SaveFailedMessage(QDir::toNativeSeparators(DataDialog.FileName).toStdString()));
  }
}
