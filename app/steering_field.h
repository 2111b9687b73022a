// The steering field on the playfield: an arrow at every grid point for the step the network
// would take from there toward the current target, drawn under the two squares.
#pragma once

#include <QImage>
#include <QWidget>
#include <optional>
#include <vector>

#include "run/stall_detector.h"
#include "run/view_model.h"

// A see-through layer over the whole playfield that draws the arrows it is given. It takes no
// mouse presses, so a press on the playfield reaches the playfield as before.
class SteeringFieldView : public QWidget {
 public:
  // Covers `playfield` and goes under its squares; hidden until shown.
  explicit SteeringFieldView(QWidget* playfield);

  // Draws `arrows` from now on (grid points and steps in playfield pixels).
  void SetArrows(std::vector<FieldArrow> arrows);
  // The arrows drawn now.
  const std::vector<FieldArrow>& Arrows() const { return arrows_; }
  // Marks the spot where the agent stalled, or none.
  void SetStall(const std::optional<Stall>& stall);
  const std::optional<Stall>& MarkedStall() const { return stall_; }
  // Draws the arrows in `style` from now on (kFieldArrowStyle at first).
  void SetStyle(const ArrowStyle& style);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void DrawArrows();

  std::vector<FieldArrow> arrows_;
  std::optional<Stall> stall_;
  ArrowStyle style_;
  // The arrows drawn once into an image: the squares move over them at every tick, and each
  // move repaints a part of the field.
  QImage drawn_;
};
