/*
 * Shows one example's learning as a sequence of steps, each a block of rich text whose numbers are
 * links. Every change of example or step goes through steps_, then clears the old explanation and
 * ends in Show(), which rebuilds the text, the learn button's state and the diagram's marks
 * together. Clicking a number sends its index back to steps_ for an explanation. Learning goes
 * through the recorded run, after which the panel follows the changed session. The constructor
 * takes no example itself: that waits for Retake() or Follow().
 */
#include "app/step_panel.h"

#include <QHBoxLayout>
#include <QShortcut>
#include <QVBoxLayout>

#include "app/texts.h"

namespace {

// The lines are shown as rich text, so a character such as < has to be escaped or it would be read
// as markup.
QString Html(const std::string& text) { return QString::fromStdString(text).toHtmlEscaped(); }

}  // namespace

StepPanel::StepPanel(RecordedRun& run, QWidget* parent)
    : QGroupBox(Tq(kStepsTitle), parent), run_(run), session_(run.Session()) {
  setToolTip(Tq(kStepsHint));
  setAccessibleName(title());
  setAccessibleDescription(toolTip());
  RadioDalsiVzor = new QRadioButton(Tq(kStepsSourceNext), this);
  RadioZPlochy = new QRadioButton(Tq(kStepsSourcePlayfield), this);
  RadioDalsiVzor->setChecked(true);
  for (QRadioButton* radio : {RadioDalsiVzor, RadioZPlochy}) {
    radio->setToolTip(Tq(kStepsSourceHint));
    radio->setAccessibleName(radio->text());
    radio->setAccessibleDescription(radio->toolTip());
  }
  ButtonDalsiKrok = new QPushButton(Tq(kStepsNextName), this);
  ButtonDalsiKrok->setToolTip(Tq(kStepsNextHint));
  ButtonNaucit = new QPushButton(Tq(kStepsLearnName), this);
  ButtonNaucit->setToolTip(Tq(kStepsLearnHint));
  for (QPushButton* button : {ButtonDalsiKrok, ButtonNaucit}) {
    button->setAutoDefault(true);
    // Never narrower than its caption with room on both sides, as the view's other buttons.
    button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 24);
    button->setAccessibleName(button->text());
    button->setAccessibleDescription(button->toolTip());
  }
  LabelKrok = new QLabel(this);
  LabelKrok->setAccessibleDescription(Tq("Který krok se ukazuje"));
  LabelRadky = new QLabel;
  LabelRadky->setTextFormat(Qt::RichText);
  LabelRadky->setWordWrap(true);
  LabelRadky->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  LabelRadky->setTextInteractionFlags(Qt::TextBrowserInteraction);
  LabelRadky->setAccessibleName(Tq("Výpočet kroku"));
  LabelRadky->setToolTip(Tq(kStepsNumberHint));
  LabelRadky->setAccessibleDescription(LabelRadky->toolTip());
  ScrollRadky = new QScrollArea(this);
  // The scroll area takes ownership of the label, which is why that one was made without a parent.
  ScrollRadky->setWidget(LabelRadky);
  ScrollRadky->setWidgetResizable(true);
  ScrollRadky->setAccessibleName(LabelRadky->accessibleName());
  ScrollRadky->setToolTip(LabelRadky->toolTip());
  LabelVysvetleni = new QLabel(this);
  LabelVysvetleni->setWordWrap(true);
  LabelVysvetleni->setTextInteractionFlags(Qt::TextSelectableByMouse);
  LabelVysvetleni->setAccessibleDescription(Tq("Co je číslo, na které se klepnulo"));

  auto* row = new QHBoxLayout;
  row->addWidget(RadioDalsiVzor);
  row->addWidget(RadioZPlochy);
  row->addWidget(ButtonDalsiKrok);
  row->addWidget(ButtonNaucit);
  row->addWidget(LabelKrok, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addLayout(row);
  layout->addWidget(ScrollRadky, 1);
  layout->addWidget(LabelVysvetleni);

  // The two radio buttons exclude each other as children of one parent, so each switch toggles
  // this one exactly once; listening to both would retake the example twice. It is connected after
  // the first choice is set, so building the panel retakes nothing.
  connect(RadioZPlochy, &QRadioButton::toggled, this, [this] { Retake(); });
  connect(ButtonDalsiKrok, &QPushButton::clicked, this,
          [this] { ButtonDalsiKrokClick(ButtonDalsiKrok); });
  connect(ButtonNaucit, &QPushButton::clicked, this, [this] { ButtonNaucitClick(ButtonNaucit); });
  connect(LabelRadky, &QLabel::linkActivated, this,
          [this](const QString& link) { Explain(link.toInt()); });
  // N anywhere in the view but in a box being typed into, which takes its letters first.
  auto* next = new QShortcut(QKeySequence(Qt::Key_N), this);
  next->setContext(Qt::WindowShortcut);
  // The shortcut belongs to the whole window, so without this check N could advance a panel that
  // is hidden.
  connect(next, &QShortcut::activated, this, [this] {
    if (isVisible()) ButtonDalsiKrokClick(ButtonDalsiKrok);
  });
}

