// The program's objects: the run model, the pair of windows, and the two windows that show the
// run, made in this order and destroyed in the reverse, so that the run outlives both windows.
#pragma once

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWindow>
#include <string>
#include <utility>

#include "app/application.h"
#include "app/main_window.h"
#include "app/preview_window.h"
#include "app/run_model.h"
#include "app/window_pair.h"
#include "run/lesson.h"

struct TavoProgram {
  RunModel Run;
  WindowPair Pair;
  TFormBase FormBase{Run, Pair};
  PreviewWindow FormNahled{Run, Pair};

  // The run is scored while the network view is open to show the scores (and while a lesson
  // hides it).
  TavoProgram() {
    QObject::connect(&Pair, &WindowPair::ViewOpenChanged, &Run, [this](bool open) {
      // A lesson that hides the view closes it but still judges its goal.
      if (!open && HidesView(Run.Recorded().CurrentLesson())) return;
      Run.Recorded().SetScoring(open);
    });
  }

  // Repeats the run of `link` once the event loop runs, so that its batches show their progress.
  void OpenLinkSoon(std::string link) {
    QTimer::singleShot(0, &FormBase, [this, link = std::move(link)] {
      RunHandler([&] { FormBase.OpenLink(link); });
    });
  }

  // Shows the main window, and the network view when it was open when the program last ended,
  // once the main window is on the screen: the view goes beside it by its frame, which the
  // desktop has given it only by then.
  void Show() {
    FormBase.show();
    if (!PreviewWindow::WasOpen()) return;
    if (FormBase.windowHandle() == nullptr || FormBase.windowHandle()->isExposed()) {
      Pair.RequestView(ViewRequest::Open);
      return;
    }
    FormBase.windowHandle()->installEventFilter(&exposed_);
  }

 private:
  // Opens the view at the main window's first exposure, once.
  class OnExposed : public QObject {
   public:
    explicit OnExposed(WindowPair& pair) : pair_(pair) {}

   protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
        watched->removeEventFilter(this);
        QTimer::singleShot(0, &pair_, [this] { pair_.RequestView(ViewRequest::Open); });
      }
      return false;
    }

   private:
    WindowPair& pair_;
  };
  OnExposed exposed_{Pair};
};
