#include "app/held_input.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <utility>

HeldInput::~HeldInput() {
  if (!dialog_) return;
  QCoreApplication::instance()->removeEventFilter(this);
  if (held_.empty()) return;
  // After the batch's handler, so that its widgets show the batch's end before the next
  // command runs.
  auto held = std::make_shared<std::vector<Held>>(std::move(held_));
  QTimer::singleShot(0, QCoreApplication::instance(), [held] { Replay(*held); });
}

void HeldInput::Start(QProgressDialog* dialog) {
  if (dialog_) return;
  dialog_ = dialog;
  QCoreApplication::instance()->installEventFilter(this);
}

bool HeldInput::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::Close:
    case QEvent::Shortcut:
      break;
    default:
      return false;
  }
  // The dialog and what it owns answer as usual.
  QWidget* top = TopLevelOf(watched);
  if (top == nullptr || (dialog_ && top == dialog_.data())) return false;
  if (event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    if (dialog_) dialog_->cancel();
    return true;
  }
  Held held;
  held.Type = event->type();
  if (event->type() == QEvent::Close || event->type() == QEvent::Shortcut) {
    // A shortcut such as F2 goes to its own object, not to a widget.
    held.Target = event->type() == QEvent::Close ? top : watched;
    if (event->type() == QEvent::Shortcut) held.Copy.reset(event->clone());
  } else if (auto* mouse = dynamic_cast<QSinglePointEvent*>(event)) {
    QWidget* widget = qobject_cast<QWidget*>(watched);
    const QPointF global = mouse->globalPosition();
    if (widget == nullptr) widget = top->childAt(top->mapFromGlobal(global).toPoint());
    if (widget == nullptr) widget = top;
    held.Target = widget;
    held.Global = global;
    held.Button = mouse->button();
    held.Buttons = mouse->buttons();
    held.Modifiers = mouse->modifiers();
    if (auto* wheel = dynamic_cast<QWheelEvent*>(event)) {
      held.PixelDelta = wheel->pixelDelta();
      held.AngleDelta = wheel->angleDelta();
    }
  } else if (auto* key = dynamic_cast<QKeyEvent*>(event)) {
    QWidget* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget == top) widget = top->focusWidget();
    held.Target = widget != nullptr ? widget : top;
    held.Copy.reset(key->clone());
  }
  held_.push_back(std::move(held));
  return true;
}

QWidget* HeldInput::TopLevelOf(QObject* watched) {
  if (auto* widget = qobject_cast<QWidget*>(watched)) return widget->window();
  if (auto* owner = qobject_cast<QWidget*>(watched->parent())) return owner->window();
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->windowHandle() == watched) return top;
  }
  return nullptr;
}

void HeldInput::Replay(const std::vector<Held>& held) {
  for (const Held& h : held) {
    QObject* object = h.Target.data();
    if (object == nullptr) continue;
    if (h.Copy) {
      std::unique_ptr<QEvent> copy(h.Copy->clone());
      QCoreApplication::sendEvent(object, copy.get());
      continue;
    }
    auto* target = qobject_cast<QWidget*>(object);
    if (target == nullptr) continue;
    if (h.Type == QEvent::Close) {
      target->close();
    } else if (h.Type == QEvent::Wheel) {
      const QPointF local = target->mapFromGlobal(h.Global);
      QWheelEvent wheel(local, h.Global, h.PixelDelta, h.AngleDelta, h.Buttons, h.Modifiers,
                        Qt::NoScrollPhase, false);
      QCoreApplication::sendEvent(target, &wheel);
    } else {
      // A press that opens a dialog or starts a batch returns only when that is over, so the
      // rest waits for it, still in order.
      const QPointF local = target->mapFromGlobal(h.Global);
      QMouseEvent mouse(h.Type, local, local, h.Global, h.Button, h.Buttons, h.Modifiers);
      QCoreApplication::sendEvent(target, &mouse);
    }
  }
}
