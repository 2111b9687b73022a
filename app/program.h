// The program's objects: the run model and the two windows that show it, made in this order
// and destroyed in the reverse, so that the run outlives both windows.
#pragma once

#include "app/main_window.h"
#include "app/preview_window.h"
#include "app/run_model.h"

struct TavoProgram {
  RunModel Run;
  TFormBase FormBase{Run};
  PreviewWindow FormNahled{Run};

  // Shows the main window, and the network view when it was open when the program last ended.
  void Show() {
    FormBase.show();
    if (PreviewWindow::WasOpen()) Run.RequestView(ViewRequest::Open);
  }
};
