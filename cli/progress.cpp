/*
 * Turns a count of finished examples into progress output: a status line redrawn in place on a
 * terminal, or a plain line as further tenths are reached elsewhere. Show stores the latest
 * numbers, and Draw adds the elapsed time and current width before ProgressLine lays out the text
 * from those values alone. Messages go through Line, which keeps them from mixing with the status
 * line, and Close wipes that line at the end. These three take the same mutex, and Draw relies on
 * its caller holding it.
 */
#include "cli/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <utility>
#include <vector>

#include "fields/field_codec.h"

namespace {

constexpr int kMinBar = 10;
constexpr int kMaxBar = 40;
constexpr int kDefaultWidth = 80;
// Clears from the cursor to the end of the line.
constexpr const char* kClearToEnd = "\x1b[K";

// `width` includes the brackets. For 250 of 1000 at width 40, inner is 38 and 250 * 38 / 1000
// gives 9 marks and 29 dots; rounding down keeps the bar from looking full early.
std::string Bar(std::int64_t done, std::int64_t total, int width) {
  const int inner = width - 2;
  const auto filled =
      static_cast<int>(total > 0 ? std::clamp<std::int64_t>(done * inner / total, 0, inner) : 0);
  return "[" + std::string(static_cast<std::size_t>(filled), '#') +
         std::string(static_cast<std::size_t>(inner - filled), '.') + "]";
}

}  // namespace

// Drops fractions and shows negative times as 0:00; 125 gives 2:05 and 3725 gives 1:02:05.
std::string ClockText(double seconds) {
  const auto whole = static_cast<std::int64_t>(std::max(0.0, std::floor(seconds)));
  char text[48];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(whole / 3600),
                  static_cast<long long>(whole / 60 % 60), static_cast<long long>(whole % 60));
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(whole / 60),
                  static_cast<long long>(whole % 60));
  }
  return text;
}

std::string ProgressLine(const ProgressState& s, int width) {
  // One column stays free, so the cursor doesn't wrap to a next line, from which "\r" could not
  // return to this one.
  const int room = std::max(width, 1) - 1;
  const std::int64_t done = std::clamp<std::int64_t>(s.Done, 0, std::max<std::int64_t>(s.Total, 0));
  char percent[32];
  std::snprintf(
      percent, sizeof percent, "%.1f %%",
      s.Total > 0 ? 100.0 * static_cast<double>(done) / static_cast<double>(s.Total) : 100.0);
  // The rate waits for half a second of work, and done > 0 keeps it from being zero where the time
  // left divides by it.
  const bool timed = s.Seconds >= 0.5 && done > 0;
  const double rate = timed ? static_cast<double>(done) / s.Seconds : 0.0;

  // Each piece with its place on the line; the list runs from the most needed to the least.
  struct Piece {
    int place;
    std::string text;
  };
  std::vector<Piece> pieces = {{2, percent}};
  if (s.Scoring) pieces.push_back({7, "scoring..."});
  if (!s.Label.empty()) pieces.push_back({0, s.Label});
  if (timed && done < s.Total) {
    pieces.push_back({6, ClockText(static_cast<double>(s.Total - done) / rate) + " left"});
  }
  pieces.push_back({3, GroupThousands(done, ',') + " / " + GroupThousands(s.Total, ',')});
  pieces.push_back({5, ClockText(s.Seconds)});
  if (timed) {
    pieces.push_back({4, GroupThousands(static_cast<std::int64_t>(rate), ',') + "/s"});
  }

  // Takes the first `keep` pieces by need, then sorts them by place; place 1 is left free for the
  // bar.
  const auto join = [&pieces](std::size_t keep, const std::string& bar) {
    std::vector<Piece> shown(pieces.begin(), pieces.begin() + static_cast<std::ptrdiff_t>(keep));
    if (!bar.empty()) shown.push_back({1, bar});
    std::sort(shown.begin(), shown.end(),
              [](const Piece& a, const Piece& b) { return a.place < b.place; });
    std::string line;
    for (const Piece& p : shown) line += (line.empty() ? "" : "  ") + p.text;
    return line;
  };
  // Gives up the least needed pieces until a bar of kMinBar fits after a two-space gap. At width
  // 20 room is 19, so "50.0 %" alone leaves 19 - 6 - 2 = 11 columns for the bar.
  for (std::size_t keep = pieces.size(); keep >= 1; --keep) {
    const auto length = static_cast<int>(join(keep, {}).size());
    if (length + 2 + kMinBar <= room) {
      return join(keep, Bar(done, s.Total, std::min(kMaxBar, room - length - 2)));
    }
  }
  // Too narrow for a bar even beside the percentage: tries all the pieces again without one.
  for (std::size_t keep = pieces.size(); keep >= 1; --keep) {
    std::string line = join(keep, {});
    if (static_cast<int>(line.size()) <= room) return line;
  }
  return std::string(percent).substr(0, static_cast<std::size_t>(room));
}

ProgressDisplay::ProgressDisplay(std::ostream& out, Console console, std::int64_t total)
    : out_(out), console_(std::move(console)), total_(total) {
  state_.Total = total;
}

void ProgressDisplay::Show(std::int64_t done, bool scoring, const std::string& label, bool force) {
  const std::lock_guard<std::mutex> lock(mutex_);
  state_.Done = done;
  state_.Scoring = scoring;
  state_.Label = label;
  if (!console_.Terminal) {
    if (total_ <= 0) return;
    // A jump from 10 % to 35 % prints one line, not two, and a tenth already shown is not
    // repeated.
    const auto tenth = static_cast<int>(std::clamp<std::int64_t>(done * 10 / total_, 0, 10));
    if (tenth > shownTenth_) {
      shownTenth_ = tenth;
      out_ << "learned " << GroupThousands(done, ',') << " of " << GroupThousands(total_, ',')
           << (total_ == 1 ? " example\n" : " examples\n") << std::flush;
    }
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  // At most ten redraws a second unless forced. The state is stored before this, so a skipped
  // update still appears in the next draw.
  if (!force && shown_ && now - drawn_ < std::chrono::milliseconds(100)) return;
  drawn_ = now;
  Draw();
}

void ProgressDisplay::Line(const std::string& line) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (console_.Terminal) {
    out_ << "\r" << kClearToEnd << line << "\n";
    // The message took the status line's row, so the status is drawn again below it.
    if (shown_) Draw();
  } else {
    out_ << line << "\n";
  }
  out_ << std::flush;
}

void ProgressDisplay::Close() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (console_.Terminal && shown_) out_ << "\r" << kClearToEnd << std::flush;
  // Keeps a later Line from bringing the status back; another Show would draw it at once.
  shown_ = false;
}

void ProgressDisplay::Draw() {
  state_.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  // Asked at every draw, so a resized terminal is followed; clearing after the text removes the
  // tail of a longer previous line.
  const int width = console_.Width ? console_.Width() : 0;
  out_ << "\r" << ProgressLine(state_, width > 0 ? width : kDefaultWidth) << kClearToEnd
       << std::flush;
  shown_ = true;
}
