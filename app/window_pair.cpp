/*
 * Computes where the two windows go as plain rectangle arithmetic, and holds the state they share.
 * PlaceView tries the remembered offset first and falls back to PlaceBeside; neither moves a
 * window, they only return positions. The setters for the open view and the wanted field signal
 * real changes, while SetMainFrame just records.
 */
#include "app/window_pair.h"

#include <algorithm>

namespace {

// Pixels between the two windows placed side by side.
constexpr int kGap = 12;

}  // namespace

PairPlace PlaceBeside(const QRect& main, int controlsBottom, const QSize& view, const QSize& least,
                      const QRect& room) {
  PairPlace place{main.topLeft(), QRect(QPoint(), view.boundedTo(room.size()))};
  QRect m = main;
  // Reads `m` by reference, so it follows later moves of the main window. The inner max keeps
  // clamp's bounds in order when `height` exceeds the room; the top edge then wins.
  const auto top = [&](int height) {
    return std::clamp(m.top(), room.top(), std::max(room.top(), room.bottom() + 1 - height));
  };
  const int height = place.View.height();
  // QRect::right() is left + width - 1: a main window ending at 608 and a view 400 wide need
  // room.right() of at least 1020.
  if (m.right() + kGap + view.width() <= room.right()) {
    place.View.moveTopLeft(QPoint(m.right() + 1 + kGap, top(height)));
    return place;
  }
  if (m.left() - kGap - view.width() >= room.left()) {
    place.View.moveTopLeft(QPoint(m.left() - kGap - view.width(), top(height)));
    return place;
  }
  // A room 1000 wide beside a main window of 609 leaves 1000 - 609 - 12 = 379 for the view.
  const int width = std::min(view.width(), room.width() - m.width() - kGap);
  if (width >= least.width()) {
    // Both fit when the main window moves: the pair centred on the screen.
    const int left = room.left() + (room.width() - (m.width() + kGap + width)) / 2;
    m.moveLeft(left);
    m.moveTop(
        std::clamp(m.top(), room.top(), std::max(room.top(), room.bottom() + 1 - m.height())));
    place.Main = m.topLeft();
    place.View = QRect(QPoint(m.right() + 1 + kGap, top(height)), QSize(width, height));
    return place;
  }
  // Too small a screen for both: the main window at the left edge, the view at the right edge
  // and below the main window's controls, so that it covers the least of the playfield.
  m.moveLeft(room.left());
  place.Main = m.topLeft();
  const int viewWidth = std::max(std::min(view.width(), room.width()), 0);
  const int below = std::clamp(controlsBottom - main.top() + m.top(), room.top(), room.bottom());
  // With room.bottom() 767, `below` 700 and a least height of 200, only 68 pixels remain, so the
  // height becomes 200 and the top moves up to 568.
  const int viewHeight = std::max(std::min(height, room.bottom() + 1 - below), least.height());
  place.View =
      QRect(QPoint(room.right() + 1 - viewWidth, std::min(below, room.bottom() + 1 - viewHeight)),
            QSize(viewWidth, viewHeight));
  return place;
}

PairPlace PlaceView(const QRect& main, int controlsBottom, const QSize& view, const QSize& least,
                    const std::optional<QPoint>& offset, const std::vector<QRect>& screens,
                    const QRect& room) {
  if (offset) {
    const QRect kept(main.topLeft() + *offset, view);
    // One screen must hold the whole frame; a view straddling two screens is placed anew.
    const bool whole = std::any_of(screens.begin(), screens.end(),
                                   [&](const QRect& screen) { return screen.contains(kept); });
    if (whole && !kept.intersects(main)) return {main.topLeft(), kept};
  }
  return PlaceBeside(main, controlsBottom, view, least, room);
}

QPoint PlaceMainWindow(const QSize& client, const QSize& decoration, const QRect& room) {
  const QSize frame = client + decoration;
  const int left = room.left() + std::max(0, (room.width() - frame.width()) / 2);
  const int top = room.top() + std::max(0, (room.height() - frame.height()) / 2);
  return {left, top};
}

void WindowPair::SetViewOpen(bool open) {
  if (viewOpen_ == open) return;
  // Stored before the signal, so a slot that reads ViewOpen() sees the new value.
  viewOpen_ = open;
  emit ViewOpenChanged(open);
}

void WindowPair::SetFieldWanted(bool wanted) {
  if (fieldWanted_ == wanted) return;
  fieldWanted_ = wanted;
  emit FieldWantedChanged(wanted);
}

void WindowPair::SetMainFrame(const QRect& frame, const QSize& client, int controlsHeight) {
  mainFrame_ = frame;
  mainDecoration_ = frame.size() - client;
  mainControls_ = controlsHeight;
}
