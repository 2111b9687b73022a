#include "app/preview_window.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "app/application.h"
#include "run/view_model.h"
#include "fields/field_codec.h"

namespace {

const QString kGeometryKey = QStringLiteral("NahledSite/Geometrie");
const QString kOpenKey = QStringLiteral("NahledSite/Otevreno");
const QString kFieldKey = QStringLiteral("NahledSite/PoleKroku");
// The diagram follows a long batch as often as it follows play.
constexpr qint64 kRedrawMilliseconds = 50;
// Scoring may take a fifth of a long batch: a quarter of the time spent learning.
constexpr qint64 kLearningPerScoring = 4;

// The program's settings in the usual place of the platform (~/.config/TavoMove/TavoMove.conf).
class Settings : public QSettings {
 public:
  Settings()
      : QSettings(QSettings::UserScope, QStringLiteral("TavoMove"), QStringLiteral("TavoMove")) {}
};

QString Grouped(std::int64_t value) { return QString::fromStdString(GroupThousands(value)); }

}  // namespace

PreviewWindow::PreviewWindow(MoveTrainer& trainer, std::function<std::string()> topology,
                             std::function<PlayGeometry()> geometry)
    : QWidget(nullptr, Qt::Window),
      trainer_(trainer),
      topology_(std::move(topology)),
      geometry_(std::move(geometry)) {
  setWindowTitle(QStringLiteral("TavoMove – náhled sítě"));
  // Closing the main window ends the program even while this one is open.
  setAttribute(Qt::WA_QuitOnClose, false);
  setMinimumSize(560, 520);
  resize(760, 820);

  LabelSeminko = new QLabel(QStringLiteral("Semínko běhu"), this);
  EditSeminko = new QLineEdit(this);
  EditSeminko->setToolTip(QStringLiteral("Semínko, ze kterého běh losuje váhy, vzory i pozice"));
  EditSeminko->setMinimumWidth(
      EditSeminko->fontMetrics().horizontalAdvance(QStringLiteral("18446744073709551615")) + 16);
  LabelSeminko->setBuddy(EditSeminko);
  ButtonOpakovat = new QPushButton(QStringLiteral("Opakovat"), this);
  ButtonOpakovat->setToolTip(
      QStringLiteral("Vytvořit síť z pole tvaru znovu s tímto semínkem: stejná klepnutí pak "
                     "zopakují stejný běh"));
  ButtonOpakovat->setAutoDefault(true);
  CheckBoxPole = new QCheckBox(QStringLiteral("Pole kroků"), this);
  CheckBoxPole->setToolTip(
      QStringLiteral("Ukázat na hrací ploše, kam by síť táhla z každého místa k cíli"));
  CheckBoxPole->setChecked(Settings().value(kFieldKey, false).toBool());
  LabelPole = new QLabel(this);
  LabelPole->setForegroundRole(QPalette::PlaceholderText);

  auto* top = new QHBoxLayout;
  top->addWidget(LabelSeminko);
  top->addWidget(EditSeminko);
  top->addWidget(ButtonOpakovat);
  top->addStretch(1);
  top->addWidget(LabelPole);
  top->addWidget(CheckBoxPole);

  ViewSit = new NetworkView;
  ViewSit->Diagram.SetNetwork(&trainer_.MainNetwork);
  auto* network = new QGroupBox(QStringLiteral("Síť"));
  auto* networkLayout = new QVBoxLayout(network);
  networkLayout->setContentsMargins(6, 6, 6, 6);
  networkLayout->addWidget(ViewSit);

  ChartUceni = new LearningCurve;
  LabelHodnoceni = new QLabel;
  LabelHodnoceni->setWordWrap(true);
  LabelHodnoceni->setForegroundRole(QPalette::PlaceholderText);
  auto* curve = new QGroupBox(QStringLiteral("Průběh učení"));
  auto* curveLayout = new QVBoxLayout(curve);
  curveLayout->setContentsMargins(6, 6, 6, 6);
  curveLayout->addWidget(ChartUceni, 1);
  curveLayout->addWidget(LabelHodnoceni);

  auto* splitter = new QSplitter(Qt::Vertical);
  splitter->addWidget(network);
  splitter->addWidget(curve);
  splitter->setStretchFactor(0, 5);
  splitter->setStretchFactor(1, 4);
  splitter->setChildrenCollapsible(false);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addLayout(top);
  layout->addWidget(splitter, 1);

  setTabOrder(EditSeminko, ButtonOpakovat);
  setTabOrder(ButtonOpakovat, CheckBoxPole);

  connect(ButtonOpakovat, &QPushButton::clicked, this,
          [this] { RunHandler([this] { ButtonOpakovatClick(ButtonOpakovat); }); });
  connect(EditSeminko, &QLineEdit::returnPressed, this,
          [this] { RunHandler([this] { ButtonOpakovatClick(EditSeminko); }); });
  connect(CheckBoxPole, &QCheckBox::toggled, this, [this](bool on) {
    Settings().setValue(kFieldKey, on);
    RunHandler([this] {
      if (OnFieldSwitched) OnFieldSwitched();
    });
  });

  ShowSeed();
  ShowNames();
  ShowFieldNote();
}

