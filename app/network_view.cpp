#include "app/network_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <optional>
#include <vector>

#include "app/texts.h"
#include "run/control_texts.h"
#include "run/view_model.h"
#include "run/view_texts.h"

namespace {

QString Number(double value) { return QString::fromStdString(ShownReal(value)); }

// The diagram for a screen reader: its value is what is selected, as its card says it, so that
// the arrows are heard moving.
class DiagramAccessible : public QAccessibleWidget {
 public:
  explicit DiagramAccessible(NetworkView* view) : QAccessibleWidget(view), view_(view) {}
  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Value) return QAccessibleWidget::text(t);
    const DiagramItem& selected = view_->Diagram.Selected();
    return view_->Diagram.CardLines(selected).mid(0, 2).join(QStringLiteral(", "));
  }

 private:
  NetworkView* view_;
};

QAccessibleInterface* DiagramFactory(const QString& /*key*/, QObject* object) {
  auto* view = dynamic_cast<NetworkView*>(object);
  return view != nullptr ? new DiagramAccessible(view) : nullptr;
}

}  // namespace

NetworkView::NetworkView(QWidget* parent) : QWidget(parent) {
  // Before anything asks for its accessible interface, which Qt then keeps.
  static const bool installed = [] {
    QAccessible::installFactory(DiagramFactory);
    return true;
  }();
  (void)installed;
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(320, 220);

  CardVaha = new QFrame(this);
  CardVaha->setFrameShape(QFrame::StyledPanel);
  CardVaha->setAutoFillBackground(true);
  QPalette palette = CardVaha->palette();
  palette.setColor(QPalette::Window, QColor(0xFF, 0xF4, 0xFD));
  CardVaha->setPalette(palette);
  CardVaha->setAccessibleName(Tq("Karta váhy"));
  CardVaha->setAccessibleDescription(
      Tq("Váha vybraného spojení či práh vybraného neuronu, k přepsání"));
  LabelVaha = new QLabel(CardVaha);
  EditVaha = new QLineEdit(CardVaha);
  EditVaha->setToolTip(Tq(ControlHint("EditVaha")));
  LabelVaha->setBuddy(EditVaha);
  EditVaha->setAccessibleName(Tq(ControlName("EditVaha")));
  EditVaha->setMinimumWidth(
      EditVaha->fontMetrics().horizontalAdvance(QStringLiteral("-0.0000000000")) + 12);
  auto* layout = new QHBoxLayout(CardVaha);
  layout->setContentsMargins(6, 4, 6, 4);
  layout->setSpacing(6);
  layout->addWidget(LabelVaha);
  layout->addWidget(EditVaha);
  CardVaha->hide();
  EditVaha->installEventFilter(this);
  connect(EditVaha, &QLineEdit::returnPressed, this, [this] {
    if (OnWeightTyped && Diagram.Valid(Diagram.Selected())) {
      OnWeightTyped(Diagram.Selected(), EditVaha->text());
    }
  });
}

void NetworkView::Refresh() { update(); }

void NetworkView::Select(const DiagramItem& item) {
  Diagram.SetSelected(item);
  if (item.What == DiagramItem::Kind::Neuron) {
    Diagram.SetFocus(item);
  } else if (item.What == DiagramItem::Kind::None) {
    Diagram.SetFocus({});
  }
  const bool editable = Diagram.Valid(item) && item.Layer > 0;
  if (editable) {
    const QString name = item.What == DiagramItem::Kind::Connection
                             ? QString::fromStdString(WeightBoxLabel(item.Layer - 1, item.Input,
                                                                     item.Layer, item.Neuron))
                             : QString::fromStdString(BiasBoxLabel(item.Layer, item.Neuron));
    LabelVaha->setText(name);
    EditVaha->setAccessibleName(name.chopped(1));
    const TAVO_NEURON& neuron = Diagram.Network()->Layers[item.Layer].Neurons[item.Neuron];
    EditVaha->setText(Number(item.What == DiagramItem::Kind::Connection ? neuron.Weights[item.Input]
                                                                        : neuron.BiasWeight));
    EditVaha->setCursorPosition(0);
  }
  CardVaha->setVisible(editable);
  if (editable) PlaceCard();
  update();
  if (OnSelected) OnSelected(item);
}

