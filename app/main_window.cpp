#include "app/main_window.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QToolTip>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "app/application.h"
#include "app/neuron_map_view.h"
#include "app/steering_field.h"
#include "app/texts.h"
#include "app/view_files.h"
#include "fields/field_codec.h"
#include "run/control_texts.h"
#include "run/lesson.h"
#include "run/messages.h"
#include "run/recipe.h"
#include "run/view_model.h"
#include "run/view_texts.h"
#include "storage/durable_file.h"

namespace {

constexpr int kClientWidth = 623;
constexpr int kClientHeight = 737;
constexpr int kTickMilliseconds = 50;
constexpr int kHintPauseMilliseconds = 25;
// What desktops add around a window, at most, before the window's own frame is known: a title
// bar and borders.
const QSize kLikelyDecoration(12, 40);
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
QString LongestCaption() { return Tq(ControlCaption("Label1")); }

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
    if (QFontMetrics(font).horizontalAdvance(LongestCaption()) <= kRoomForLongestCaption) break;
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

bool EscapeCancels::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((type == QEvent::ShortcutOverride || type == QEvent::KeyPress) && Dialog &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    if (type == QEvent::KeyPress) Dialog->cancel();
    event->accept();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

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

namespace {

// The steps of an arrow key, or (0, 0) for another key.
QPoint ArrowSteps(int key) {
  switch (key) {
    case Qt::Key_Left:
      return {-1, 0};
    case Qt::Key_Right:
      return {1, 0};
    case Qt::Key_Up:
      return {0, -1};
    case Qt::Key_Down:
      return {0, 1};
    default:
      return {};
  }
}

}  // namespace

bool PanelFrame::event(QEvent* event) {
  // The arrows move the target while the playfield has the focus, Shift with them too.
  if (event->type() == QEvent::ShortcutOverride && OnArrow &&
      !ArrowSteps(static_cast<QKeyEvent*>(event)->key()).isNull()) {
    event->accept();
    return true;
  }
  return QFrame::event(event);
}

void PanelFrame::keyPressEvent(QKeyEvent* event) {
  const QPoint steps = ArrowSteps(event->key());
  if (steps.isNull() || !OnArrow) {
    QFrame::keyPressEvent(event);
    return;
  }
  OnArrow(steps.x(), steps.y(), (event->modifiers() & Qt::ShiftModifier) != 0);
}

void PanelFrame::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (!hasFocus()) return;
  // Where the keys go: a dotted line just inside the edge.
  QPainter painter(this);
  painter.setPen(QPen(Qt::white, 1.0, Qt::DotLine));
  painter.drawRect(rect().adjusted(1, 1, -2, -2));
}

void SetCaption(QLabel* label, const QString& text) {
  const int right = label->x() + label->width();
  label->setText(text);
  label->adjustSize();
  if (label->alignment() & Qt::AlignRight) label->move(right - label->width(), label->y());
}

TFormBase::TFormBase(RunModel& run, WindowPair& pair, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      Run(run),
      Pair(pair),
      Trainer(run.Trainer()),
      OpenDialog(FileDialog::Mode::Open),
      SaveDialog(FileDialog::Mode::Save),
      DemonstrationsOpenDialog(FileDialog::Mode::Open),
      DemonstrationsSaveDialog(FileDialog::Mode::Save) {
  setWindowTitle(QStringLiteral("TavoMove"));
  // Tooltips, the progress dialog, message boxes and file dialogs share the window's font.
  const QFont font = WindowFont();
  QApplication::setFont(font);
  QToolTip::setFont(font);
  setFont(font);
  setFixedSize(kClientWidth, kClientHeight);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(PlaceMainWindow(size(), kLikelyDecoration, screen->availableGeometry()));
  }
  CreateControls();
  ConnectRun();
  FormCreate(this);
}

TFormBase::~TFormBase() = default;

void TFormBase::CreateControls() {
  Label1 = MakeLabel(this, 8, 8, 453, 13, LongestCaption());
  ImageIkona = new QLabel(this);
  ImageIkona->setGeometry(8, 56, 33, 33);
  ImageIkona->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  ImageIkona->setPixmap(QPixmap(QStringLiteral(":/pictures/tavomove.png")));
  ImageIkona->setToolTip(Tq(ControlHint("ImageIkona")));
  LabelSynapse = new QLabel(this);
  LabelSynapse->setGeometry(566, 8, 50, 13);
  LabelSynapse->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  SetCaption(LabelSynapse, Tq(ControlCaption("LabelSynapse")));
  Label2 = MakeLabel(this, 48, 60, 67, 13, Tq(ControlCaption("Label2")));
  LabelX = MakeLabel(this, 312, 60, 7, 13, Tq(ControlCaption("LabelX")), Tq(ControlHint("LabelX")));
  LabelY = MakeLabel(this, 312, 76, 7, 13, Tq(ControlCaption("LabelY")), Tq(ControlHint("LabelY")));
  Label3 = MakeLabel(this, 48, 80, 64, 13, Tq(ControlCaption("Label3")));
  LabelCelkem =
      MakeLabel(this, 128, 80, 6, 13, QStringLiteral("0"), Tq(ControlHint("LabelCelkem")));
  Label4 = MakeLabel(this, 8, 720, 272, 13, Tq(ControlCaption("Label4")));

  EditNet = MakeEdit(this, 8, 24, 513, 21, QString(), QString());
  QFont bold = EditNet->font();
  bold.setBold(true);
  EditNet->setFont(bold);
  ButtonBuild = MakeButton(this, 528, 24, 89, 21, Tq(ControlCaption("ButtonBuild")),
                           Tq(ControlHint("ButtonBuild")));
  BitBtnSave = MakePictureButton(this, 576, 56, QStringLiteral(":/pictures/save.png"), 14,
                                 Tq(ControlHint("BitBtnSave")));

  auto* panel = new PanelFrame(this, kPlayfieldColour);
  panel->setGeometry(8, 104, 609, 609);
  panel->OnMouseDown = [this](Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    Run.Command([=, this] { PanelMouseDown(Panel, button, shift, x, y); });
  };
  panel->OnArrow = [this](int dx, int dy, bool large) {
    Run.Command([=, this] {
      const Positions& at = Trainer.At;
      const FieldPixel to = TargetAfterKey(kWindowGeometry, at.TargetX, at.TargetY, dx, dy, large);
      Run.Session().MoveTarget(to.X, to.Y);
    });
  };
  panel->setFocusPolicy(Qt::StrongFocus);
  Panel = panel;
  PanelPlay = new PanelFrame(Panel, kAgentColour);
  PanelPlay->setGeometry(8, 8, 16, 16);
  PanelPlay->setToolTip(Tq(ControlHint("PanelPlay")));
  PanelPoint = new PanelFrame(Panel, kTargetColour);
  PanelPoint->setGeometry(8, 32, 8, 8);
  PanelPoint->setToolTip(Tq(ControlHint("PanelPoint")));

  EditPocet = MakeEdit(this, 128, 56, 81, 21, QStringLiteral("500"), Tq(ControlHint("EditPocet")));
  ButtonUceni = MakeButton(this, 216, 56, 75, 21, Tq(ControlCaption("ButtonUceni")),
                           Tq(ControlHint("ButtonUceni")));
  CheckBoxStart = MakeCheckBox(this, 216, 80, 49, 17, Tq(ControlCaption("CheckBoxStart")),
                               Tq(ControlHint("CheckBoxStart")));
  ButtonPozice = MakeButton(this, 446, 56, 75, 21, Tq(ControlCaption("ButtonPozice")),
                            Tq(ControlHint("ButtonPozice")));
  CheckBoxOkamzite = MakeCheckBox(this, 448, 80, 97, 17, Tq("Okamžité učení"), QString());
  CheckBoxOkamzite->setVisible(false);
  BitBtnLoad = MakePictureButton(this, 528, 56, QStringLiteral(":/pictures/load.png"), 16,
                                 Tq(ControlHint("BitBtnLoad")));
  ButtonNahled = MakeButton(this, 528, 80, 89, 21, Tq(ControlCaption("ButtonNahled")),
                            Tq(ControlHint("ButtonNahled")));
  // Pressed while the second window is open.
  ButtonNahled->setCheckable(true);
  PaintBoxPole = new SteeringFieldView(Panel);
  PaintBoxMapa = new NeuronMapView(Panel);
  PanelUloha = new LessonPanel(this);
  PanelUloha->OnResized = [this] { FitLesson(); };
  lessonControls_.Add("EditNet", {EditNet, Label1});
  lessonControls_.Add("ButtonBuild", {ButtonBuild});
  lessonControls_.Add("BitBtnLoad", {BitBtnLoad});
  lessonControls_.Add("BitBtnSave", {BitBtnSave});
  lessonControls_.Add("EditPocet", {EditPocet, Label2});
  lessonControls_.Add("ButtonUceni", {ButtonUceni});
  lessonControls_.Add("CheckBoxStart", {CheckBoxStart});
  lessonControls_.Add("ButtonPozice", {ButtonPozice});
  lessonControls_.Add("ButtonNahled", {ButtonNahled});
  // The whole view: the button that opens it.
  lessonControls_.Add("preview", {ButtonNahled});

  // Names for screen readers: a picture button's is its hint, an edit box's the label beside it.
  BitBtnSave->setAccessibleName(Tq(ControlName("BitBtnSave")));
  BitBtnLoad->setAccessibleName(Tq(ControlName("BitBtnLoad")));
  EditNet->setAccessibleName(Tq(ControlName("EditNet")));
  EditNet->setAccessibleDescription(Label1->text());
  EditPocet->setAccessibleName(Label2->text());
  Panel->setAccessibleName(Tq(ControlName("Panel")));
  Panel->setAccessibleDescription(Label4->text() + QStringLiteral(". ") + Tq(kPlayfieldKeysHint));
  PanelPlay->setAccessibleName(Tq(ControlName("PanelPlay")));
  PanelPoint->setAccessibleName(Tq(ControlName("PanelPoint")));
  ImageIkona->setAccessibleName(Tq(ControlName("ImageIkona")));
  // A label is read by its text, the count itself; what the count is comes with it.
  LabelCelkem->setAccessibleDescription(Label3->text());
  PaintBoxPole->setAccessibleName(Tq(ControlCaption("CheckBoxPole")));
  PaintBoxPole->setAccessibleDescription(
      Tq("Šipky na hrací ploše: kam by síť táhla z každého místa k cíli"));
  PaintBoxMapa->setAccessibleName(Tq(kMapOverlayName));
  PaintBoxMapa->setAccessibleDescription(Tq(kMapOverlayHint));
  PaintBoxMapa->setToolTip(PaintBoxMapa->accessibleDescription());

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
  setTabOrder(ButtonNahled, PanelUloha->ButtonUloha);

  const QString filter = Tq("Soubory INI (*.ini)");
  OpenDialog.Filter = filter;
  SaveDialog.Filter = filter;

  connect(ButtonBuild, &QPushButton::clicked, this,
          [this] { Run.Command([this] { ButtonBuildClick(ButtonBuild); }); });
  connect(BitBtnSave, &QPushButton::clicked, this,
          [this] { Run.Command([this] { BitBtnSaveClick(BitBtnSave); }); });
  connect(BitBtnLoad, &QPushButton::clicked, this,
          [this] { Run.Command([this] { BitBtnLoadClick(BitBtnLoad); }); });
  connect(ButtonUceni, &QPushButton::clicked, this,
          [this] { Run.Command([this] { ButtonUceniClick(ButtonUceni); }); });
  connect(ButtonPozice, &QPushButton::clicked, this,
          [this] { Run.Command([this] { ButtonPoziceClick(ButtonPozice); }); });
  // The button follows its state, so that every way of switching it (a click, Space, a screen
  // reader's toggle) asks for the same; the view answers through the run model.
  connect(ButtonNahled, &QPushButton::toggled, this, [this](bool checked) {
    if (checked == Pair.ViewOpen()) return;
    // The view scores the run while it is open: it opens or closes once no batch is under way.
    Run.Command([this, checked] {
      TellFrame();
      if (checked != Pair.ViewOpen()) {
        Pair.RequestView(checked ? ViewRequest::Open : ViewRequest::Close);
      }
      // A minimised view comes back instead of closing: the button shows what the view did.
      const QSignalBlocker quiet(ButtonNahled);
      ButtonNahled->setChecked(Pair.ViewOpen());
    });
    const QSignalBlocker quiet(ButtonNahled);
    ButtonNahled->setChecked(Pair.ViewOpen());
  });
  // F2 works in both windows.
  auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
  f2->setContext(Qt::ApplicationShortcut);
  connect(f2, &QShortcut::activated, this,
          [this] { Run.Command([this] { ButtonNahledClick(ButtonNahled); }); });
  escape_ = std::make_unique<EscapeCancels>();

  CreateTeachingControls();

  Timer = new QTimer(this);
  Timer->setInterval(kTickMilliseconds);
  connect(Timer, &QTimer::timeout, this, [this] { RunHandler([this] { TimerTimer(Timer); }); });
  Timer->start();
}

void TFormBase::CreateTeachingControls() {
  const auto text = [](const char* t) { return Tq(t); };
  CheckBoxUkazkou = MakeCheckBox(this, 527, 718, 0, 17, text(kTeachByHand), text(kTeachByHandHint));
  lessonControls_.Add("CheckBoxUkazkou", {CheckBoxUkazkou});
  CheckBoxUkazkou->move(617 - CheckBoxUkazkou->width(), CheckBoxUkazkou->y());
  // The row that stands in Label4's place while teaching, each control as wide as its text.
  int left = 8;
  const auto place = [&](QWidget* w, int width) {
    w->setGeometry(left, 716, width, 19);
    left += width + 3;
  };
  LabelUkazek = new QLabel(this);
  LabelUkazek->setToolTip(text(kDemonstrationCountHint));
  place(LabelUkazek, LabelUkazek->fontMetrics().horizontalAdvance(
                         QString::fromStdString(DemonstrationCountText(kMostDemonstrations))) +
                         2);
  LabelPruchodu = new QLabel(text(kDemonstrationPasses), this);
  LabelPruchodu->setToolTip(text(kDemonstrationPassesHint));
  place(LabelPruchodu, LabelPruchodu->sizeHint().width());
  EditPruchodu = new QSpinBox(this);
  EditPruchodu->setRange(1, kMostOfferedPasses);
  EditPruchodu->setValue(kFirstDemonstrationPasses);
  EditPruchodu->setToolTip(text(kDemonstrationPassesHint));
  EditPruchodu->setAccessibleName(text(kDemonstrationPasses));
  LabelPruchodu->setBuddy(EditPruchodu);
  place(EditPruchodu, 46);
  const auto button = [&](const char* caption, const char* hint) {
    auto* b = new QPushButton(text(caption), this);
    b->setToolTip(text(hint));
    b->setAutoDefault(true);
    place(b, b->fontMetrics().horizontalAdvance(b->text()) + 8);
    return b;
  };
  ButtonUcitUkazky = button(kLearnDemonstrations, kLearnDemonstrationsHint);
  ButtonSmazatUkazky = button(kClearDemonstrations, kClearDemonstrationsHint);
  ButtonUlozitUkazky = button(kSaveDemonstrations, kSaveDemonstrationsHint);
  ButtonNacistUkazky = button(kLoadDemonstrations, kLoadDemonstrationsHint);
  for (QWidget* w : std::initializer_list<QWidget*>{LabelUkazek, LabelPruchodu, EditPruchodu,
                                                    ButtonUcitUkazky, ButtonSmazatUkazky,
                                                    ButtonUlozitUkazky, ButtonNacistUkazky}) {
    w->hide();
  }
  PaintBoxUkazky = new SteeringFieldView(Panel);
  PaintBoxUkazky->setObjectName(QStringLiteral("PaintBoxUkazky"));
  PaintBoxUkazky->SetStyle(kDemonstrationArrowStyle);
  PaintBoxUkazky->setAccessibleName(text(kDemonstrationArrowsName));
  PaintBoxUkazky->setAccessibleDescription(text(kSteerKeysHint));
  setTabOrder(ButtonNahled, CheckBoxUkazkou);
  setTabOrder(CheckBoxUkazkou, EditPruchodu);
  setTabOrder(EditPruchodu, ButtonUcitUkazky);
  setTabOrder(ButtonUcitUkazky, ButtonSmazatUkazky);
  setTabOrder(ButtonSmazatUkazky, ButtonUlozitUkazky);
  setTabOrder(ButtonUlozitUkazky, ButtonNacistUkazky);

  const QString filter = Tq(kDemonstrationFilter) + QStringLiteral(" (*.csv)");
  DemonstrationsOpenDialog.Filter = filter;
  DemonstrationsSaveDialog.Filter = filter;
  DemonstrationsSaveDialog.ConfirmOverwrite = true;
  connect(CheckBoxUkazkou, &QCheckBox::toggled, this,
          [this] { Run.Command([this] { CheckBoxUkazkouClick(CheckBoxUkazkou); }); });
  connect(ButtonUcitUkazky, &QPushButton::clicked, this,
          [this] { Run.Command([this] { ButtonUcitUkazkyClick(ButtonUcitUkazky); }); });
  connect(ButtonSmazatUkazky, &QPushButton::clicked, this,
          [this] { RunHandler([this] { ButtonSmazatUkazkyClick(ButtonSmazatUkazky); }); });
  connect(ButtonUlozitUkazky, &QPushButton::clicked, this,
          [this] { Run.Command([this] { ButtonUlozitUkazkyClick(ButtonUlozitUkazky); }); });
  connect(ButtonNacistUkazky, &QPushButton::clicked, this,
          [this] { Run.Command([this] { ButtonNacistUkazkyClick(ButtonNacistUkazky); }); });
  for (QObject* o : std::initializer_list<QObject*>{Panel, PanelPlay, PanelPoint}) {
    o->installEventFilter(this);
  }
  ShowDemonstrations();
}

void TFormBase::ConnectRun() {
  Run.Session().SetGeometry(Geometry());
  // The box types freely during a batch; the run hears the text once the batch is over.
  connect(EditNet, &QLineEdit::textChanged, this, [this](const QString& text) {
    Run.Command([this, text] { Run.Recorded().SetTopology(text.toStdString()); });
  });
  // The box is the recorded run's "Start": a link records it with every batch. Switched during a
  // batch, it is switched so after the batch, whatever the batch left it.
  connect(CheckBoxStart, &QCheckBox::toggled, this, [this](bool checked) {
    Run.Command([this, checked] {
      Run.Recorded().SetStart(checked);
      const QSignalBlocker quiet(CheckBoxStart);
      CheckBoxStart->setChecked(checked);
    });
  });
  connect(&Run, &RunModel::LongBatch, this, [this] { ShowProgress(); });
  connect(&Run, &RunModel::BatchStep, this, [this](qint64 done, qint64 total) {
    batchDone_ = done;
    batchTotal_ = total;
    if (!progress_ || done == total) return;
    {
      // "Start" as the batch has left it so far; a click on the box meanwhile waits as a command.
      const QSignalBlocker quiet(CheckBoxStart);
      CheckBoxStart->setChecked(Run.Recorded().Start());
    }
    // Cancelled by its button, Escape or a call of cancel(), which all leave wasCanceled.
    if (progress_->wasCanceled()) {
      if (!cancelled_) Run.StopBatch();
      cancelled_ = true;
      return;
    }
    progress_->setLabelText(QString::fromStdString(BatchProgressText(done, total)));
    progress_->setValue(static_cast<int>(done));
  });
  connect(&Run, &RunModel::NetworkReplaced, this, [this](Replaced why) { NetworkReplaced(why); });
  connect(&Run, &RunModel::PositionsMoved, this, [this] { PlaceSquares(); });
  for (const auto changed : {&RunModel::SelectionChanged, &RunModel::NetworkEdited,
                             &RunModel::HistoryChanged, &RunModel::StallChanged}) {
    connect(&Run, changed, this, [this] { UpdateField(); });
  }
  // The count of the network that plays: a snapshot's while one is shown.
  connect(&Run, &RunModel::SelectionChanged, this, [this] { ShowCount(); });
  // Also after a batch given elsewhere, such as "Naučit tento vzor" of the network view.
  connect(&Run, &RunModel::BatchEnded, this, [this] { ShowCount(); });
  connect(&Pair, &WindowPair::FieldWantedChanged, this, [this] { UpdateField(); });
  connect(&Pair, &WindowPair::MapNeuronChanged, this, [this] { UpdateMap(); });
  connect(&Pair, &WindowPair::MainWindowMoveRequested, this, [this](const QPoint& to) {
    move(to);
    TellFrame();
  });
  connect(&Run, &RunModel::LessonChanged, this, [this] { ShowLesson(); });
  connect(&Run, &RunModel::HistoryChanged, this, [this] { ShowGoal(); });
  connect(&Pair, &WindowPair::LinkRequested, this, [this](const QString& link) {
    Run.Command([this, link] { OpenLink(link.toStdString()); });
  });
  connect(&Pair, &WindowPair::ViewOpenChanged, this, [this](bool open) {
    const QSignalBlocker quiet(ButtonNahled);
    ButtonNahled->setChecked(open);
  });
}

void TFormBase::FormCreate(QObject* /*Sender*/) {
  SetHintPause(kHintPauseMilliseconds);
  const QString appDir = QCoreApplication::applicationDirPath();
  Trainer.AppDir = FileNameBytes(appDir);
  // The program's folder unless the user cannot save there, or a folder used before.
  OpenDialog.InitialDir = StartFolder(appDir);
  SaveDialog.InitialDir = OpenDialog.InitialDir;
  EditNet->setText(QStringLiteral("4-5-2"));
  // The run from a seed of the clock, built and placed: a run a link can repeat from its start.
  Run.Recorded().RepeatRun(SeedFromClock());
}

void TFormBase::ButtonBuildClick(QObject* /*Sender*/) {
  Run.Recorded().SetTopology(Topology());
  try {
    // "Start" and the counters follow when the run announces the new network.
    Run.Recorded().Build();
  } catch (const NetworkTooLargeError& e) {
    // The network that was there stays, with its weights, its count and the window's counters.
    ShowErrorMessage(TooLargeMessage(e));
  } catch (const RunRefusedError& e) {
    ShowErrorMessage(std::string(e.what()));
  }
}

void TFormBase::BitBtnSaveClick(QObject* /*Sender*/) {
  if (!SaveDialog.Execute(this)) return;
  const std::string fileName = ChangeFileExt(FileNameBytes(SaveDialog.FileName), ".ini");
  SaveDialog.FileName = QFile::decodeName(fileName.c_str());
  Run.Session().Save(fileName);
  OpenDialog.FileName = SaveDialog.FileName;
}

void TFormBase::BitBtnLoadClick(QObject* /*Sender*/) {
  if (!OpenDialog.Execute(this)) return;
  SavedRun run = SavedRun::None;
  try {
    // "Start", the topology box and the counters follow when the run announces the network.
    Run.Recorded().Load(FileNameBytes(OpenDialog.FileName), &run);
  } catch (const NetworkTooLargeError& e) {
    ShowErrorMessage(TooLargeMessage(e));
    return;
  } catch (const RunRefusedError& e) {
    // The network, the boxes and the dialogs' file stay as they were.
    ShowErrorMessage(std::string(e.what()));
    return;
  }
  SaveDialog.FileName = OpenDialog.FileName;
  if (const std::string& warning = Run.Session().LoadWarning(); !warning.empty()) {
    ShowWarningMessage(QString::fromStdString(warning));
  }
}

void TFormBase::TimerTimer(QObject* /*Sender*/) {
  const bool teaching = CheckBoxUkazkou->isChecked();
  const TickOutcome outcome =
      teaching ? Demonstrations.Tick(Run.Session(), HeldSteering()) : Run.Session().Tick();
  if (teaching) ShowDemonstrations();
  SetCaption(LabelX, FromBytes("dX " + FormatFixed(outcome.StepX)));
  SetCaption(LabelY, FromBytes("dY " + FormatFixed(outcome.StepY)));
  PlaceSquares();
}

void TFormBase::ButtonUceniClick(QObject* /*Sender*/) {
  const std::int64_t count = ReadWholeNumber(EditPocet->text().toStdString());
  Run.Recorded().SetStart(CheckBoxStart->isChecked());
  LearnOnThread(
      count, [this, count] { return Run.Recorded().BeginBatch(count); },
      [this](std::int64_t, bool) {
        ShowCount();
        UpdateField();
      });
}

void TFormBase::OpenLink(const std::string& link) {
  auto player = std::make_shared<RecipePlayer>();
  if (const std::optional<std::string> refusal = player->Open(Run.Recorded(), link)) {
    ShowErrorMessage(refusal->empty() ? std::string(Tr(kNoLinkMessage)) : *refusal);
    return;
  }
  Run.AnnounceLesson();
  PlayLink(player);
}

void TFormBase::PlayLink(const std::shared_ptr<RecipePlayer>& player) {
  Timer->stop();
  try {
    for (bool going = true; going;) {
      const RecipePlayer::Next next = player->Step();
      switch (next.What) {
        case RecipePlayer::Next::Kind::Batch:
          // The replay goes on from the batch's end; a cancel or a failure ends it where it is.
          LearnOnThread(
              next.Count, [player] { return player->BeginBatch(); },
              [this, player](std::int64_t, bool cut) {
                if (!cut) {
                  PlayLink(player);
                  return;
                }
                player->Stop();
                EndLink();
              });
          return;
        case RecipePlayer::Next::Kind::Done:
          break;
        case RecipePlayer::Next::Kind::Refused:
          ShowErrorMessage(next.Message);
          going = false;
          break;
        case RecipePlayer::Next::Kind::End:
          going = false;
          break;
      }
    }
  } catch (...) {
    RestoreAfterLink();
    throw;
  }
  EndLink();
}

void TFormBase::RestoreAfterLink() {
  // The box as the replay left it: a topology typed but not built stays in it.
  if (Topology() != Run.Session().Topology()) {
    EditNet->setText(FromBytes(Run.Session().Topology()));
  }
  CheckBoxStart->setChecked(Run.Recorded().Start());
  fieldKey_.reset();
  MoveSquares();
  Timer->start();
}

void TFormBase::EndLink() {
  RestoreAfterLink();
  // The view shows the scores exactly while the run is scored, as the link left it, unless its
  // lesson hides the view.
  if (!HidesView(Run.Recorded().CurrentLesson()) && Run.Session().Scoring() != Pair.ViewOpen()) {
    TellFrame();
    Pair.RequestView(Run.Session().Scoring() ? ViewRequest::Open : ViewRequest::Close);
  }
  ShowCount();
  UpdateField();
}

void TFormBase::LearnOnThread(std::int64_t count, const std::function<std::string()>& begin,
                              const std::function<void(std::int64_t, bool)>& ended) {
  Timer->stop();
  cancelled_ = false;
  batchTotal_ = count;
  batchDone_ = 0;
  // However the batch ends, the widgets show where it got to and the agent moves on.
  const auto restore = [this] {
    qApp->removeEventFilter(escape_.get());
    progress_.reset();
    CheckBoxStart->setChecked(Run.Recorded().Start());
    fieldKey_.reset();
    MoveSquares();
    Timer->start();
  };
  try {
    Run.LearnOnThread(
        begin,
        [this, ended, restore](std::int64_t learned, bool failed) {
          // Before `ended`, which may hand the next batch of a link over.
          restore();
          ended(learned, cancelled_ || failed);
        },
        static_cast<int>(kQuietBatchMilliseconds));
  } catch (...) {
    // The batch could not begin: nothing was handed over, and play goes on.
    restore();
    throw;
  }
}

void TFormBase::ShowProgress() {
  // A batch that takes long shows its progress and can be cancelled; the window stays live
  // meanwhile, and a short batch shows nothing. The count came from an int32 box, so the bar's
  // int range holds it.
  const std::int64_t total = batchTotal_;
  progress_ = std::make_unique<QProgressDialog>(Tq(ControlCaption("ProgressText")),
                                                Tq(ControlCaption("ButtonZrusit")), 0,
                                                static_cast<int>(total), this);
  progress_->setWindowTitle(QStringLiteral("TavoMove"));
  // Czech writes a blank before the per cent sign.
  auto* bar = new QProgressBar(progress_.get());
  bar->setFormat(QStringLiteral("%p %"));
  progress_->setBar(bar);
  progress_->setRange(0, static_cast<int>(total));
  progress_->setWindowModality(Qt::NonModal);
  progress_->setMinimumDuration(0);
  progress_->setAutoReset(false);
  progress_->setAutoClose(false);
  // As wide as its widest text will be, so that it stays where it is put.
  progress_->setLabelText(QString::fromStdString(BatchProgressText(total, total)));
  progress_->show();
  // Centred on this window, whatever the window manager would choose.
  progress_->adjustSize();
  QRect place(QPoint(), progress_->frameGeometry().size());
  place.moveCenter(frameGeometry().center());
  if (const QScreen* screen = this->screen()) {
    const QRect room = screen->availableGeometry();
    place.moveLeft(
        std::clamp(place.left(), room.left(), std::max(room.left(), room.right() - place.width())));
    place.moveTop(
        std::clamp(place.top(), room.top(), std::max(room.top(), room.bottom() - place.height())));
  }
  progress_->move(place.topLeft());
  progress_->setLabelText(QString::fromStdString(BatchProgressText(batchDone_, total)));
  progress_->setValue(static_cast<int>(batchDone_));
  // Escape cancels it from anywhere in the program, whichever widget has the focus, even a box
  // that takes Escape for itself.
  escape_->Dialog = progress_.get();
  qApp->installEventFilter(escape_.get());
}

void TFormBase::ButtonPoziceClick(QObject* /*Sender*/) { NewPositions(); }

void TFormBase::CheckBoxUkazkouClick(QObject* /*Sender*/) {
  const bool on = CheckBoxUkazkou->isChecked();
  held_ = {};
  tapped_ = {};
  drag_.reset();
  Label4->setVisible(!on);
  Panel->setAccessibleDescription(on ? Tq(kSteerKeysHint)
                                     : Label4->text() + QStringLiteral(". ") +
                                           QString::fromUtf8(kPlayfieldKeysHint));
  for (QWidget* w : std::initializer_list<QWidget*>{LabelUkazek, LabelPruchodu, EditPruchodu,
                                                    ButtonUcitUkazky, ButtonSmazatUkazky,
                                                    ButtonUlozitUkazky, ButtonNacistUkazky}) {
    w->setVisible(on);
  }
  // The keys steer anywhere in the window but a text box, the playfield's arrows too.
  if (on) {
    qApp->installEventFilter(this);
    Panel->setFocus();
  } else {
    qApp->removeEventFilter(this);
  }
  arrowsShown_ = static_cast<std::size_t>(-1);
  ShowDemonstrations();
}

void TFormBase::ButtonUcitUkazkyClick(QObject* /*Sender*/) {
  Timer->stop();
  const ScopeExit restore([&] {
    fieldKey_.reset();
    MoveSquares();
    Timer->start();
  });
  // "Start" is cleared by the first example learned, as a batch clears it.
  if (Run.Session().LearnDemonstrations(Demonstrations.Demonstrations(), EditPruchodu->value()) >
      0) {
    CheckBoxStart->setChecked(false);
  }
  ShowCount();
  UpdateField();
}

void TFormBase::ButtonSmazatUkazkyClick(QObject* /*Sender*/) {
  Demonstrations.Clear();
  ShowDemonstrations();
}

void TFormBase::ButtonUlozitUkazkyClick(QObject* /*Sender*/) {
  FileDialog& dialog = DemonstrationsSaveDialog;
  if (dialog.FileName.isEmpty()) dialog.InitialDir = OpenDialog.InitialDir;
  if (!dialog.Execute(this)) return;
  dialog.FileName = WithSuffix(dialog.FileName, {QStringLiteral("csv")}, dialog.Filter);
  try {
    WriteFile(dialog.FileName, QByteArray::fromStdString(Demonstrations.Csv()));
  } catch (const FileWriteError&) {
    ShowErrorMessage(SaveFailedMessage(dialog.FileName.toStdString()));
    return;
  }
  DemonstrationsOpenDialog.FileName = dialog.FileName;
}

void TFormBase::ButtonNacistUkazkyClick(QObject* /*Sender*/) {
  FileDialog& dialog = DemonstrationsOpenDialog;
  if (dialog.FileName.isEmpty()) dialog.InitialDir = OpenDialog.InitialDir;
  if (!dialog.Execute(this)) return;
  QFile file(dialog.FileName);
  if (!file.open(QIODevice::ReadOnly)) {
    ShowErrorMessage(DemonstrationsUnreadableMessage(dialog.FileName.toStdString()));
    return;
  }
  const QByteArray bytes = file.readAll();
  if (const std::optional<std::string> refusal =
          Demonstrations.LoadCsv(std::string_view(bytes.constData(), bytes.size()), Geometry())) {
    ShowErrorMessage(*refusal);
    return;
  }
  DemonstrationsSaveDialog.FileName = dialog.FileName;
  ShowDemonstrations();
}

void TFormBase::ShowDemonstrations() {
  LabelUkazek->setText(QString::fromStdString(DemonstrationCountText(Demonstrations.Count())));
  LabelUkazek->setAccessibleDescription(LabelUkazek->toolTip());
  if (!CheckBoxUkazkou->isChecked()) {
    PaintBoxUkazky->hide();
    return;
  }
  if (arrowsShown_ != Demonstrations.Count()) {
    PaintBoxUkazky->SetArrows(Demonstrations.Arrows());
    arrowsShown_ = Demonstrations.Count();
  }
  PaintBoxUkazky->show();
}

SteerInput TFormBase::HeldSteering() {
  SteerInput input;
  input.Left = held_.Left || tapped_.Left;
  input.Right = held_.Right || tapped_.Right;
  input.Up = held_.Up || tapped_.Up;
  input.Down = held_.Down || tapped_.Down;
  tapped_ = {};
  if (drag_) {
    input.Dragging = true;
    input.DragX = drag_->x();
    input.DragY = drag_->y();
  }
  return input;
}

bool TFormBase::eventFilter(QObject* watched, QEvent* event) {
  if (!CheckBoxUkazkou->isChecked()) return QWidget::eventFilter(watched, event);
  const QEvent::Type type = event->type();
  if (type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only this window's keys, and none typed into a box.
    if (widget == nullptr || widget->window() != this || qobject_cast<QLineEdit*>(widget) ||
        qobject_cast<QAbstractSpinBox*>(widget) ||
        (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
      return QWidget::eventFilter(watched, event);
    }
    bool* held = nullptr;
    bool* tapped = nullptr;
    switch (key->key()) {
      case Qt::Key_Left:
      case Qt::Key_A:
        held = &held_.Left;
        tapped = &tapped_.Left;
        break;
      case Qt::Key_Right:
      case Qt::Key_D:
        held = &held_.Right;
        tapped = &tapped_.Right;
        break;
      case Qt::Key_Up:
      case Qt::Key_W:
        held = &held_.Up;
        tapped = &tapped_.Up;
        break;
      case Qt::Key_Down:
      case Qt::Key_S:
        held = &held_.Down;
        tapped = &tapped_.Down;
        break;
      default:
        return QWidget::eventFilter(watched, event);
    }
    if (type == QEvent::ShortcutOverride) {
      event->accept();
      return true;
    }
    // A key held repeats its presses; its release ends it only when it is really let go.
    if (key->isAutoRepeat()) return true;
    *held = type == QEvent::KeyPress;
    if (*held) *tapped = true;
    return true;
  }
  if (watched == Panel || watched == PanelPlay || watched == PanelPoint) {
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove ||
        type == QEvent::MouseButtonRelease) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QPointF at = static_cast<QWidget*>(watched)->mapTo(Panel, mouse->position());
      if (type == QEvent::MouseButtonRelease) {
        drag_.reset();
      } else if (type == QEvent::MouseButtonPress || drag_) {
        drag_ = at;
        if (type == QEvent::MouseButtonPress) Panel->setFocus();
      }
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TFormBase::ButtonNahledClick(QObject* /*Sender*/) {
  // F2 opens no view that the lesson hides or locks.
  if (lessonControls_.Barred("preview") || lessonControls_.Barred("ButtonNahled")) return;
  TellFrame();
  Pair.RequestView(ViewRequest::Toggle);
}

void TFormBase::TellFrame() { Pair.SetMainFrame(frameGeometry(), size(), ControlsHeight()); }

void TFormBase::NetworkReplaced(Replaced why) {
  switch (why) {
    case Replaced::Built:
    case Replaced::Repeated:
      // A build the view asked for ("Proč se neučí?") brings its own topology.
      if (Topology() != Run.Session().Topology()) {
        EditNet->setText(FromBytes(Run.Session().Topology()));
      }
      break;
    case Replaced::Loaded:
    case Replaced::Resumed:
      EditNet->setText(FromBytes(Run.Session().Topology()));
      break;
    case Replaced::Continued:
      break;
  }
  CheckBoxStart->setChecked(StartAfter(why));
  // A file without its run does not hold the number of examples learned: "?".
  ShowCount();
  SetCaption(LabelSynapse, FromBytes("Synapse " + FormatInteger(Trainer.MainNetwork.SynapseCount)));
  fieldKey_.reset();
  UpdateField();
}

void TFormBase::ShowLesson() {
  const Lesson& lesson = Run.Recorded().CurrentLesson();
  PanelUloha->ShowLesson(lesson);
  lessonControls_.Apply(lesson);
  if (lessonControls_.Barred("preview") && Pair.ViewOpen()) {
    TellFrame();
    Pair.RequestView(ViewRequest::Close);
  }
  FitLesson();
  ShowGoal();
}

void TFormBase::ShowGoal() {
  if (Run.Recorded().CurrentLesson().Goal.empty()) return;
  const std::optional<double> at = LessonGoalReachedAt(Run.Recorded());
  PanelUloha->ShowGoalState(GoalStateLine(at), at.has_value());
}

void TFormBase::FitLesson() {
  // The window keeps its layout; a lesson's panel goes under it, the window growing to take it.
  int height = kClientHeight;
  if (PanelUloha->isVisibleTo(this)) {
    const int width = kClientWidth - 16;
    const int panel = PanelUloha->layout()->hasHeightForWidth()
                          ? PanelUloha->layout()->totalHeightForWidth(width)
                          : PanelUloha->sizeHint().height();
    PanelUloha->setGeometry(8, kClientHeight, width, panel);
    height += panel + 8;
  }
  setFixedSize(kClientWidth, height);
}

void TFormBase::ShowCount() { SetCaption(LabelCelkem, FromBytes(LearnedCountText(Run.Session()))); }

void TFormBase::UpdateField() {
  UpdateMap();
  TAVO_NETWORK& network = Run.Session().ShownNetwork();
  if (!Pair.FieldWanted() || !FieldAffordable(network)) {
    PaintBoxPole->hide();
    fieldKey_.reset();
    return;
  }
  const FieldKey key{Trainer.At.TargetX, Trainer.At.TargetY, UsesFourInputs(Topology()),
                     Run.Session().NetworkVersion()};
  if (fieldKey_ != key) {
    PaintBoxPole->SetArrows(
        SteeringField(network, key.FourInputs, Geometry(), key.TargetX, key.TargetY));
    fieldKey_ = key;
  }
  PaintBoxPole->SetStall(Run.Session().CurrentStall());
  PaintBoxPole->show();
}

void TFormBase::UpdateMap() {
  const std::optional<std::pair<int, int>>& neuron = Pair.MapNeuron();
  const NeuronMaps* maps = neuron ? Run.Maps() : nullptr;
  const double* values = maps != nullptr ? maps->Map(neuron->first, neuron->second) : nullptr;
  if (values == nullptr) {
    PaintBoxMapa->hide();
    mapKey_.reset();
    return;
  }
  const std::tuple key{Run.MapsVersion(), neuron->first, neuron->second};
  if (mapKey_ != key) {
    PaintBoxMapa->SetMap(values, maps->Size);
    mapKey_ = key;
  }
  PaintBoxMapa->show();
}

void TFormBase::PanelMouseDown(QObject* /*Sender*/, Qt::MouseButton /*Button*/,
                               Qt::KeyboardModifiers /*Shift*/, int X, int Y) {
  Run.Session().MoveTarget(X, Y);
}

void TFormBase::NewPositions() { Run.Session().NewPositions(); }

void TFormBase::closeEvent(QCloseEvent* event) {
  // Closing this window ends the program; the network view closes with it, not by the user, and
  // a batch under way stops.
  Run.StopBatch();
  Pair.SetEnding();
  QWidget::closeEvent(event);
}

void TFormBase::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  TellFrame();
}

void TFormBase::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  TellFrame();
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

int TFormBase::ControlsHeight() const {
  return mapToGlobal(QPoint(0, Panel->y())).y() - frameGeometry().top();
}
