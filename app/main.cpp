// TavoMove: a small neural network learns to steer a square toward a target.
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The manual page is made from this text and from --version (help2man), so both answer without a
// display.
constexpr char kHelp[] =
    "Usage: tavomove [OPTION]... [LINK]\n"
    "Watch a small neural network learn to steer. In a window (in Czech or English)\n"
    "a multilayer perceptron of sigmoid neurons steers a magenta square toward a\n"
    "white one: build a network from a topology such as 4-5-2, let it learn random\n"
    "examples by back-propagation, watch it steer, and save it to an INI file and\n"
    "load it again.\n"
    "\n"
    "Options:\n"
    "  -h, --help     print this help and exit\n"
    "      --version  print the version and exit\n"
    "\n"
    "LINK, a link of the web edition or its part from '#' on (such as\n"
    "'#topology=4-5-2&seed=7&batches=20000'), repeats that run as the page does.\n"
    "Other arguments are Qt's own, such as -platform NAME or -style NAME.\n"
    "The window needs a desktop: DISPLAY or WAYLAND_DISPLAY names it.\n"
    "tavomove-train lets a network learn without the window.\n";

// Prints `text` to standard output; false when it could not be written, as to a full disk.
bool Print(const char* text) {
  return std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
}

// Answers --help and --version, returning the exit code, or -1 when neither was given.
int AnswerQuestions(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      return Print(kHelp) ? 0 : 1;
    }
    if (std::strcmp(argv[i], "--version") == 0) return Print("tavomove " TAVO_VERSION "\n") ? 0 : 1;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int answered = AnswerQuestions(argc, argv); answered >= 0) return answered;
  if (!HasDisplay()) {
    std::fputs("TavoMove needs a desktop: no display found (DISPLAY is not set)\n", stderr);
    return 1;
  }
  TavoApplication app(argc, argv);
  // The windows speak the language chosen in the view, Czech unless English was chosen; Qt's own
  // texts follow it (without its Czech translations they stay English).
  SetLanguage(StoredLanguage());
  if (ShownLanguage() == Language::Czech) LoadQtTranslations();
  std::unique_ptr<TavoProgram> program;
  try {
    program = std::make_unique<TavoProgram>();
    program->Show();
    // What Qt left of the arguments: the first that is no option is a link to repeat.
    for (int i = 1; i < argc; ++i) {
      if (argv[i][0] == '-') continue;
      program->OpenLinkSoon(argv[i]);
      break;
    }
    TavoApplication::exec();
  } catch (...) {
    ShowCurrentException();
  }
  return 0;
}