void NetworkView::ShowWeight(double value) {
  // What the user is typing stays until Enter; otherwise the box follows the network, and only
  // when the value changed, so that ticks leave the selection and the cursor alone.
  if (!CardVaha->isVisible() || (EditVaha->hasFocus() && EditVaha->isModified())) return;
  const QString text = Number(value);
  if (EditVaha->text() == text) return;
  EditVaha->setText(text);
  EditVaha->setCursorPosition(0);
}

void NetworkView::WeightTaken() {
  // From here ShowWeight may overwrite the box again even while it has the focus.
  EditVaha->setModified(false);
  EditVaha->selectAll();
}

void NetworkView::WeightRefused(double value) {
  // The flag must be cleared first: with the box focused and modified, ShowWeight would return
  // early and leave the refused text standing.
  EditVaha->setModified(false);
  ShowWeight(value);
  EditVaha->setFocus();
  EditVaha->selectAll();
}

namespace {

std::optional<DiagramKey> ArrowOf(int key) {
  switch (key) {
    case Qt::Key_Up:
      return DiagramKey::Up;
    case Qt::Key_Down:
      return DiagramKey::Down;
    case Qt::Key_Left:
      return DiagramKey::Left;
    case Qt::Key_Right:
      return DiagramKey::Right;
    default:
      return std::nullopt;
  }
}

}  // namespace

bool NetworkView::event(QEvent* event) {
  // The arrows move through the diagram while it has the focus, ahead of the window's own
  // shortcuts, which step through the history elsewhere.
  if (event->type() == QEvent::ShortcutOverride) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (ArrowOf(key->key()) && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      event->accept();
      return true;
    }
  }
  return QWidget::event(event);
}

bool NetworkView::StepByKey(int key) {
  const std::optional<DiagramKey> arrow = ArrowOf(key);
  const TAVO_NETWORK* network = Diagram.Network();
  if (!arrow || network == nullptr) return false;
  std::vector<std::int32_t> sizes;
  for (std::int32_t l = 0; l < network->LayerCount; ++l) {
    sizes.push_back(network->Layers[l].NeuronCount);
  }
  const DiagramItem& selected = Diagram.Selected();
  const DiagramPlace from{selected.Layer, selected.Neuron,
                          selected.What == DiagramItem::Kind::Connection ? selected.Input : -1};
  const std::optional<DiagramPlace> to = NextDiagramItem(
      sizes, Diagram.Valid(selected) ? std::optional<DiagramPlace>(from) : std::nullopt, *arrow);
  // At an edge the selection stays.
  if (!to) return true;
  const DiagramItem item{to->Input < 0 ? DiagramItem::Kind::Neuron : DiagramItem::Kind::Connection,
                         to->Layer, to->Neuron, to->Input};
  Select(item);
  // The figures of what the keys reached show as under a resting pointer: an input neuron has
  // no weight card.
  QPointF at = Diagram.NeuronCentre(item.Layer, item.Neuron);
  if (item.What == DiagramItem::Kind::Connection) {
    at = (at + Diagram.NeuronCentre(item.Layer - 1, item.Input)) / 2.0;
  }
  Diagram.SetHover(item, at);
  update();
  QAccessibleValueChangeEvent changed(this, Diagram.CardLines(item).value(0));
  QAccessible::updateAccessibility(&changed);
  return true;
}

void NetworkView::keyPressEvent(QKeyEvent* event) {
  if (StepByKey(event->key())) return;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (CardVaha->isVisible()) {
        EditVaha->setFocus(Qt::OtherFocusReason);
        EditVaha->selectAll();
        return;
      }
      break;
    case Qt::Key_Escape:
      if (Diagram.Selected().What != DiagramItem::Kind::None) {
        Diagram.SetHover({}, {});
        Select({});
        return;
      }
      break;
    default:
      break;
  }
  QWidget::keyPressEvent(event);
}

