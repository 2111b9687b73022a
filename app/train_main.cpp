// tavomove-train's entry: Ctrl-C asks the run to stop, and progress shows as a bar on a terminal.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <iostream>

#include "app/train_command.h"

namespace {

std::atomic<bool> gStop{false};

extern "C" void AskToStop(int /*signal*/) { gStop.store(true); }

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGINT, AskToStop);
  std::signal(SIGTERM, AskToStop);
  return RunTrainCommand(argc, argv, std::cout, std::cerr, isatty(STDOUT_FILENO) == 1, gStop);
}
