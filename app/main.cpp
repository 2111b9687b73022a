// TavoMove: a small neural network learns to steer a square toward a target.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/application.h"
#include "app/program.h"

namespace {

// Qt aborts with several lines of its own when no display can be opened; one line is clearer.
bool HasDisplay() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
#else
  return true;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  if (!HasDisplay()) {
    std::fputs("TavoMove needs a desktop: no display found (DISPLAY is not set)\n", stderr);
    return 1;
  }
  TavoApplication app(argc, argv);
  // The program speaks Czech only; without the translations Qt's texts stay English.
  LoadQtTranslations();
  std::unique_ptr<TavoProgram> program;
  try {
    program = std::make_unique<TavoProgram>();
    program->Show();
    TavoApplication::exec();
  } catch (...) {
    ShowCurrentException();
  }
  return 0;
}
