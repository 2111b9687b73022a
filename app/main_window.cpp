#include "app/main_window.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QProgressDialog>
#include <QScreen>
#include <QShortcut>
#include <QToolTip>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "app/application.h"
#include "run/view_model.h"
#include "app/preview_window.h"
#include "app/steering_field.h"
#include "fields/field_codec.h"

namespace {

constexpr int kClientWidth = 623;
constexpr int kClientHeight = 737;
constexpr int kTickMilliseconds = 50;
constexpr int kHintPauseMilliseconds = 25;
// A batch that has not ended after this long shows its progress and can be cancelled.
constexpr qint64 kQuietBatchMilliseconds = 400;

// The classic desktop teal, so the magenta agent and the white target stand out.
const QColor kPlayfieldColour(0x00, 0x80, 0x80);
const QColor kAgentColour(0xFF, 0x00, 0xFF);
const QColor kTargetColour(0xFF, 0xFF, 0xFF);

// Runs `action` when the scope is left, however it is left.
template <class Action>
class ScopeExit {
 public:
  explicit ScopeExit(Action action) : action_(std::move(action)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ~ScopeExit() { action_(); }

 private:
  Action action_;
};

QString FromBytes(const std::string& text) { return QString::fromStdString(text); }

QString GroupedDigits(std::int64_t value) { return FromBytes(GroupThousands(value)); }

QString TooLargeMessage(const NetworkTooLargeError& e) {
  if (e.Weights() > e.Limit()) {
    return QStringLiteral("Síť je příliš velká: %1 vah (nejvýše %2).")
        .arg(GroupedDigits(e.Weights()), GroupedDigits(e.Limit()));
  }
  // Few weights but very many neurons: the neurons themselves take the memory.
  return QStringLiteral(
             "Síť je příliš velká: %1 vah, ale se všemi neurony potřebuje %2 MiB "
             "paměti (nejvýše %3 MiB).")
      .arg(GroupedDigits(e.Weights()), GroupedDigits(MebiBytes(e.Bytes())),
           GroupedDigits(kMaxNetworkBytes >> 20));
}

// Holds back the input meant for the program's windows from Start until it goes, then hands it
// over in the order it came, so a click during a long batch runs after the batch instead of
// being lost.
class HeldInput : public QObject {
 public:
  explicit HeldInput(std::vector<QWidget*> windows) : windows_(std::move(windows)) {}
  HeldInput(const HeldInput&) = delete;
  HeldInput& operator=(const HeldInput&) = delete;
  ~HeldInput() override {
    if (!started_) return;
    QCoreApplication::instance()->removeEventFilter(this);
    for (auto& [receiver, event] : held_) {
      if (receiver) QCoreApplication::postEvent(receiver, event.release());
    }
  }

  // Starts holding.
  void Start() {
    if (started_) return;
    started_ = true;
    QCoreApplication::instance()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::Wheel:
      case QEvent::Close:
        break;
      default:
        return false;
    }
    const auto* widget = qobject_cast<QWidget*>(watched);
    const bool ours = std::any_of(windows_.begin(), windows_.end(), [&](QWidget* window) {
      return widget != nullptr ? widget->window() == window : watched == window->windowHandle();
    });
    if (!ours) return false;
    held_.emplace_back(QPointer<QObject>(watched), std::unique_ptr<QEvent>(event->clone()));
    return true;
  }

