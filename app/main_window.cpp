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
#include <QProgressDialog>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <utility>

#include "app/application.h"
#include "fields/field_codec.h"
#include "storage/network_file.h"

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

std::string FileNameBytes(const QString& fileName) {
  return QFile::encodeName(fileName).toStdString();
}

// The longest caption, which must fit in the space left of "Synapse".
const QString kLongestCaption = QStringLiteral(
    "Tvar neuronové sítě (např.: 4-5-2, 4 vstupy X , Y, Xp, Yp nebo 2 X-Xp, Y-Yp a 2 výstupy dX, "
    "dY)");

// A sans-serif face close to the classic 8-point dialog font, sized in pixels so that the pixel
// layout of the window holds whatever the screen's dots per inch, and made smaller where this
// desktop's face is so wide that the longest caption would run into its neighbour.
QFont WindowFont() {
  QFont font;
  font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                    QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans")});
  font.setStyleHint(QFont::SansSerif);
  constexpr int kRoomForLongestCaption = 536;
  for (int pixels = 12; pixels >= 9; --pixels) {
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
  button->setAutoDefault(false);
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
  setFont(WindowFont());
  setFixedSize(kClientWidth, kClientHeight);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  CreateControls();
  FormCreate(this);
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

  setTabOrder(EditNet, ButtonBuild);
  setTabOrder(ButtonBuild, BitBtnSave);
  setTabOrder(BitBtnSave, BitBtnLoad);
  setTabOrder(BitBtnLoad, Panel);
  setTabOrder(Panel, EditPocet);
  setTabOrder(EditPocet, ButtonUceni);
  setTabOrder(ButtonUceni, CheckBoxStart);
  setTabOrder(CheckBoxStart, ButtonPozice);
  setTabOrder(ButtonPozice, CheckBoxOkamzite);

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

  Timer = new QTimer(this);
  Timer->setInterval(kTickMilliseconds);
  connect(Timer, &QTimer::timeout, this, [this] { RunHandler([this] { TimerTimer(Timer); }); });
  Timer->start();
}

void TFormBase::FormCreate(QObject* Sender) {
  Trainer.SeedPositions(static_cast<std::uint32_t>(std::time(nullptr)));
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
  // A topology too large to build leaves the network empty; the counters say so too.
  const ScopeExit show([this] {
    CheckBoxStart->setChecked(true);
    SetCaption(LabelSynapse,
               FromBytes("Synapse " + FormatInteger(Trainer.MainNetwork.SynapseCount)));
    SetCaption(LabelCelkem, QStringLiteral("0"));
  });
  Trainer.MainNetwork.Build(Topology());
}

void TFormBase::BitBtnSaveClick(QObject* /*Sender*/) {
  if (!SaveDialog.Execute(this)) return;
  const std::string fileName = ChangeFileExt(FileNameBytes(SaveDialog.FileName), ".ini");
  SaveDialog.FileName = QFile::decodeName(fileName.c_str());
  SaveToIni(Trainer.MainNetwork, fileName, "TavoMove - test environment", "");
  OpenDialog.FileName = SaveDialog.FileName;
}

void TFormBase::BitBtnLoadClick(QObject* /*Sender*/) {
  if (!OpenDialog.Execute(this)) return;
  std::string topology;
  // A stored topology too large to build leaves the network empty; the window follows it too.
  const ScopeExit show([&] {
    SaveDialog.FileName = OpenDialog.FileName;
    CheckBoxStart->setChecked(false);
    EditNet->setText(FromBytes(topology));
    SetCaption(LabelSynapse,
               FromBytes("Synapse " + FormatInteger(Trainer.MainNetwork.SynapseCount)));
    SetCaption(LabelCelkem, QStringLiteral("?"));
  });
  LoadFromIni(Trainer.MainNetwork, FileNameBytes(OpenDialog.FileName), Trainer.NetName,
              Trainer.NetType, topology);
}

void TFormBase::TimerTimer(QObject* /*Sender*/) {
  const TickOutcome outcome = Trainer.Tick(Topology(), Geometry());
  SetCaption(LabelX, FromBytes("dX " + FormatFixed(outcome.StepX)));
  SetCaption(LabelY, FromBytes("dY " + FormatFixed(outcome.StepY)));
  PlaceSquares();
}

void TFormBase::ButtonUceniClick(QObject* /*Sender*/) {
  const std::int32_t count = ReadWholeNumber(EditPocet->text().toStdString());
  Timer->stop();
  bool start = CheckBoxStart->isChecked();
  // However the batch ends, the widgets show where it got to and the agent moves on.
  const ScopeExit restore([&] {
    CheckBoxStart->setChecked(start);
    PlaceSquares();
    Timer->start();
  });
  LearnInSteps(count, start);
  SetCaption(LabelCelkem, FromBytes(FormatGeneral(Trainer.MainNetwork.LearnedCount)));
}

void TFormBase::LearnInSteps(std::int32_t count, bool& start) {
  // A batch that takes long shows its progress and can be cancelled instead of freezing the
  // window: it runs in steps, and between steps a window-modal dialog repaints and answers,
  // while the window itself takes no input. A short batch runs in one go and shows nothing.
  const std::string topology = Topology();
  const PlayGeometry geometry = Geometry();
  QElapsedTimer clock;
  clock.start();
  QElapsedTimer stepClock;
  std::int32_t done = 0;
  std::int32_t step = 1;
  std::unique_ptr<QProgressDialog> progress;
  while (done < count) {
    const std::int32_t now = std::min(step, count - done);
    stepClock.start();
    Trainer.LearnBatch(now, topology, geometry, start);
    done += now;
    if (done == count) break;
    // Steps of a few hundredths of a second keep the dialog lively at any network size.
    const qint64 took = stepClock.elapsed();
    if (took < 20 && step < (1 << 20)) step *= 2;
    if (took > 80 && step > 1) step /= 2;
    if (!progress && clock.elapsed() >= kQuietBatchMilliseconds) {
      progress = std::make_unique<QProgressDialog>(QStringLiteral("Učení…"),
                                                   QStringLiteral("Zrušit"), 0, count, this);
      progress->setWindowTitle(QStringLiteral("TavoMove"));
      progress->setWindowModality(Qt::WindowModal);
      progress->setMinimumDuration(0);
    }
    if (progress) {
      CheckBoxStart->setChecked(start);
      progress->setLabelText(QStringLiteral("Naučeno %1 z %2 vzorů").arg(done).arg(count));
      progress->setValue(done);  // also lets the dialog's own events through
      if (progress->wasCanceled()) break;
    }
  }
}

void TFormBase::ButtonPoziceClick(QObject* /*Sender*/) { NewPositions(); }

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
  const PlayGeometry geometry = Geometry();
  const SquareRect agent = Trainer.AgentSquare(geometry);
  const SquareRect target = Trainer.TargetSquare(geometry);
  PanelPlay->move(agent.Left, agent.Top);
  PanelPoint->move(target.Left, target.Top);
}

std::string TFormBase::Topology() const { return EditNet->text().toStdString(); }