PreviewWindow::~PreviewWindow() {
  if (everShown_ && open_) Settings().setValue(kGeometryKey, saveGeometry());
}

bool PreviewWindow::WasOpen() { return Settings().value(kOpenKey, false).toBool(); }

void PreviewWindow::Remember(bool open) {
  Settings settings;
  settings.setValue(kOpenKey, open);
  if (everShown_) settings.setValue(kGeometryKey, saveGeometry());
}

void PreviewWindow::Toggle(const QRect& beside) {
  if (open_) {
    close();
    return;
  }
  if (!everShown_) {
    const QByteArray saved = Settings().value(kGeometryKey).toByteArray();
    if (saved.isEmpty() || !restoreGeometry(saved)) {
      // Beside the main window where the screen has room, so that both can be seen at once.
      if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect room = screen->availableGeometry();
        const QSize size = this->size().boundedTo(room.size());
        int left = beside.right() + 12;
        if (left + size.width() > room.right()) left = beside.left() - 12 - size.width();
        if (left < room.left()) left = room.right() - size.width();
        const int top = std::clamp(beside.top(), room.top(), room.bottom() - size.height());
        setGeometry(QRect(QPoint(left, top), size));
      }
    }
  }
  open_ = true;
  show();
  raise();
  activateWindow();
  everShown_ = true;
  Remember(true);
  ShowSeed();
  ShowNames();
  ShowFieldNote();
  const std::vector<CurvePoint>& points = ChartUceni->Points();
  if (points.empty() || points.back().Examples != trainer_.MainNetwork.LearnedCount) ScoreNow();
  ViewSit->Refresh();
  if (OnFieldSwitched) OnFieldSwitched();
}

void PreviewWindow::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (!event->isAccepted()) return;
  open_ = false;
  Remember(false);
  if (OnFieldSwitched) OnFieldSwitched();
  if (OnClosed) OnClosed();
}

bool PreviewWindow::FieldWanted() const { return open_ && CheckBoxPole->isChecked(); }

void PreviewWindow::ShowSeed() {
  const std::uint64_t seed = trainer_.RunSeed();
  if (seedShown_ && seed == shownSeed_) return;
  EditSeminko->setText(QString::number(seed));
  shownSeed_ = seed;
  seedShown_ = true;
}

void PreviewWindow::ShowNames() {
  // The inputs as the topology box now feeds them, the outputs as the play tick reads them.
  const bool four = UsesFourInputs(topology_());
  QStringList inputs = four ? QStringList{QStringLiteral("X"), QStringLiteral("Y"),
                                          QStringLiteral("Xp"), QStringLiteral("Yp")}
                            : QStringList{QStringLiteral("X-Xp"), QStringLiteral("Y-Yp")};
  ViewSit->Diagram.SetNames(std::move(inputs), {QStringLiteral("dX"), QStringLiteral("dY")});
}