 private:
  std::vector<QWidget*> windows_;
  bool started_ = false;
  std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> held_;
};

std::string FileNameBytes(const QString& fileName) {
  return QFile::encodeName(fileName).toStdString();
}

// The longest caption, which must fit in the space left of "Synapse".
const QString kLongestCaption = QStringLiteral(
    "Tvar neuronové sítě (např.: 4-5-2, 4 vstupy X , Y, Xp, Yp nebo 2 X-Xp, Y-Yp a 2 výstupy dX, "
    "dY)");

// A sans-serif face close to the classic 8-point dialog font (11 pixels at 96 dots per inch),
// sized in pixels so that the pixel layout of the window holds whatever the screen's dots per
// inch, and made smaller where this desktop's face is so wide that the longest caption would run
// into its neighbour.
QFont WindowFont() {
  QFont font;
  font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                    QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans")});
  font.setStyleHint(QFont::SansSerif);
  constexpr int kRoomForLongestCaption = 536;
  for (int pixels = 11; pixels >= 9; --pixels) {
    font.setPixelSize(pixels);
    if (QFontMetrics(font).horizontalAdvance(kLongestCaption) <= kRoomForLongestCaption) break;
  }
  return font;
}

QLabel* MakeLabel(QWidget* parent, int left, int top, int width, int height, const QString& text,
                  const QString& hint = {}) {
  auto* label = new QLabel(parent);
  label->setGeometry(left, top, width, height);
  SetCaption(label, text);
  label->setToolTip(hint);
  return label;
}

QPushButton* MakeButton(QWidget* parent, int left, int top, int width, int height,
                        const QString& text, const QString& hint) {
  auto* button = new QPushButton(text, parent);
  button->setGeometry(left, top, width, height);
  button->setToolTip(hint);
  // Enter presses the focused button, as Space does.
  button->setAutoDefault(true);
  return button;
}

QPushButton* MakePictureButton(QWidget* parent, int left, int top, const QString& picture, int side,
                               const QString& hint) {
  auto* button = MakeButton(parent, left, top, 41, 21, QString(), hint);
  button->setIcon(QIcon(picture));
  button->setIconSize(QSize(side, side));
  return button;
}

QCheckBox* MakeCheckBox(QWidget* parent, int left, int top, int width, int height,
                        const QString& text, const QString& hint) {
  auto* box = new QCheckBox(text, parent);
  // As wide as the design asks, wider when this desktop's font needs it.
  box->setGeometry(left, top, std::max(width, box->sizeHint().width()), height);
  box->setToolTip(hint);
  return box;
}

QLineEdit* MakeEdit(QWidget* parent, int left, int top, int width, int height, const QString& text,
                    const QString& hint) {
  auto* edit = new QLineEdit(text, parent);
  edit->setGeometry(left, top, width, height);
  edit->setToolTip(hint);
  return edit;
}

}  // namespace

PanelFrame::PanelFrame(QWidget* parent, const QColor& colour) : QFrame(parent) {
  setFrameShape(QFrame::NoFrame);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, colour);
  setPalette(palette);
}

void PanelFrame::mousePressEvent(QMouseEvent* event) {
  // Accepting the press keeps a press on a square from reaching the playfield beneath it.
  event->accept();
  if (!OnMouseDown) return;
  const QPointF at = event->position();
  OnMouseDown(event->button(), event->modifiers(), static_cast<int>(std::floor(at.x())),
              static_cast<int>(std::floor(at.y())));
}

void SetCaption(QLabel* label, const QString& text) {
  const int right = label->x() + label->width();
  label->setText(text);
  label->adjustSize();
  if (label->alignment() & Qt::AlignRight) label->move(right - label->width(), label->y());
}

