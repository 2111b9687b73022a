// The map of many runs ("Mapa běhů"): a grid of learning rates × momenta for one topology, each
// cell the runs of a few seeds, each run exactly tavomove-train's run with that seed, rate and
// momentum; the cells' outcomes as runs end (run/settling), the runs of a cell, the link that
// repeats one, and the sweep's summary as tavomove-train --summary writes it. Toolkit-free: the
// window runs the runs on Qt's threads, the page on Web Workers, tests and benchmarks on
// RunMapOnThreads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/catalogue.h"
#include "run/control_texts.h"
#include "run/session.h"
#include "run/settling.h"
#include "run/steering_score.h"

// What a map runs. Every run scores as tavomove-train's default does (200 episodes of 600 ticks,
// 2,000 examples, evaluation set 609), every ScoreEvery examples.
struct RunMapSetup {
  std::string Topology = "4-5-2";
  std::vector<double> Rates = {0.05, 0.1, 0.3, 1.0, 3.0};
  std::vector<double> Momenta = {0.0, 0.5, 0.9};
  std::vector<std::uint64_t> Seeds = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  std::int64_t Examples = 2000000;
  std::int64_t ScoreEvery = 100000;
};

// Most runs a map makes.
inline constexpr std::int64_t kMaxMapRuns = 10000;

// The map's boxes as the user typed them.
struct RunMapTexts {
  std::string Topology;
  std::string Rates;
  std::string Momenta;
  std::string Seeds;
  std::string Examples;
  std::string ScoreEvery;
};

// The boxes' texts of `setup` as the map shows them ("0,05; 0,1; 0,3", "1-10", "2 000 000").
RunMapTexts RunMapTextsOf(const RunMapSetup& setup);

// Reads the boxes into `setup`: rates and momenta as Czech writes numbers (a decimal comma or
// point), joined by ';' or blanks, each once and in its range; seeds as "1-10", "1, 4, 9" or
// "1-3; 7"; the counts as whole numbers, "2 000 000" too. Returns the Czech refusal of the first
// bad box, leaving `setup` as it was.
std::optional<std::string> ReadRunMapSetup(const RunMapTexts& texts, RunMapSetup& setup);

// One run of the map, as its grid names it.
struct MapRun {
  std::size_t Cell = 0;
  double Rate = 0.0;
  double Momentum = 0.0;
  std::uint64_t Seed = 0;
};

// The map's runs and what is known of them.
class RunMap {
 public:
  explicit RunMap(RunMapSetup setup);

  const RunMapSetup& Setup() const { return setup_; }
  // The runs in tavomove-train's order (each rate, within it each momentum, within that each
  // seed); a cell is a rate and a momentum, numbered rate by rate.
  std::size_t RunCount() const { return runs_.size(); }
  const MapRun& Run(std::size_t run) const { return runs_[run]; }
  std::size_t CellCount() const { return setup_.Rates.size() * setup_.Momenta.size(); }

  // Records that `run` ended with `curve` (its scored points), stopped before its end or not.
  void Record(std::size_t run, std::vector<CurvePoint> curve, bool stopped);
  bool Ended(std::size_t run) const { return ended_[run]; }
  std::size_t EndedCount() const;
  const std::vector<CurvePoint>& Curve(std::size_t run) const { return curves_[run]; }
  bool Stopped(std::size_t run) const { return stopped_[run]; }

  // The outcomes of the cell's runs that ended unstopped.
  OutcomeCounts Counts(std::size_t cell) const;
  // The cell's runs, in order.
  std::vector<std::size_t> RunsOf(std::size_t cell) const;

  // The summary of the runs that ended, as tavomove-train --summary writes it for them.
  std::string SummaryCsv() const;
  // The tavomove-train command that makes the same sweep and writes the same summary.
  std::string CommandLine() const;
  // The link's fragment (without '#') that repeats `run` as the current run: its topology, seed,
  // rate and momentum, and one batch of the map's examples with "Start" checked.
  std::string RecipeOf(std::size_t run) const;