bool NetworkView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == EditVaha && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    // Back to the diagram; what was typed and not taken gives way to the weight as it is.
    EditVaha->setModified(false);
    Select(Diagram.Selected());
    setFocus(Qt::OtherFocusReason);
    return true;
  }
  // A box that was not typed in leaves Ctrl+Z to the window's shortcut, which undoes the last
  // edit of the network; the box's own undo would only change its text.
  if (watched == EditVaha && event->type() == QEvent::ShortcutOverride &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::Undo) && !EditVaha->isModified()) {
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void NetworkView::PlaceCard() {
  const DiagramItem& item = Diagram.Selected();
  if (!Diagram.Valid(item)) return;
  CardVaha->adjustSize();
  QPointF at = Diagram.NeuronCentre(item.Layer, item.Neuron);
  if (item.What == DiagramItem::Kind::Connection) {
    const QPointF from = Diagram.NeuronCentre(item.Layer - 1, item.Input);
    if (from.x() >= 0.0 && at.x() >= 0.0) at = (from + at) / 2.0;
  }
  if (at.x() < 0.0) at = QPointF(width() / 2.0, height() / 2.0);
  // Beside the item, within the view, and clear of its connections' ends where it can be.
  // A neuron's card stands clear of its map too.
  const double map = item.What == DiagramItem::Kind::Neuron ? Diagram.MapSideOf(item.Layer) : 0.0;
  int x = static_cast<int>(at.x() + map) + 18;
  int y = static_cast<int>(at.y()) - CardVaha->height() / 2;
  if (x + CardVaha->width() > width() - 2) x = static_cast<int>(at.x()) - 18 - CardVaha->width();
  x = std::clamp(x, 2, std::max(2, width() - CardVaha->width() - 2));
  y = std::clamp(y, 2, std::max(2, height() - CardVaha->height() - 2));
  CardVaha->move(x, y);
}

void NetworkView::paintEvent(QPaintEvent* /*event*/) {
  ++paintCount_;
  QPainter painter(this);
  Diagram.Paint(painter, QRectF(rect()));
  // This comes after Diagram.Paint so that the card is placed by the fresh layout and follows its
  // item when the view is resized.
  if (CardVaha->isVisible()) {
    if (!Diagram.Valid(Diagram.Selected())) {
      CardVaha->hide();
    } else {
      PlaceCard();
    }
  }
}

void NetworkView::mouseMoveEvent(QMouseEvent* event) {
  pointerInside_ = true;
  pointer_ = event->position();
  Diagram.SetHover(Diagram.ItemAt(pointer_), pointer_);
  update();
}

void NetworkView::mousePressEvent(QMouseEvent* event) {
  // The right button asks for the menu, not a selection.
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  const DiagramItem item = Diagram.ItemAt(event->position());
  // The focus is tested apart from the selection because it can outlive it: after neuron A and
  // then a connection are clicked, A is still focused, and clicking it releases both.
  if (item.What == DiagramItem::Kind::None || item == Diagram.Selected() ||
      (item.What == DiagramItem::Kind::Neuron && item == Diagram.Focus())) {
    Select({});
  } else {
    Select(item);
  }
}

void NetworkView::wheelEvent(QWheelEvent* event) {
  const DiagramItem& selected = Diagram.Selected();
  const QPoint turn = event->angleDelta();
  // With Shift held, some desktops turn the wheel sideways.
  const int notches = turn.y() != 0 ? turn.y() : turn.x();
  if (!OnWeightStep || notches == 0 || !Diagram.Valid(selected) || selected.Layer < 1 ||
      !(Diagram.ItemAt(event->position()) == selected)) {
    event->ignore();
    return;
  }
  const double step = (event->modifiers() & Qt::ShiftModifier) ? 0.01 : 0.1;
  // Qt reports 120 units for one ordinary notch, and finer wheels send fractions of it: 240 gives
  // 0.2, 30 gives 0.025, and -120 with Shift gives -0.01.
  OnWeightStep(selected, step * notches / 120.0);
  event->accept();
}

void NetworkView::leaveEvent(QEvent* /*event*/) {
  pointerInside_ = false;
  Diagram.SetHover({}, {});
  update();
}

void NetworkView::resizeEvent(QResizeEvent* /*event*/) {
  // The layout moves under a resting pointer; the card goes until the pointer moves again.
  if (pointerInside_) Diagram.SetHover({}, pointer_);
}