TFormBase::TFormBase(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      OpenDialog(FileDialog::Mode::Open),
      SaveDialog(FileDialog::Mode::Save) {
  setWindowTitle(QStringLiteral("TavoMove"));
  // Tooltips, the progress dialog, message boxes and file dialogs share the window's font.
  const QFont font = WindowFont();
  QApplication::setFont(font);
  QToolTip::setFont(font);
  setFont(font);
  setFixedSize(kClientWidth, kClientHeight);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  CreateControls();
  FormCreate(this);
  if (PreviewWindow::WasOpen()) ButtonNahledClick(this);
}

TFormBase::~TFormBase() = default;

void TFormBase::CreateControls() {
  Label1 = MakeLabel(this, 8, 8, 453, 13, kLongestCaption);
  ImageIkona = new QLabel(this);
  ImageIkona->setGeometry(8, 56, 33, 33);
  ImageIkona->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  ImageIkona->setPixmap(QPixmap(QStringLiteral(":/pictures/tavomove.png")));
  ImageIkona->setToolTip(QStringLiteral("Tavo"));
  LabelSynapse = new QLabel(this);
  LabelSynapse->setGeometry(566, 8, 50, 13);
  LabelSynapse->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  SetCaption(LabelSynapse, QStringLiteral("Synapse 0"));
  Label2 = MakeLabel(this, 48, 60, 67, 13, QStringLiteral("Učících vzorů"));
  LabelX = MakeLabel(this, 312, 60, 7, 13, QStringLiteral("X"), QStringLiteral("Pohyb v ose X"));
  LabelY = MakeLabel(this, 312, 76, 7, 13, QStringLiteral("Y"), QStringLiteral("Pohyb v ose Y"));
  Label3 = MakeLabel(this, 48, 80, 64, 13, QStringLiteral("Celkem vzorů"));
  LabelCelkem = MakeLabel(this, 128, 80, 6, 13, QStringLiteral("0"),
                          QStringLiteral("Počet naučených vzorků"));
  Label4 = MakeLabel(this, 8, 720, 272, 13,
                     QStringLiteral("Kliknutím myší do testovacího prostoru změníte pozici cíle"));

  EditNet = MakeEdit(this, 8, 24, 513, 21, QString(), QString());
  QFont bold = EditNet->font();
  bold.setBold(true);
  EditNet->setFont(bold);
  ButtonBuild = MakeButton(this, 528, 24, 89, 21, QStringLiteral("Vytvořit síť"),
                           QStringLiteral("Vytvořit novou neronovou síť"));
  BitBtnSave = MakePictureButton(this, 576, 56, QStringLiteral(":/pictures/save.png"), 14,
                                 QStringLiteral("Uložit"));

  auto* panel = new PanelFrame(this, kPlayfieldColour);
  panel->setGeometry(8, 104, 609, 609);
  panel->OnMouseDown = [this](Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    RunHandler([&] { PanelMouseDown(Panel, button, shift, x, y); });
  };
  Panel = panel;
  PanelPlay = new PanelFrame(Panel, kAgentColour);
  PanelPlay->setGeometry(8, 8, 16, 16);
  PanelPlay->setToolTip(QStringLiteral("Neuronová síť"));
  PanelPoint = new PanelFrame(Panel, kTargetColour);
  PanelPoint->setGeometry(8, 32, 8, 8);
  PanelPoint->setToolTip(QStringLiteral("Cíl"));

  EditPocet = MakeEdit(this, 128, 56, 81, 21, QStringLiteral("500"),
                       QStringLiteral("Počet vzorků pro učení"));
  ButtonUceni = MakeButton(this, 216, 56, 75, 21, QStringLiteral("Učení"),
                           QStringLiteral("Naučit nastavený počet vzorků"));
  CheckBoxStart = MakeCheckBox(this, 216, 80, 49, 17, QStringLiteral("Start"),
                               QStringLiteral("Začít nové učení - rozhodit váhy"));
  ButtonPozice = MakeButton(this, 446, 56, 75, 21, QStringLiteral("Nová pozice"),
                            QStringLiteral("Vygeneruje novou pozici na ploše"));
  CheckBoxOkamzite =
      MakeCheckBox(this, 448, 80, 97, 17, QStringLiteral("Okamžité učení"), QString());
  CheckBoxOkamzite->setVisible(false);
  BitBtnLoad = MakePictureButton(this, 528, 56, QStringLiteral(":/pictures/load.png"), 16,
                                 QStringLiteral("Načíst"));
  ButtonNahled = MakeButton(this, 528, 80, 89, 21, QStringLiteral("Náhled sítě"),
                            QStringLiteral("Ukázat síť, průběh učení a pole kroků"));
  // Pressed while the second window is open.
  ButtonNahled->setCheckable(true);
  PaintBoxPole = new SteeringFieldView(Panel);

  setTabOrder(EditNet, ButtonBuild);
  setTabOrder(ButtonBuild, BitBtnSave);
  setTabOrder(BitBtnSave, BitBtnLoad);
  setTabOrder(BitBtnLoad, Panel);
  setTabOrder(Panel, EditPocet);
  setTabOrder(EditPocet, ButtonUceni);
  setTabOrder(ButtonUceni, CheckBoxStart);
  setTabOrder(CheckBoxStart, ButtonPozice);
  setTabOrder(ButtonPozice, CheckBoxOkamzite);
  setTabOrder(CheckBoxOkamzite, ButtonNahled);

  const QString filter = QStringLiteral("Soubory INI (*.ini)");
  OpenDialog.Filter = filter;
  SaveDialog.Filter = filter;

  connect(ButtonBuild, &QPushButton::clicked, this,
          [this] { RunHandler([this] { ButtonBuildClick(ButtonBuild); }); });
  connect(BitBtnSave, &QPushButton::clicked, this,
          [this] { RunHandler([this] { BitBtnSaveClick(BitBtnSave); }); });
  connect(BitBtnLoad, &QPushButton::clicked, this,
          [this] { RunHandler([this] { BitBtnLoadClick(BitBtnLoad); }); });
  connect(ButtonUceni, &QPushButton::clicked, this,
          [this] { RunHandler([this] { ButtonUceniClick(ButtonUceni); }); });
  connect(ButtonPozice, &QPushButton::clicked, this,
          [this] { RunHandler([this] { ButtonPoziceClick(ButtonPozice); }); });
  connect(ButtonNahled, &QPushButton::clicked, this,
          [this] { RunHandler([this] { ButtonNahledClick(ButtonNahled); }); });
  // F2 works in both windows.
  auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
  f2->setContext(Qt::ApplicationShortcut);
  connect(f2, &QShortcut::activated, this,
          [this] { RunHandler([this] { ButtonNahledClick(ButtonNahled); }); });

  FormNahled = std::make_unique<PreviewWindow>(
      Trainer, [this] { return Topology(); }, [this] { return Geometry(); });
  FormNahled->OnRepeat = [this](std::uint64_t seed) { RepeatRun(seed); };
  FormNahled->OnFieldSwitched = [this] { UpdateField(); };
  FormNahled->OnClosed = [this] { ButtonNahled->setChecked(false); };

  Timer = new QTimer(this);
  Timer->setInterval(kTickMilliseconds);
  connect(Timer, &QTimer::timeout, this, [this] { RunHandler([this] { TimerTimer(Timer); }); });
  Timer->start();
}

void TFormBase::FormCreate(QObject* Sender) {
  Trainer.SetRunSeed(SeedFromClock());
  SetHintPause(kHintPauseMilliseconds);
  const QString appDir = QCoreApplication::applicationDirPath();
  Trainer.AppDir = FileNameBytes(appDir);
  OpenDialog.InitialDir = appDir;
  SaveDialog.InitialDir = appDir;
  EditNet->setText(QStringLiteral("4-5-2"));
  ButtonBuildClick(Sender);
  NewPositions();
}

void TFormBase::ButtonBuildClick(QObject* /*Sender*/) {
  try {
    Trainer.Build(Topology());
  } catch (const NetworkTooLargeError& e) {
    // The network that was there stays, with its weights, its count and the window's counters.
    ShowErrorMessage(TooLargeMessage(e));
    return;
  }
  CheckBoxStart->setChecked(true);
  SetCaption(LabelSynapse, FromBytes("Synapse " + FormatInteger(Trainer.MainNetwork.SynapseCount)));
  SetCaption(LabelCelkem, QStringLiteral("0"));
  NetworkReplaced();
}

void TFormBase::BitBtnSaveClick(QObject* /*Sender*/) {
  if (!SaveDialog.Execute(this)) return;
  const std::string fileName = ChangeFileExt(FileNameBytes(SaveDialog.FileName), ".ini");
  SaveDialog.FileName = QFile::decodeName(fileName.c_str());
  Trainer.Save(fileName);
  OpenDialog.FileName = SaveDialog.FileName;
}

void TFormBase::BitBtnLoadClick(QObject* /*Sender*/) {
  if (!OpenDialog.Execute(this)) return;
  std::string topology;
  try {
    topology = Trainer.Load(FileNameBytes(OpenDialog.FileName));
  } catch (const NetworkTooLargeError& e) {
    ShowErrorMessage(TooLargeMessage(e));
    return;
  }
  SaveDialog.FileName = OpenDialog.FileName;
  CheckBoxStart->setChecked(false);
  EditNet->setText(FromBytes(topology));
  SetCaption(LabelSynapse, FromBytes("Synapse " + FormatInteger(Trainer.MainNetwork.SynapseCount)));
  SetCaption(LabelCelkem, QStringLiteral("?"));
  NetworkReplaced();
}

void TFormBase::TimerTimer(QObject* /*Sender*/) {
  const TickOutcome outcome = Trainer.Tick(Topology(), Geometry());
  SetCaption(LabelX, FromBytes("dX " + FormatFixed(outcome.StepX)));
  SetCaption(LabelY, FromBytes("dY " + FormatFixed(outcome.StepY)));
  PlaceSquares();
  FormNahled->NetworkStepped();
}

void TFormBase::ButtonUceniClick(QObject* /*Sender*/) {
  const std::int32_t count = ReadWholeNumber(EditPocet->text().toStdString());
  Timer->stop();
  bool start = CheckBoxStart->isChecked();
  FormNahled->BatchStarting(start && count > 0);
  // However the batch ends, the widgets show where it got to and the agent moves on.
  const ScopeExit restore([&] {
    CheckBoxStart->setChecked(start);
    ++networkVersion_;
    MoveSquares();
    Timer->start();
  });
  const std::int32_t learned = LearnInSteps(count, start);
  SetCaption(LabelCelkem, FromBytes(FormatGeneral(Trainer.MainNetwork.LearnedCount)));
  UpdateField();
  FormNahled->BatchEnded(learned);
}

std::int32_t TFormBase::LearnInSteps(std::int32_t count, bool& start) {
  // A batch that takes long shows its progress and can be cancelled instead of freezing the
  // window. The trainer learns in short steps; between them a dialog repaints and answers, while
  // input meant for the window waits until the batch is over, as in a window that handles no
  // input during a batch. A short batch shows nothing.
  QElapsedTimer clock;
  clock.start();
  std::unique_ptr<QProgressDialog> progress;
  HeldInput held({this, FormNahled.get()});
  return Trainer.LearnBatch(
      count, Topology(), Geometry(), start, [&](std::int32_t done, std::int32_t total) {
        if (done == total) return true;
        if (!progress && clock.elapsed() >= kQuietBatchMilliseconds) {
          progress = std::make_unique<QProgressDialog>(QStringLiteral("Učení…"),
                                                       QStringLiteral("Zrušit"), 0, total, this);
          progress->setWindowTitle(QStringLiteral("TavoMove"));
          progress->setWindowModality(Qt::NonModal);
          progress->setMinimumDuration(0);
          progress->show();
          held.Start();
        }
        if (!progress) return true;
        CheckBoxStart->setChecked(start);
        progress->setLabelText(QStringLiteral("Naučeno %1 z %2 vzorů").arg(done).arg(total));
        progress->setValue(done);
        FormNahled->BatchStep();
        QCoreApplication::processEvents();
        return !progress->wasCanceled();
      });
}

void TFormBase::ButtonPoziceClick(QObject* /*Sender*/) { NewPositions(); }

void TFormBase::ButtonNahledClick(QObject* /*Sender*/) {
  FormNahled->Toggle(frameGeometry());
  ButtonNahled->setChecked(FormNahled->IsOpen());
}

void TFormBase::RepeatRun(std::uint64_t seed) {
  // Refused before the seed is set, so that a refusal leaves the run as it was.
  const NetworkSize size = MeasureTopology(Topology());
  if (size.Bytes > kMaxNetworkBytes) {
    ShowErrorMessage(TooLargeMessage(NetworkTooLargeError(size)));
    return;
  }
  Trainer.SetRunSeed(seed);
  ButtonBuildClick(FormNahled->ButtonOpakovat);
  NewPositions();
}

void TFormBase::NetworkReplaced() {
  ++networkVersion_;
  FormNahled->NetworkReplaced();
  UpdateField();
}

void TFormBase::UpdateField() {
  if (!FormNahled->FieldWanted() || !FieldAffordable(Trainer.MainNetwork)) {
    PaintBoxPole->hide();
    fieldKey_.reset();
    return;
  }
  const FieldKey key{Trainer.TargetX, Trainer.TargetY, UsesFourInputs(Topology()), networkVersion_};
  if (fieldKey_ != key) {
    PaintBoxPole->SetArrows(
        SteeringField(Trainer.MainNetwork, key.FourInputs, Geometry(), key.TargetX, key.TargetY));
    fieldKey_ = key;
  }
  PaintBoxPole->show();
}

void TFormBase::PanelMouseDown(QObject* /*Sender*/, Qt::MouseButton /*Button*/,
                               Qt::KeyboardModifiers /*Shift*/, int X, int Y) {
  Trainer.MoveTarget(X, Y);
  PlaceSquares();
}

void TFormBase::NewPositions() {
  Trainer.NewPositions(Panel->width(), Panel->height());
  PlaceSquares();
}

std::string TFormBase::ComposeInputs(double agentX, double agentY, double targetX,
                                     double targetY) const {
  return Trainer.ComposeInputs(Topology(), Geometry(), agentX, agentY, targetX, targetY);
}

std::string TFormBase::ComposeTarget(double agentX, double agentY, double targetX,
                                     double targetY) const {
  return ::ComposeTarget(agentX, agentY, targetX, targetY);
}

PlayGeometry TFormBase::Geometry() const {
  return {Panel->width(),      Panel->height(),     PanelPlay->width(),
          PanelPlay->height(), PanelPoint->width(), PanelPoint->height()};
}

void TFormBase::PlaceSquares() {
  MoveSquares();
  UpdateField();
}

void TFormBase::MoveSquares() {
  const PlayGeometry geometry = Geometry();
  const SquareRect agent = Trainer.AgentSquare(geometry);
  const SquareRect target = Trainer.TargetSquare(geometry);
  PanelPlay->move(agent.Left, agent.Top);
  PanelPoint->move(target.Left, target.Top);
}

std::string TFormBase::Topology() const { return EditNet->text().toStdString(); }