  // The cell's text in the map: its counts and the median count to settle, or how many of its
  // runs are still to come.
  std::string CellText(std::size_t cell) const;
  // The cell's hint (and accessible name): its rate and momentum and what its text says in words.
  std::string CellHint(std::size_t cell) const;
  // The cell's colour as "#rrggbb": green for its settled runs, red for its diverged, grey for
  // the others, mixed by their shares of its runs that ended unstopped; "" while none has.
  std::string CellColour(std::size_t cell) const;
  // The line of `run` in its cell's list: its seed, its outcome, its last scores.
  std::string RunText(std::size_t run) const;
  // The status line: runs ended of all.
  std::string ProgressText() const;

 private:
  RunMapSetup setup_;
  std::vector<MapRun> runs_;
  std::vector<bool> ended_;
  std::vector<bool> stopped_;
  std::vector<std::vector<CurvePoint>> curves_;
};

// The heading of the map's rows and columns: "rychlost 0,3", "setrvačnost 0,9".
std::string MapRateHeading(double rate);
std::string MapMomentumHeading(double momentum);

// A control of the map, the same in the window and the page: a control's texts as the main
// window's and the view's are kept (run/control_texts.h).
using MapControl = ControlText;

// The map's controls: the view's button that opens it, its boxes, its buttons, the grid, the
// list of a cell's runs and the status line.
extern const MapControl kMapControls[];
extern const std::size_t kMapControlCount;

// The control named `id`; the first when there is none.
const MapControl& MapControlNamed(std::string_view id);

// The map's title.
inline constexpr const char* kMapTitle = N_("TavoMove – mapa běhů");
// The grid's corner, and the list's line before a cell is chosen.
inline constexpr const char* kMapCorner = N_("rychlost \\ setrvačnost");
inline constexpr const char* kMapNoCellText = N_("Klikněte na buňku mapy a ukážou se její běhy.");
// The status line when the map was stopped.
inline constexpr const char* kMapStoppedText = "Mapa se zastavila.";
// The legend of the cells' marks.
inline constexpr const char* kMapLegend =
    N_("✓ ustálilo se (zásah aspoň 95 % od jistého počtu vzorů až do konce), ✗ neustálilo se, "
       "↯ rozkmitalo se (chyba narostla); medián: po kolika vzorech se ustálily.");
// The run's heading in the list of a cell: "Rychlost 0,3 · setrvačnost 0,9".
std::string MapCellHeading(const RunMapSetup& setup, std::size_t cell);
// How many workers the map runs on ("Běží na 8 vláknech.").
std::string MapWorkersText(int workers);

// One run of a map, in a session of its own, learned a piece at a time: built, scored and learned
// as tavomove-train builds, scores and learns it.
class MapRunJob {
 public:
  // Builds the run; throws what RunSession::Build throws for a topology it cannot build.
  MapRunJob(const RunMapSetup& setup, const MapRun& run);
  ~MapRunJob();
  MapRunJob(const MapRunJob&) = delete;
  MapRunJob& operator=(const MapRunJob&) = delete;

  // Learns until the run is done, stopped, or `pause` returns true at a progress step; returns
  // true while the run goes on.
  bool Advance(const std::function<bool()>& pause = {});
  // Ends the run after the examples already learned; the next Advance returns false.
  void Stop();
  // The points scored so far, the first before any learning.
  const std::vector<CurvePoint>& Curve() const;
  // Whether the run ended before all its examples.
  bool Stopped() const;
  // Examples learned so far.
  std::int64_t Learned() const;

 private:
  class Points;
  std::unique_ptr<RunSession> session_;
  std::unique_ptr<Points> points_;
  bool start_ = true;
  std::unique_ptr<class SessionBatch> batch_;
  bool stopped_ = false;
  bool finished_ = false;
};

// Makes every run of `map` not yet ended on `workers` threads, recording each in `map` as it
// ends (under a lock of its own) and calling `ended` with it; `stop` ends them early (the runs
// under way are recorded as stopped, the others not at all). Returns when all are done.
void RunMapOnThreads(RunMap& map, int workers, const std::atomic<bool>& stop,
                     const std::function<void(std::size_t run)>& ended = {});

// Opens `run` of `map` in `session` as the current run, through the session's commands as the
// link of RecipeOf replays them: the topology, the rule, the run repeated with its seed, then its
// examples learned with "Start" checked. Returns the examples learned (fewer when `keepGoing`
// stopped it); throws what RepeatRun throws.
std::int64_t OpenMapRun(RunSession& session, const RunMap& map, std::size_t run,
                        const SessionProgress& keepGoing = {});