void StepPanel::Retake() {
  steps_ =
      StepByStep(session_, RadioZPlochy->isChecked() ? StepSource::Playfield : StepSource::Next);
  LabelVysvetleni->clear();
  Show();
}

void StepPanel::Follow() {
  // When nothing was retaken, the step and the explanation being read stay as they are.
  if (!steps_.Follow(session_)) return;
  LabelVysvetleni->clear();
  Show();
}

void StepPanel::ButtonDalsiKrokClick(QObject* /*Sender*/) {
  steps_.Next(session_);
  LabelVysvetleni->clear();
  Show();
}

void StepPanel::ButtonNaucitClick(QObject* /*Sender*/) {
  // Checked again here because the method is public and can be called without the button, whose
  // enabled state otherwise guards it.
  if (!steps_.Learnable()) return;
  // Recorded, so that the run's link repeats it (example=).
  run_.LearnExampleAt(steps_.At());
  // The example shown was computed before the learning, so the panel looks at once whether it has
  // to be taken anew.
  Follow();
}

void StepPanel::Explain(int index) {
  LabelVysvetleni->setText(QString::fromStdString(steps_.ExplainNumber(index)));
}

void StepPanel::Show() {
  const StepView& step = steps_.Current();
  LabelKrok->setText(QString::fromStdString(steps_.Progress() + ": " + step.Title));
  ButtonNaucit->setEnabled(steps_.Learnable());
  // Counts on through all lines of the step, and only pieces with a value: a line with two numbers
  // followed by a line with one gives links 0, 1 and 2. Explain() gets this index back, so the
  // order here must agree with the one ExplainNumber() counts in.
  int numbers = 0;
  QString html;
  for (const auto& line : step.Lines) {
    // Keeps runs of spaces, which HTML would otherwise merge into one, and still wraps long lines.
    html += QStringLiteral("<div style=\"white-space:pre-wrap\">");
    for (const StepPiece& piece : line) {
      if (piece.Value) {
        // The text goes in last, so a percent sign and digit inside it are not taken for a place
        // to fill.
        html += QStringLiteral("<a href=\"%1\">%2</a>").arg(numbers++).arg(Html(piece.Text));
      } else {
        html += Html(piece.Text);
      }
    }
    html += QStringLiteral("</div>");
  }
  LabelRadky->setText(html);
  std::vector<DiagramItem> marked;
  for (const DiagramPlace& p : step.Marked) {
    // An input index of 0 or more marks the connection from that input; a negative one marks the
    // neuron itself.
    marked.push_back({p.Input >= 0 ? DiagramItem::Kind::Connection : DiagramItem::Kind::Neuron,
                      p.Layer, p.Neuron, p.Input});
  }
  // Called with an empty list too, so that the listener learns when a step marks nothing.
  if (OnMarked) OnMarked(marked);
}
