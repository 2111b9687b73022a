/*
 * Builds a dialog that turns a recorded run and a teacher's entries into a lesson link and a QR
 * picture of it. The constructor lays out the widgets and makes one choice box for each name
 * LessonControls() gives. The make button runs MakeLink, which collects the entries through Draft,
 * has LessonLink compose the link and hands a successful one to QrCodeImage. The run is held by
 * reference, so it must outlive the dialog.
 */
#include "app/lesson_form.h"

#include <qrencode.h>

#include <QClipboard>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>
#include <memory>

#include "app/application.h"
#include "run/lesson.h"

namespace {

QString FromBytes(const std::string& text) { return QString::fromStdString(text); }

constexpr int kQuietModules = 4;
constexpr int kModulePixels = 4;

}  // namespace

QImage QrCodeImage(const std::string& text, int scale) {
  // Version 0 lets the library pick the smallest symbol that holds the bytes. The unique_ptr frees
  // the code with QRcode_free on each way out, the null one included.
  const std::unique_ptr<QRcode, void (*)(QRcode*)> code(
      QRcode_encodeData(static_cast<int>(text.size()),
                        reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_L),
      QRcode_free);
  if (!code) return {};
  // The quiet zone counts on both sides: a code 21 modules wide at scale 4 gives (21 + 8) * 4 =
  // 116 pixels.
  const int side = (code->width + 2 * kQuietModules) * scale;
  QImage image(side, side, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  for (int y = 0; y < code->width; ++y) {
    for (int x = 0; x < code->width; ++x) {
      // The lowest bit of a module says whether it is dark.
      if ((code->data[y * code->width + x] & 1) == 0) continue;
      painter.fillRect((x + kQuietModules) * scale, (y + kQuietModules) * scale, scale, scale,
                       Qt::black);
    }
  }
  return image;
}

LessonForm::LessonForm(const RecordedRun& run, QWidget* parent) : QDialog(parent), run_(run) {
  const LessonFormTexts& t = LessonFormTextsOf();
  setWindowTitle(FromBytes(t.Title));
  auto* taskLabel = new QLabel(FromBytes(t.Task), this);
  EditUloha = new QPlainTextEdit(this);
  EditUloha->setToolTip(FromBytes(t.TaskHint));
  EditUloha->setAccessibleName(taskLabel->text());
  // Tab leaves the box instead of typing a tab, so the keyboard can reach the rest of the form.
  EditUloha->setTabChangesFocus(true);
  EditUloha->setFixedHeight(EditUloha->fontMetrics().lineSpacing() * 4 + 12);
  taskLabel->setBuddy(EditUloha);

  auto* controls = new QGroupBox(FromBytes(t.Controls), this);
  auto* grid = new QGridLayout(controls);
  // Counts controls, not grid rows: two share a row, each a label and its box. The fourth (row =
  // 3) lands in grid row 1, columns 2 and 3.
  int row = 0;
  for (const std::string_view name : LessonControls()) {
    const QString caption = FromBytes(LessonControlCaption(name));
    auto* label = new QLabel(caption, controls);
    auto* choice = new QComboBox(controls);
    // Draft reads these by index: 0 keeps the control, 1 hides it and 2 locks it, so the order
    // here must match it.
    choice->addItems({FromBytes(t.Keep), FromBytes(t.Hide), FromBytes(t.Lock)});
    choice->setToolTip(FromBytes(t.ControlHint));
    choice->setAccessibleName(caption);
    label->setBuddy(choice);
    const int column = row % 2 * 2;
    grid->addWidget(label, row / 2, column);
    grid->addWidget(choice, row / 2, column + 1);
    Controls[std::string(name)] = choice;
    ++row;
  }

  auto* goalLabel = new QLabel(FromBytes(t.Goal), this);
  EditCil = new QLineEdit(this);
  EditCil->setToolTip(FromBytes(t.GoalHint));
  EditCil->setAccessibleName(goalLabel->text());
  EditCil->setPlaceholderText(QStringLiteral("hits>=95,weights<=30"));
  goalLabel->setBuddy(EditCil);
  CheckBoxZacatek = new QCheckBox(FromBytes(t.FromStart), this);
  CheckBoxZacatek->setToolTip(FromBytes(t.FromStartHint));
  CheckBoxZacatek->setAccessibleDescription(CheckBoxZacatek->toolTip());
  CheckBoxZacatek->setChecked(true);
  ButtonVytvorit = new QPushButton(FromBytes(t.Make), this);
  ButtonVytvorit->setToolTip(FromBytes(t.MakeHint));
  ButtonVytvorit->setAccessibleDescription(ButtonVytvorit->toolTip());
  ButtonVytvorit->setDefault(true);

  auto* linkLabel = new QLabel(FromBytes(t.Link), this);
  EditOdkaz = new QLineEdit(this);
  EditOdkaz->setReadOnly(true);
  EditOdkaz->setToolTip(FromBytes(t.LinkHint));
  EditOdkaz->setAccessibleName(linkLabel->text());
  linkLabel->setBuddy(EditOdkaz);
  ButtonKopirovat = new QPushButton(FromBytes(t.Copy), this);
  ButtonKopirovat->setToolTip(FromBytes(t.CopyHint));
  ButtonKopirovat->setAccessibleDescription(ButtonKopirovat->toolTip());
  // There is nothing to copy until MakeLink succeeds.
  ButtonKopirovat->setEnabled(false);
  LabelKod = new QLabel(this);
  LabelKod->setToolTip(FromBytes(t.CodeHint));
  LabelKod->setAccessibleName(FromBytes(t.Code));
  LabelKod->setAccessibleDescription(LabelKod->toolTip());
  LabelKod->setAlignment(Qt::AlignCenter);
  LabelKod->hide();

  auto* form = new QFormLayout;
  form->addRow(taskLabel, EditUloha);
  form->addRow(goalLabel, EditCil);
  auto* make = new QHBoxLayout;
  make->addWidget(CheckBoxZacatek);
  make->addStretch(1);
  make->addWidget(ButtonVytvorit);
  auto* link = new QHBoxLayout;
  link->addWidget(linkLabel);
  link->addWidget(EditOdkaz, 1);
  link->addWidget(ButtonKopirovat);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->button(QDialogButtonBox::Close)->setText(FromBytes(t.Close));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(controls);
  layout->addLayout(make);
  layout->addLayout(link);
  layout->addWidget(LabelKod);
  layout->addWidget(buttons);

  connect(ButtonVytvorit, &QPushButton::clicked, this,
          [this] { RunHandler([this] { MakeLink(); }); });
  connect(ButtonKopirovat, &QPushButton::clicked, this,
          [this] { QGuiApplication::clipboard()->setText(EditOdkaz->text()); });
  // The Close button has the reject role, so the box reports it as rejected.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Reads the widgets afresh at each call. The task loses its outer white space; the goal is passed
// on as typed, for LessonLink to judge.
LessonDraft LessonForm::Draft() const {
  LessonDraft draft;
  draft.Task = EditUloha->toPlainText().trimmed().toStdString();
  for (const std::string_view name : LessonControls()) {
    // The lookup is not checked: it relies on the constructor having made a box for each of these
    // same names.
    const int choice = Controls.find(name)->second->currentIndex();
    if (choice == 1) draft.Hide.emplace_back(name);
    if (choice == 2) draft.Lock.emplace_back(name);
  }
  draft.Goal = EditCil->text().toStdString();
  draft.FromStart = CheckBoxZacatek->isChecked();
  return draft;
}

// Works on the form as it is at the press; later edits leave the shown link alone until the next
// one.
void LessonForm::MakeLink() {
  std::string error;
  const std::optional<std::string> link = LessonLink(run_, Draft(), kPageAddress, &error);
  // A failure also empties the box, disables copying and hides the code, so that no link from an
  // earlier draft passes for the present one.
  EditOdkaz->setText(link ? FromBytes(*link) : QString());
  ButtonKopirovat->setEnabled(link.has_value());
  LabelKod->setVisible(link.has_value());
  if (!link) {
    ShowErrorMessage(error);
    return;
  }
  LabelKod->setPixmap(QPixmap::fromImage(QrCodeImage(*link, kModulePixels)));
}
