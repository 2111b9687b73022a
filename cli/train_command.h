// tavomove-train: builds or loads a network, lets it learn, scores its steering, and writes the
// network, the learning curve and a report, all without a window.
#pragma once

#include <atomic>
#include <iosfwd>

// Exit codes of the command.
inline constexpr int kTrainOk = 0;
inline constexpr int kTrainWriteFailed = 1;
inline constexpr int kTrainBadArguments = 2;
inline constexpr int kTrainInterrupted = 130;

// Runs the command with its arguments (argv[0] is the program's name). Progress goes to `out` as
// a bar when `terminal` is true, as plain lines otherwise; errors go to `err` as one line. When
// `stop` becomes true the run stops at the next example and writes nothing.
int RunTrainCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                    bool terminal, const std::atomic<bool>& stop);
