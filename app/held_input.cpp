#include "app/held_input.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QShortcut>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <utility>

namespace {

// Gives the focus as a press (or a wheel turn) on `widget` at `global` does: to the nearest
// enabled widget from it up to its window that takes the focus that way.
void GiveFocus(QWidget* widget, const QPointF& global, Qt::FocusPolicy policy) {
  for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    if (w->isEnabled() && (w->focusPolicy() & policy) == policy &&
        w->rect().contains(w->mapFromGlobal(global).toPoint())) {
      w->setFocus(Qt::MouseFocusReason);
      return;
    }
    if (w->isWindow()) return;
  }
}

bool ShortcutApplies(const QShortcut* shortcut, QWidget* focus) {
  auto* owner = qobject_cast<QWidget*>(shortcut->parent());
  if (owner == nullptr || !shortcut->isEnabled()) return false;
  switch (shortcut->context()) {
    case Qt::ApplicationShortcut:
      return true;
    case Qt::WindowShortcut:
      return owner->window() == focus->window();
    case Qt::WidgetShortcut:
      return owner == focus;
    case Qt::WidgetWithChildrenShortcut:
      return owner == focus || owner->isAncestorOf(focus);
  }
  return false;
}

// The shortcut of the program's windows that `key` sets off with the focus on `focus`, if any.
QShortcut* ShortcutFor(const QKeyEvent& key, QWidget* focus) {
  const QKeySequence pressed(
      QKeyCombination(key.modifiers() & ~Qt::KeypadModifier, static_cast<Qt::Key>(key.key())));
  for (QWidget* top : QApplication::topLevelWidgets()) {
    for (QShortcut* shortcut : top->findChildren<QShortcut*>()) {
      if (!ShortcutApplies(shortcut, focus)) continue;
      for (const QKeySequence& keys : shortcut->keys()) {
        if (keys == pressed) return shortcut;
      }
    }
  }
  return nullptr;
}

// Hands a key press to `focus` as the desktop does: the widget may claim it first (a text box
// claims its editing keys); else a shortcut it sets off acts; else the widget gets the key.
void PressKey(QWidget* focus, const QKeyEvent& key) {
  QKeyEvent claim(QEvent::ShortcutOverride, key.key(), key.modifiers(), key.nativeScanCode(),
                  key.nativeVirtualKey(), key.nativeModifiers(), key.text(), key.isAutoRepeat(),
                  static_cast<quint16>(key.count()));
  claim.ignore();
  QCoreApplication::sendEvent(focus, &claim);
  if (!claim.isAccepted()) {
    if (QShortcut* shortcut = ShortcutFor(key, focus)) {
      emit shortcut->activated();
      return;
    }
  }
  std::unique_ptr<QEvent> copy(key.clone());
  QCoreApplication::sendEvent(focus, copy.get());
}

// Turns the wheel over `widget` as the desktop does: the widget, then its parents up to its
// window until one takes it.
void TurnWheel(QWidget* widget, const QPointF& global, QPoint pixels, QPoint angle,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    QWheelEvent wheel(w->mapFromGlobal(global), global, pixels, angle, buttons, modifiers,
                      Qt::NoScrollPhase, false);
    wheel.ignore();
    QCoreApplication::sendEvent(w, &wheel);
    if (wheel.isAccepted() || w->isWindow()) return;
  }
}

}  // namespace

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
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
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
  if (event->type() == QEvent::ShortcutOverride) {
    // Claimed, so that no shortcut acts now: the key comes as a key and waits with the rest.
    event->accept();
    return true;
  }
  if (event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    if (dialog_) dialog_->cancel();
    return true;
  }
  Held held;
  held.Type = event->type();
  auto* widget = qobject_cast<QWidget*>(watched);
  if (event->type() == QEvent::Close) {
    held.Target = top;
    // Closing the window of the batch ends the program: the batch stops instead of keeping the
    // user waiting for a result that nothing keeps.
    if (dialog_ && dialog_->parentWidget() != nullptr && top == dialog_->parentWidget()->window()) {
      dialog_->cancel();
    }
  } else if (event->type() == QEvent::Shortcut) {
    // A shortcut such as F2 goes to its own object, not to a widget.
    held.Target = watched;
    held.Copy.reset(event->clone());
  } else if (auto* mouse = dynamic_cast<QSinglePointEvent*>(event)) {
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
  } else {
    // Keys and text that came to a window go to whatever has its focus when they are handed
    // over, which a click held before them may change.
    // Text from an input method comes to the widget that had the focus then, which the held
    // click has not changed yet.
    held.ToFocus = widget == nullptr || widget == top || event->type() == QEvent::InputMethod;
    held.Target = held.ToFocus ? top : widget;
    held.Copy.reset(event->clone());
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
  // The widget a held press went to gets its release, wherever the pointer was let go.
  QPointer<QWidget> pressed;
  for (const Held& h : held) {
    QObject* object = h.Target.data();
    if (object == nullptr) continue;
    if (h.Type == QEvent::Shortcut) {
      std::unique_ptr<QEvent> copy(h.Copy->clone());
      QCoreApplication::sendEvent(object, copy.get());
      continue;
    }
    auto* target = qobject_cast<QWidget*>(object);
    if (target == nullptr) continue;
    if (h.Copy) {
      if (h.ToFocus && target->focusWidget() != nullptr) target = target->focusWidget();
      if (h.Type == QEvent::KeyPress) {
        PressKey(target, static_cast<const QKeyEvent&>(*h.Copy));
      } else {
        std::unique_ptr<QEvent> copy(h.Copy->clone());
        QCoreApplication::sendEvent(target, copy.get());
      }
    } else if (h.Type == QEvent::Close) {
      target->close();
    } else if (h.Type == QEvent::Wheel) {
      GiveFocus(target, h.Global, Qt::WheelFocus);
      TurnWheel(target, h.Global, h.PixelDelta, h.AngleDelta, h.Buttons, h.Modifiers);
    } else {
      if (h.Type == QEvent::MouseButtonPress) {
        GiveFocus(target, h.Global, Qt::ClickFocus);
        pressed = target;
      } else if (pressed) {
        target = pressed;
      }
      // A press that opens a dialog or starts a batch returns only when that is over, so the
      // rest waits for it, still in order.
      const QPointF local = target->mapFromGlobal(h.Global);
      QMouseEvent mouse(h.Type, local, local, h.Global, h.Button, h.Buttons, h.Modifiers);
      QPointer<QWidget> guard(target);
      QCoreApplication::sendEvent(target, &mouse);
      if (h.Type == QEvent::MouseButtonRelease) pressed = nullptr;
      // The desktop asks for a context menu on a right press.
      if (h.Type == QEvent::MouseButtonPress && h.Button == Qt::RightButton && guard) {
        QContextMenuEvent menu(QContextMenuEvent::Mouse, local.toPoint(), h.Global.toPoint(),
                               h.Modifiers);
        QCoreApplication::sendEvent(target, &menu);
      }
    }
  }
}
