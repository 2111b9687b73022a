// Input held back while a long batch runs: every press, key, text and wheel turn meant for the
// program's windows, handed over in the order it came once the batch is over, so that it lands
// where it would have landed without the batch.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QProgressDialog>
#include <QWidget>
#include <memory>
#include <vector>

// Holds back the input meant for the program's windows while a long batch runs, and hands it
// over when the batch is over, once the batch's handler has returned. Each event is noted with
// the window or widget it came to and delivered afresh as the desktop would have delivered it
// then: a press gives the focus as a click does, keys and typed text go to the widget that has
// the focus when they are handed over (the one a held click gave it to), and a key that is a
// shortcut there (F2, the view's arrows) acts as that shortcut. While holding, no shortcut acts.
// Escape, meant for any of the windows, goes to the progress dialog at once; closing the window
// that the dialog belongs to cancels the batch, and the window closes once it has ended.
class HeldInput : public QObject {
 public:
  HeldInput() = default;
  HeldInput(const HeldInput&) = delete;
  HeldInput& operator=(const HeldInput&) = delete;
  // Stops holding and hands what was held to its widgets once the caller's handler returned.
  ~HeldInput() override;

  // Starts holding the input of every window but `dialog`, which gets Escape.
  void Start(QProgressDialog* dialog);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Held {
    QEvent::Type Type = QEvent::None;
    // The widget the event was meant for; for keys and text that came to a window, the window,
    // whose focused widget gets them when they are handed over.
    QPointer<QObject> Target;
    bool ToFocus = false;
    QPointF Global;
    Qt::MouseButton Button = Qt::NoButton;
    Qt::MouseButtons Buttons;
    Qt::KeyboardModifiers Modifiers;
    QPoint PixelDelta;
    QPoint AngleDelta;
    // Keys, text and shortcuts are handed over as they came.
    std::shared_ptr<QEvent> Copy;
  };

  static QWidget* TopLevelOf(QObject* watched);
  static void Replay(const std::vector<Held>& held);

  QPointer<QProgressDialog> dialog_;
  std::vector<Held> held_;
};
