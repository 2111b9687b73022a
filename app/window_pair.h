// The two windows as a pair: whether the network view is open and asked to open or close, whether
// the steering field is wanted on the playfield, the main window's frame beside which the view is
// placed, and where both go on a screen. The run knows nothing of it.
#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>
#include <utility>
#include <vector>

// What F2 and the button "Náhled sítě" ask of the network view.
enum class ViewRequest {
  Toggle,  // open it, bring it back when minimised, or close it
  Open,    // open it or bring it back
  Close,   // close it, unless it is minimised: then bring it back
};

// Where the main window (frame `main`, its controls above `controlsBottom`) and the network view
// (frame size `view`, at least `least`) go on the screen area `room`. The main window stays where
// the view fits beside it: whole, on the right first, else narrowed (to `least` at the narrowest)
// on the side with more room. Only where neither fits does it move, as little as it must: to the
// screen's left edge, the view narrowed beside it; and on a screen too small for both, the view
// at the screen's right edge below the main window's controls, over the least of the playfield.
struct PairPlace {
  QPoint Main;
  QRect View;
};
PairPlace PlaceBeside(const QRect& main, int controlsBottom, const QSize& view, const QSize& least,
                      const QRect& room);

// Where the network view (frame size `view`) goes when it opens beside the main window (frame
// `main` on the screen area `room`): where the user last left it, `offset` from the main
// window's frame, while that lies wholly on one of `screens` and covers none of the main window;
// else as PlaceBeside finds. So the view follows the main window wherever it has moved since.
PairPlace PlaceView(const QRect& main, int controlsBottom, const QSize& view, const QSize& least,
                    const std::optional<QPoint>& offset, const std::vector<QRect>& screens,
                    const QRect& room);

// Where the main window's frame goes on the screen area `room`: centred, its client area of
// `client` and what the desktop adds around it (`decoration`) counted in; at the top of the
// area when the area is not high enough for all of it, so that its controls and title bar stay
// on the screen.
QPoint PlaceMainWindow(const QSize& client, const QSize& decoration, const QRect& room);

class WindowPair : public QObject {
  Q_OBJECT

 public:
  explicit WindowPair(QObject* parent = nullptr) : QObject(parent) {}

  // Whether the network view is open (the view tells), and asking it to open or close.
  bool ViewOpen() const { return viewOpen_; }
  void SetViewOpen(bool open);
  void RequestView(ViewRequest request) { emit ViewRequested(request); }
  // Whether the steering field is wanted on the playfield (the view tells).
  bool FieldWanted() const { return fieldWanted_; }
  void SetFieldWanted(bool wanted);
  // The neuron whose map lies over the playfield (layer, neuron), chosen in the view with its
  // maps on; none for no map.
  const std::optional<std::pair<int, int>>& MapNeuron() const { return mapNeuron_; }
  void SetMapNeuron(const std::optional<std::pair<int, int>>& neuron);

  // The main window's frame, its own area's size and the height of its controls above the
  // playfield, as the main window last told them.
  void SetMainFrame(const QRect& frame, const QSize& client, int controlsHeight);
  const QRect& MainFrame() const { return mainFrame_; }
  // What the desktop adds around a window's own area (title bar and borders), as around the
  // main window's.
  const QSize& Decoration() const { return mainDecoration_; }
  // Pixels from the main window frame's top to the bottom of its controls, above the playfield.
  int MainControlsHeight() const { return mainControls_; }
  // Asks the main window to move so that both windows fit.
  void RequestMainWindowMove(const QPoint& to) { emit MainWindowMoveRequested(to); }
  // A link pasted into the view, for the main window to open.
  void RequestLink(const QString& link) { emit LinkRequested(link); }

  // The program is ending: the main window closed, and the view closes with it.
  void SetEnding() { ending_ = true; }
  bool Ending() const { return ending_; }

 signals:
  void ViewOpenChanged(bool open);
  void ViewRequested(ViewRequest request);
  void FieldWantedChanged(bool wanted);
  void MapNeuronChanged();
  void MainWindowMoveRequested(const QPoint& to);
  void LinkRequested(const QString& link);

 private:
  bool viewOpen_ = false;
  bool fieldWanted_ = false;
  std::optional<std::pair<int, int>> mapNeuron_;
  QRect mainFrame_;
  QSize mainDecoration_;
  int mainControls_ = 0;
  bool ending_ = false;
};
