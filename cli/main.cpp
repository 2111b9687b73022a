// tavomove-train's entry: Ctrl-C or SIGTERM asks the run to stop, and progress shows as a status
// line on a terminal.
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iostream>

#include "cli/train_command.h"

namespace {

StopRequest gStop;

// The first signal stops the run within milliseconds, keeping what is finished; the second ends
// it at once; a third, should the run be stuck in something that does not listen, takes the
// signal's usual course.
extern "C" void AskToStop(int signal) {
  gStop.Ask(signal);
  if (gStop.Count.load() >= 2) std::signal(signal, SIG_DFL);
}

int TerminalWidth() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  const char* columns = std::getenv("COLUMNS");
  return columns != nullptr ? std::atoi(columns) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
  std::signal(SIGINT, AskToStop);
  std::signal(SIGTERM, AskToStop);
  Console console;
  console.Terminal = isatty(STDOUT_FILENO) == 1;
  console.Width = TerminalWidth;
  return RunTrainCommand(argc, argv, std::cout, std::cerr, console, gStop);
}
