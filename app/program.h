// The program's objects: the run model, the pair of windows, and the two windows that show the
// run, made in this order and destroyed in the reverse, so that the run outlives both windows.
#pragma once

#include "app/main_window.h"
#include "app/preview_window.h"
#include "app/run_model.h"
#include "app/window_pair.h"

struct TavoProgram {
  RunModel Run;
  WindowPair Pair;
  TFormBase FormBase{Run, Pair};
  PreviewWindow FormNahled{Run, Pair};

  // The run is scored while the network view is open to show the scores.
  TavoProgram() {
    QObject::connect(&Pair, &WindowPair::ViewOpenChanged, &Run,
                     [this](bool open) { Run.Session().SetScoring(open); });
  }

  // Shows the main window, and the network view when it was open when the program last ended.
  void Show() {
    FormBase.show();
    if (PreviewWindow::WasOpen()) Pair.RequestView(ViewRequest::Open);
  }
};