void PreviewWindow::ShowFieldNote() {
  LabelPole->setText(FieldAffordable(trainer_.MainNetwork)
                         ? QString()
                         : QStringLiteral("síť je na pole kroků příliš velká"));
  const std::optional<ScoreOptions> options = PreviewScoreOptions(trainer_.MainNetwork);
  if (!options) {
    LabelHodnoceni->setText(
        QStringLiteral("Síť je na hodnocení příliš velká: průběh učení se nekreslí."));
    return;
  }
  QString note =
      QStringLiteral("Hodnoceno na %1 hrách po nejvýše %2 tazích a %3 vzorech")
          .arg(Grouped(options->Episodes), Grouped(options->Ticks), Grouped(options->Examples));
  if (options->Episodes < ScoreOptions{}.Episodes) note += QStringLiteral(" (velká síť)");
  note += QStringLiteral(
      ". Během dlouhého učení přibude bod, jen když hodnocení nezabere víc než pětinu času");
  if (stepsSeen_ > 0) {
    note += QStringLiteral(" (naposledy hodnoceno %1 z %2 kroků)")
                .arg(Grouped(stepsScored_), Grouped(stepsSeen_));
  }
  LabelHodnoceni->setText(note + QLatin1Char('.'));
}

void PreviewWindow::ScoreNow() {
  const std::optional<ScoreOptions> options = PreviewScoreOptions(trainer_.MainNetwork);
  if (!options) return;
  QElapsedTimer clock;
  clock.start();
  const SteeringScore score = trainer_.Evaluate(topology_(), geometry_(), *options);
  scoringTime_ += clock.elapsed();
  ChartUceni->Add({trainer_.MainNetwork.LearnedCount, score});
}

void PreviewWindow::NetworkStepped() {
  ShowNames();
  ViewSit->Refresh();
}

void PreviewWindow::NetworkReplaced() {
  ChartUceni->Restart();
  stepsSeen_ = 0;
  stepsScored_ = 0;
  ShowSeed();
  ShowNames();
  ShowFieldNote();
  ViewSit->Refresh();
  if (open_) ScoreNow();
}

void PreviewWindow::BatchStarting(bool restart) {
  if (restart) ChartUceni->Restart();
  batchClock_.start();
  lastDrawn_.invalidate();
  scoringTime_ = 0;
  stepsSeen_ = 0;
  stepsScored_ = 0;
}

void PreviewWindow::BatchStep() {
  ++stepsSeen_;
  if (!lastDrawn_.isValid() || lastDrawn_.elapsed() >= kRedrawMilliseconds) {
    ViewSit->Refresh();
    lastDrawn_.start();
  }
  if (!open_) return;
  const qint64 learning = batchClock_.elapsed() - scoringTime_;
  if (scoringTime_ * kLearningPerScoring <= learning) {
    ScoreNow();
    ++stepsScored_;
  }
  ShowFieldNote();
}

void PreviewWindow::BatchEnded(std::int32_t learned) {
  ViewSit->Refresh();
  const std::vector<CurvePoint>& points = ChartUceni->Points();
  if (open_ && learned > 0 &&
      (points.empty() || points.back().Examples != trainer_.MainNetwork.LearnedCount)) {
    ScoreNow();
  }
  ShowFieldNote();
}

void PreviewWindow::ButtonOpakovatClick(QObject* /*Sender*/) {
  const std::optional<std::uint64_t> seed = ReadSeed(EditSeminko->text().toStdString());
  if (!seed) {
    ShowErrorMessage(
        QStringLiteral("Semínko běhu musí být celé číslo od 0 do 18 446 744 073 709 551 615."));
    return;
  }
  if (OnRepeat) OnRepeat(*seed);
}
