// The network diagram as a widget: it shows the card of what the pointer rests on, and a click
// selects a connection or a neuron whose weight can be typed into a card beside it or turned with
// the wheel.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <functional>

#include "app/network_diagram.h"

// The diagram as a widget: it follows the network whenever Refresh is called and shows the card
// of what the pointer rests on. A click selects a connection or a neuron (a neuron is focused
// too; a second click releases it): a card beside it holds its weight, or a neuron's bias
// weight, to be typed, and the wheel over it turns that weight by 0.1 (0.01 with Shift). In
// focus, the arrows select as NextDiagramItem leads, Enter puts the focus into the card's box,
// and Escape there brings it back (Escape in the diagram releases the selection).
class NetworkView : public QWidget {
 public:
  // Makes an empty view inside `parent`.
  explicit NetworkView(QWidget* parent = nullptr);

  // The layout and painting, with the network and the names to show.
  NetworkDiagram Diagram;

  // Paints the network as it is now, soon; the card under a resting pointer follows.
  void Refresh();
  // Paint events handled so far, so that a test can see the view follow the network.
  int PaintCount() const { return paintCount_; }

  // Selects `item` (None releases the selection and the focus), with its card.
  void Select(const DiagramItem& item);
  // Shows `value` as the selected weight, unless the user is typing it.
  void ShowWeight(double value);
  // The weight typed was taken: the box shows it selected, ready for the next value.
  void WeightTaken();
  // The weight typed was refused: the box shows `value`, the weight as it is, selected and in
  // focus for another try.
  void WeightRefused(double value);
  // The last widget of the view in the order Tab visits, for the window's tab order.
  QWidget* LastInTabOrder() const { return EditVaha; }

  // Called with the selected item and the text typed into its card, on Enter.
  std::function<void(const DiagramItem& item, const QString& text)> OnWeightTyped;
  // Called with the item selected, by any way (None when the selection is released).
  std::function<void(const DiagramItem& item)> OnSelected;
  // Called with the selected item and the change a wheel turn over it asks for.
  std::function<void(const DiagramItem& item, double step)> OnWeightStep;

  // The card of the selected item: its caption and the box of its weight.
  QFrame* CardVaha;
  QLabel* LabelVaha;
  QLineEdit* EditVaha;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void PlaceCard();
  // Selects where the arrow `key` leads from the selection; false for a key that is no arrow.
  bool StepByKey(int key);

  int paintCount_ = 0;
  bool pointerInside_ = false;
  QPointF pointer_;
};
