#include "app/window_pair.h"

#include <algorithm>

namespace {

// Pixels between the two windows placed side by side.
constexpr int kGap = 12;

}  // namespace

PairPlace PlaceBeside(const QRect& main, int controlsBottom, const QSize& view, const QSize& least,
                      const QRect& room) {
  const QSize size = view.boundedTo(room.size());
  const auto top = [&](const QRect& m, int height) {
    return std::clamp(m.top(), room.top(), std::max(room.top(), room.bottom() + 1 - height));
  };
  const auto beside = [&](const QRect& m, bool onRight, int width) {
    const int x = onRight ? m.right() + 1 + kGap : m.left() - kGap - width;
    return QRect(QPoint(x, top(m, size.height())), QSize(width, size.height()));
  };
  const int right = room.right() - main.right() - kGap;
  const int left = main.left() - room.left() - kGap;
  // Where it fits, the view goes beside the main window, which stays: whole, else narrowed.
  if (size.width() <= right) return {main.topLeft(), beside(main, true, size.width())};
  if (size.width() <= left) return {main.topLeft(), beside(main, false, size.width())};
  const bool onRight = right >= left;
  if (std::max(right, left) >= least.width()) {
    return {main.topLeft(), beside(main, onRight, std::max(right, left))};
  }
  // Else the main window moves as little as it must: to the screen's left edge, the view beside
  // it as wide as the rest of the screen allows.
  QRect m = main;
  m.moveLeft(room.left());
  m.moveTop(top(m, m.height()));
  const int width = std::min(size.width(), room.right() - m.right() - kGap);
  if (width >= least.width()) return {m.topLeft(), beside(m, true, width)};
  // Too small a screen for both: the view at the right edge and below the main window's controls,
  // so that it covers the least of the playfield and none of the controls.
  const int viewWidth = std::max(size.width(), 0);
  const int below = std::clamp(controlsBottom - main.top() + m.top(), room.top(), room.bottom());
  const int viewHeight =
      std::max(std::min(size.height(), room.bottom() + 1 - below), least.height());
  return {m.topLeft(), QRect(QPoint(room.right() + 1 - viewWidth,
                                    std::min(below, room.bottom() + 1 - viewHeight)),
                             QSize(viewWidth, viewHeight))};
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

void WindowPair::SetMapNeuron(const std::optional<std::pair<int, int>>& neuron) {
  if (mapNeuron_ == neuron) return;
  mapNeuron_ = neuron;
  emit MapNeuronChanged();
}

void WindowPair::SetMainFrame(const QRect& frame, const QSize& client, int controlsHeight) {
  mainFrame_ = frame;
  mainDecoration_ = frame.size() - client;
  mainControls_ = controlsHeight;
}
