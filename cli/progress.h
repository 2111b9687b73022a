// What tavomove-train shows while it works: on a terminal a status line redrawn in place, with
// the lines of finished scores above it; elsewhere plain lines only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <string>

// Where the command's output goes.
struct Console {
  // True for a terminal, which gets the status line redrawn in place.
  bool Terminal = false;
  // The terminal's width in columns now; asked before each redraw, so a resized window is
  // followed. Empty or 0 or less means 80.
  std::function<int()> Width;
};

// The state the status line shows.
struct ProgressState {
  std::int64_t Done = 0;
  std::int64_t Total = 0;
  // Seconds since the work started.
  double Seconds = 0.0;
  // True while a network is being scored, which learns nothing.
  bool Scoring = false;
  // Words in front of the figures, such as "3 of 12 runs done"; may be empty.
  std::string Label;
};

// The status line for `state`, at most width - 1 characters (the last column would wrap on
// some terminals): percentage, bar, counts, examples per second, elapsed and time left, pieces
// dropped from the least needed on when the width is short, the percentage always kept.
std::string ProgressLine(const ProgressState& state, int width);

// Seconds as "0:07", "12:34" or "1:02:03".
std::string ClockText(double seconds);

// Shows progress on a console from any number of threads: the status line at most every tenth
// of a second on a terminal, lines of finished work above it; on a file or pipe a line at each
// tenth of the total and the lines of finished work only.
class ProgressDisplay {
 public:
  ProgressDisplay(std::ostream& out, Console console, std::int64_t total);
  // Sets the examples done and redraws when due; `force` redraws now.
  void Show(std::int64_t done, bool scoring, const std::string& label = {}, bool force = false);
  // Prints `line` (without its line end) above the status line.
  void Line(const std::string& line);
  // Clears the status line for what is printed after it.
  void Close();

 private:
  void Draw();

  std::ostream& out_;
  Console console_;
  std::int64_t total_;
  std::mutex mutex_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point drawn_{};
  ProgressState state_;
  bool shown_ = false;
  int shownTenth_ = 0;
};
