// The map of the neuron selected in the network view, laid over the whole playfield, large and
// translucent, under the steering field and the two squares.
#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>

// A see-through layer over the playfield that draws the map it is given. It takes no mouse
// presses, so a press on the playfield reaches the playfield as before.
class NeuronMapView : public QWidget {
 public:
  // Covers `playfield` and goes under everything on it; hidden until shown.
  explicit NeuronMapView(QWidget* playfield);

  // Draws the map `values` (`size` × `size` outputs row by row from the top) from now on,
  // stretched over the playfield.
  void SetMap(const double* values, std::int32_t size);
  // Cells per side of the map drawn, 0 before any.
  std::int32_t MapSize() const { return image_.isNull() ? 0 : image_.width(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
};
