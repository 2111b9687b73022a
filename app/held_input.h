// Input held back while a long batch runs: every press, key and wheel turn meant for the
// program's windows, handed over in the order it came once the batch is over.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QProgressDialog>
#include <memory>
#include <vector>

// Holds back the input meant for the program's windows while a long batch runs, and hands it
// over when the batch is over. Each event is noted with the widget it was meant for and sent to
// it afresh, one after the other, once the batch's handler has returned: handing back the
// platform's own events, which carry the state of their pointer at the time, lost some of them.
// Escape, meant for any of the windows, goes to the progress dialog at once.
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
    QPointer<QObject> Target;
    QPointF Global;
    Qt::MouseButton Button = Qt::NoButton;
    Qt::MouseButtons Buttons;
    Qt::KeyboardModifiers Modifiers;
    QPoint PixelDelta;
    QPoint AngleDelta;
    // Keys and shortcuts are handed over as they came.
    std::shared_ptr<QEvent> Copy;
  };

  static QWidget* TopLevelOf(QObject* watched);
  static void Replay(const std::vector<Held>& held);

  QPointer<QProgressDialog> dialog_;
  std::vector<Held> held_;
};
