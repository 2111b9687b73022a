// tavomove-train's entry: Ctrl-C asks the run to stop, and progress shows as a bar on a terminal.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <iostream>

#include "cli/train_command.h"

namespace {

std::atomic<bool> gStop{false};

// The first Ctrl-C asks the run to stop at the next example; a second one ends it at once.
extern "C" void AskToStop(int signal) {
  gStop.store(true);
  std::signal(signal, SIG_DFL);
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGINT, AskToStop);
  std::signal(SIGTERM, AskToStop);
  return RunTrainCommand(argc, argv, std::cout, std::cerr, isatty(STDOUT_FILENO) == 1, gStop);
}
