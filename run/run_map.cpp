/*
 * Turns typed sweep settings into a flat list of runs, learns those runs, and renders the results
 * as cell texts, colours, a CSV summary and a command line. ReadRunMapSetup checks the texts and
 * fills a RunMapSetup, from which RunMap numbers its runs and cells once, at construction. A
 * MapRunJob learns one run apart from the map, and its curve comes back through RunMap::Record,
 * which the text and count methods then read afresh on each call. RunMap takes no lock itself, so
 * whoever records from several threads must serialise access, as RunMapOnThreads does with its
 * mutex.
 */
#include "run/run_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>

#include "fields/field_codec.h"
#include "fields/strict_number.h"
#include "run/batch.h"
#include "run/command_run.h"
#include "run/messages.h"
#include "run/recipe.h"
#include "run/sweep_summary.h"
#include "run/view_texts.h"

namespace {

// The largest 64-bit value. ReadSeeds accepts seeds up to it, so loops and comparisons that add
// one to a seed must allow for wrapping to 0.
constexpr std::uint64_t kSeedMax = 18446744073709551615ULL;

// Splits at any one character of `separators` and drops empty pieces, so "1;;2;" gives "1" and
// "2". Blanks stay inside an item unless they are listed as separators.
std::vector<std::string> Items(std::string_view text, std::string_view separators) {
  std::vector<std::string> items;
  std::string item;
  for (const char c : text) {
    if (separators.find(c) != std::string_view::npos) {
      if (!item.empty()) items.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  if (!item.empty()) items.push_back(item);
  return items;
}

// Strips spaces and tabs only; a text of nothing else becomes empty.
std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// A list of rates or momenta: items joined by ';' or blanks, each a decimal number with a comma
// or a point, in range and given once.
std::optional<std::vector<double>> ReadNumbers(std::string_view text, bool (*inRange)(double)) {
  std::vector<double> values;
  for (const std::string& item : Items(text, "; \t")) {
    const std::optional<double> value = ReadStrictDecimal(item, {.DecimalComma = true});
    // Adding 0.0 turns a negative zero into plain zero, so "-0" is checked, compared and stored as
    // 0.
    if (!value || !inRange(*value + 0.0)) return std::nullopt;
    if (std::find(values.begin(), values.end(), *value + 0.0) != values.end()) return std::nullopt;
    values.push_back(*value + 0.0);
  }
  // An empty box, or one with separators only, is refused: a map needs at least one rate and one
  // momentum.
  if (values.empty()) return std::nullopt;
  return values;
}

// Plain functions with the exact signature of the pointer that ReadNumbers takes.
bool RateOk(double rate) { return RateInRange(rate); }
bool MomentumOk(double momentum) { return MomentumInRange(momentum); }

// Seeds as "1-10", "1, 4, 9" or "1-3; 7", in the order written, each once.
std::optional<std::vector<std::uint64_t>> ReadSeeds(std::string_view text) {
  std::vector<std::uint64_t> seeds;
  // Blanks are not separators here, so "1 - 3" stays one item and each side of the dash is trimmed
  // on its own.
  for (const std::string& item : Items(text, ",;")) {
    const std::string part = Trimmed(item);
    const std::size_t dash = part.find('-');
    const auto whole = [](std::string_view t) { return ReadStrictWhole(Trimmed(t), 0, kSeedMax); };
    // Without a dash `dash` is npos, so substr takes the whole part, and `high` copies `low`: a
    // single seed is a range of one.
    std::optional<std::uint64_t> low = whole(part.substr(0, dash));
    std::optional<std::uint64_t> high =
        dash == std::string::npos ? low : whole(std::string_view(part).substr(dash + 1));
    if (!low || !high || *high < *low) return std::nullopt;
    // Checked before the loop so that a huge range is refused without being listed. The
    // subtraction cannot wrap because high is at least low. "1-10000" differs by 9999 and passes;
    // "1-10001" differs by 10000 and is refused.
    if (*high - *low >= static_cast<std::uint64_t>(kMaxMapRuns)) return std::nullopt;
    // The exit test sits at the end of the body: with `s <= *high` as the condition, a range
    // ending at kSeedMax would wrap to 0 and never finish.
    for (std::uint64_t s = *low;; ++s) {
      if (std::find(seeds.begin(), seeds.end(), s) != seeds.end()) return std::nullopt;
      seeds.push_back(s);
      // Limits the total over all items, where the check above limits one range.
      if (seeds.size() > static_cast<std::size_t>(kMaxMapRuns)) return std::nullopt;
      if (s == *high) break;
    }
  }
  if (seeds.empty()) return std::nullopt;
  return seeds;
}

// Goes through a double so that grouped digits can be read, then accepts only whole values from
// `low` to `high`, both included.
std::optional<std::int64_t> ReadCount(std::string_view text, std::int64_t low, std::int64_t high) {
  const std::optional<double> value = ReadStrictDecimal(text, {.Blanks = true, .Grouping = true});
  if (!value || *value != std::floor(*value) || *value < static_cast<double>(low) ||
      *value > static_cast<double>(high))
    return std::nullopt;
  // The range check has to come first, since converting a double that does not fit the integer
  // type is undefined.
  return static_cast<std::int64_t>(*value);
}

// Czech's list of numbers: "0,05; 0,1; 0,3".
std::string NumbersText(const std::vector<double>& values) {
  std::string text;
  // The separator is a semicolon because a comma may be the decimal mark; ReadNumbers splits at
  // the same character.
  for (const double v : values) text += (text.empty() ? "" : "; ") + ShownReal(v);
  return text;
}

// Seeds with runs of consecutive ones as ranges, joined by `separator`.
std::string SeedsText(const std::vector<std::uint64_t>& seeds, const char* separator) {
  std::string text;
  for (std::size_t i = 0; i < seeds.size();) {
    std::size_t last = i;
    // Without the kSeedMax test, adding one would wrap and a following seed 0 would be joined to
    // the largest seed.
    while (last + 1 < seeds.size() && seeds[last] != kSeedMax && seeds[last + 1] == seeds[last] + 1)
      ++last;
    if (!text.empty()) text += separator;
    text += std::to_string(seeds[i]);
    if (last > i) text += "-" + std::to_string(seeds[last]);
    i = last + 1;
  }
  return text;
}

// Joins with a bare comma and no blank, so that the list can stand as one command-line argument.
std::string ShortestList(const std::vector<double>& values) {
  std::string text;
  for (const double v : values) text += (text.empty() ? "" : ",") + SummaryNumber(v);
  return text;
}

// Picks the Czech plural form: one form for 1, another for 2 to 4, and a third for 0 and for 5
// upwards.
std::string Runs(std::int64_t n) {
  const char* word = n == 1 ? N_("běh") : (n >= 2 && n <= 4) ? N_("běhy") : N_("běhů");
  return ShownGrouped(n) + " " + std::string(Tr(word));
}

}  // namespace

// Filled by position, and every field is a string, so reordering RunMapTexts would swap boxes
// without a compile error.
RunMapTexts RunMapTextsOf(const RunMapSetup& setup) {
  return {setup.Topology,
          NumbersText(setup.Rates),
          NumbersText(setup.Momenta),
          SeedsText(setup.Seeds, ", "),
          ShownGrouped(setup.Examples),
          ShownGrouped(setup.ScoreEvery)};
}

// Everything is read into a local setup that replaces the caller's only after the last check, so
// an early return leaves `setup` untouched. The checks follow the order of the boxes, which
// decides which message is returned when several are bad.
std::optional<std::string> ReadRunMapSetup(const RunMapTexts& texts, RunMapSetup& setup) {
  RunMapSetup read;
  read.Topology = Trimmed(texts.Topology);
  if (!BuildsNetworkWithOutputs(read.Topology)) return NoNetworkTopologyMessage(read.Topology);
  if (MeasureTopology(read.Topology).Bytes > kMaxNetworkBytes) {
    return TooLargeMessage(NetworkTooLargeError(MeasureTopology(read.Topology)));
  }
  const auto rates = ReadNumbers(texts.Rates, RateOk);
  if (!rates) return std::string(Tr(kMapBadRatesMessage));
  const auto momenta = ReadNumbers(texts.Momenta, MomentumOk);
  if (!momenta) return std::string(Tr(kMapBadMomentaMessage));
  const auto seeds = ReadSeeds(texts.Seeds);
  if (!seeds) return std::string(Tr(kMapBadSeedsMessage));
  const auto examples = ReadCount(texts.Examples, 1, kMostRecipeExamples);
  if (!examples) return std::string(Tr(kMapBadExamplesMessage));
  const auto every = ReadCount(texts.ScoreEvery, 1, kMostRecipeExamples);
  if (!every) return std::string(Tr(kMapBadScoreEveryMessage));
  // Multiplied as doubles so that long lists cannot overflow an integer before the limit is
  // tested. The default setup gives 5 × 3 × 10 = 150 runs.
  const auto runs = static_cast<double>(rates->size()) * static_cast<double>(momenta->size()) *
                    static_cast<double>(seeds->size());
  if (runs > static_cast<double>(kMaxMapRuns)) return std::string(Tr(kMapTooManyRunsMessage));
  read.Rates = *rates;
  read.Momenta = *momenta;
  read.Seeds = *seeds;
  read.Examples = *examples;
  read.ScoreEvery = *every;
  setup = std::move(read);
  return std::nullopt;
}

// Cells are numbered as rate index × number of momenta + momentum index, which CellHint and
// MapCellHeading undo by division and remainder. With the default setup, run 47 is in cell 4: rate
// 0.1, momentum 0.5, seed 8.
RunMap::RunMap(RunMapSetup setup) : setup_(std::move(setup)) {
  std::size_t cell = 0;
  for (const double rate : setup_.Rates) {
    for (const double momentum : setup_.Momenta) {
      for (const std::uint64_t seed : setup_.Seeds) runs_.push_back({cell, rate, momentum, seed});
      ++cell;
    }
  }
  ended_.assign(runs_.size(), false);
  stopped_.assign(runs_.size(), false);
  curves_.resize(runs_.size());
}

// `run` must be below RunCount(), as nothing checks it. Calls for different runs still need a
// common lock: vector<bool> packs its flags, so neighbouring runs can share the same memory.
void RunMap::Record(std::size_t run, std::vector<CurvePoint> curve, bool stopped) {
  curves_[run] = std::move(curve);
  stopped_[run] = stopped;
  ended_[run] = true;
}

std::size_t RunMap::EndedCount() const {
  return static_cast<std::size_t>(std::count(ended_.begin(), ended_.end(), true));
}

std::vector<std::size_t> RunMap::RunsOf(std::size_t cell) const {
  std::vector<std::size_t> runs;
  for (std::size_t r = 0; r < runs_.size(); ++r) {
    if (runs_[r].Cell == cell) runs.push_back(r);
  }
  return runs;
}

// Stopped runs are left out because their curves were cut short. The curves are copied and judged
// again on every call.
OutcomeCounts RunMap::Counts(std::size_t cell) const {
  std::vector<std::vector<CurvePoint>> curves;
  for (const std::size_t r : RunsOf(cell)) {
    if (ended_[r] && !stopped_[r]) curves.push_back(curves_[r]);
  }
  return CountOutcomes(curves);
}

std::string RunMap::SummaryCsv() const {
  std::vector<SummaryRow> rows;
  for (std::size_t r = 0; r < runs_.size(); ++r) {
    // Stopped runs do get a row, marked as such, although Counts ignores them. A run with no
    // scored point passes nullopt in place of its last point.
    if (!ended_[r]) continue;
    const std::vector<CurvePoint>& curve = curves_[r];
    rows.push_back(RunSummaryRow(setup_.Topology, runs_[r].Rate, runs_[r].Momentum, runs_[r].Seed,
                                 curve.empty() ? std::nullopt : std::optional(curve.back()),
                                 stopped_[r]));
  }
  return SweepSummaryCsv(rows);
}

// ScoreEvery becomes --batch, while Examples becomes --examples. Counts are written as bare
// digits, without the grouping used on screen.
std::string RunMap::CommandLine() const {
  return "tavomove-train --topology " + setup_.Topology + " --rate " + ShortestList(setup_.Rates) +
         " --momentum " + ShortestList(setup_.Momenta) + " --seeds " +
         SeedsText(setup_.Seeds, ",") + " --examples " + std::to_string(setup_.Examples) +
         " --batch " + std::to_string(setup_.ScoreEvery) + " --summary mapa.csv";
}

// The whole run is a single batch step; the map's ScoreEvery is not carried over.
std::string RunMap::RecipeOf(std::size_t run) const {
  Recipe recipe;
  recipe.Topology = setup_.Topology;
  recipe.Seed = runs_[run].Seed;
  recipe.Rule = {runs_[run].Rate, runs_[run].Momentum};
  RecipeStep batch;
  batch.What = RecipeStep::Kind::Batch;
  batch.Count = setup_.Examples;
  batch.On = true;
  recipe.Steps.push_back(batch);
  return RecipeText(recipe);
}

// A stopped run counts as ended but appears under none of the three marks, so the marks can add up
// to less than the runs that ended. The line of remaining runs is dropped once all have ended.
std::string RunMap::CellText(std::size_t cell) const {
  const std::vector<std::size_t> runs = RunsOf(cell);
  const auto ended = static_cast<std::int64_t>(
      std::count_if(runs.begin(), runs.end(), [this](std::size_t r) { return ended_[r]; }));
  const OutcomeCounts c = Counts(cell);
  std::string text = "✓ " + std::to_string(c.Settled) + "  ✗ " + std::to_string(c.Unsettled) +
                     "  ↯ " + std::to_string(c.Diverged);
  text += "\n";
  text += TrArgs("medián %1", {c.MedianSettledAt ? ShownCount(*c.MedianSettledAt) : "–"});
  const auto total = static_cast<std::int64_t>(runs.size());
  if (ended < total) text += "\n" + TrArgs("zbývá %1", {std::to_string(total - ended)});
  return text;
}

std::string RunMap::CellColour(std::size_t cell) const {
  const OutcomeCounts c = Counts(cell);
  const int all = c.Settled + c.Unsettled + c.Diverged;
  // Also keeps the averages below from dividing by zero.
  if (all == 0) return "";
  // Light enough for black text on each: green, red and grey.
  constexpr int kSettled[3] = {0x7c, 0xd0, 0x7c};
  constexpr int kDiverged[3] = {0xf0, 0x8c, 0x88};
  constexpr int kUnsettled[3] = {0xd8, 0xd8, 0xd8};
  char text[8];
  int rgb[3];
  for (int i = 0; i < 3; ++i) {
    // Weighted mean of each channel, with all / 2 added to round to the nearest. One settled and
    // one diverged run give red (124 + 240 + 1) / 2 = 182, and "#b6ae82" overall.
    rgb[i] = (kSettled[i] * c.Settled + kDiverged[i] * c.Diverged + kUnsettled[i] * c.Unsettled +
              all / 2) /
             all;
  }
  // A mean never exceeds the largest input, so each channel takes two digits and the text with its
  // terminator fills the 8 bytes exactly.
  std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
  return text;
}

std::string MapRateHeading(double rate) { return TrArgs("rychlost %1", {ShownReal(rate)}); }
std::string MapMomentumHeading(double momentum) {
  return TrArgs("setrvačnost %1", {ShownReal(momentum)});
}

std::string RunMap::CellHint(std::size_t cell) const {
  // Used as a divisor below, so the setup must have at least one momentum; ReadRunMapSetup refuses
  // an empty list.
  const std::size_t momenta = setup_.Momenta.size();
  const OutcomeCounts c = Counts(cell);
  const std::vector<std::size_t> runs = RunsOf(cell);
  const auto ended = static_cast<std::int64_t>(
      std::count_if(runs.begin(), runs.end(), [this](std::size_t r) { return ended_[r]; }));
  std::string hint =
      TrArgs("Rychlost %1, setrvačnost %2: ustálilo se %3, neustálilo %4, rozkmitalo %5 z %6",
             {ShownReal(setup_.Rates[cell / momenta]), ShownReal(setup_.Momenta[cell % momenta]),
              std::to_string(c.Settled), std::to_string(c.Unsettled), std::to_string(c.Diverged),
              std::to_string(runs.size())});
  if (c.MedianSettledAt) {
    hint += TrArgs(", medián ustálení %1 vzorů", {ShownCount(*c.MedianSettledAt)});
  }
  hint += TrArgs(". Hotovo %1 z %2. Kliknutím se ukážou jeho běhy.",
                 {std::to_string(ended), std::to_string(runs.size())});
  return hint;
}

std::string RunMap::RunText(std::size_t run) const {
  std::string text = TrArgs("Semínko %1: ", {std::to_string(runs_[run].Seed)});
  if (!ended_[run]) return text + std::string(Tr("čeká"));
  const std::vector<CurvePoint>& curve = curves_[run];
  // Tested before the outcome, since a curve cut short is not judged as settled or not.
  if (stopped_[run]) {
    text += Tr("zastaven");
  } else {
    switch (OutcomeOf(curve)) {
      case RunOutcome::Settled:
        // The dereference relies on SettledAt having a value whenever OutcomeOf reports Settled.
        text += TrArgs("ustálil se od %1 vzorů", {ShownCount(*SettledAt(curve))});
        break;
      case RunOutcome::Unsettled:
        text += Tr("neustálil se");
        break;
      case RunOutcome::Diverged:
        text += Tr("rozkmital se");
        break;
    }
  }
  if (!curve.empty()) text += "  ·  " + ScoreLine(curve.back());
  return text;
}

// The noun follows the number of ended runs, not the total: "Hotovo 3 běhy z 150."
std::string RunMap::ProgressText() const {
  return TrArgs("Hotovo %1 z %2.", {Runs(static_cast<std::int64_t>(EndedCount())),
                                    ShownGrouped(static_cast<std::int64_t>(runs_.size()))});
}

// Collects the scored points of one job. The session is given a plain pointer to it, so the job
// owns both.
class MapRunJob::Points : public SessionListener {
 public:
  void PointScored(const CurvePoint& point) override { Curve.push_back(point); }
  void BatchStep(std::int64_t done, std::int64_t) override { Done = done; }
  std::vector<CurvePoint> Curve;
  std::int64_t Done = 0;
};

MapRunJob::MapRunJob(const RunMapSetup& setup, const MapRun& run)
    : session_(std::make_unique<RunSession>()), points_(std::make_unique<Points>()) {
  BuildCommandRun(*session_, setup.Topology, run.Seed, kEvaluationSeed, {run.Rate, run.Momentum});
  // Attached before scoring is set up, so that points scored from then on reach the curve.
  session_->SetListener(points_.get());
  ScoreAsCommand(*session_, ScoreOptions{}, setup.ScoreEvery, 0, nullptr);
  batch_ = std::make_unique<SessionBatch>(*session_, setup.Examples, start_);
}

// Defined here because the unique_ptr members need the complete Points and SessionBatch types,
// which the header only declares.
MapRunJob::~MapRunJob() = default;

// Once a call has returned false, later calls do nothing, so the batch is finished only once.
// After Stop, the batch is not advanced again but goes straight to Finish.
bool MapRunJob::Advance(const std::function<bool()>& pause) {
  if (finished_) return false;
  const bool more =
      !stopped_ && batch_->Advance([this](std::int64_t, std::int64_t) { return !stopped_; }, pause);
  if (!more) {
    batch_->Finish();
    finished_ = true;
    // A batch that ended short of its count is marked stopped even when Stop was not called.
    stopped_ = stopped_ || batch_->Done() < batch_->Count();
  }
  return more;
}

// Only marks the end; the following Advance finishes the batch, so the caller must call it once
// more.
void MapRunJob::Stop() {
  stopped_ = true;
  batch_->Stop();
}

// The reference points into the job and lasts no longer than it does.
const std::vector<CurvePoint>& MapRunJob::Curve() const { return points_->Curve; }
bool MapRunJob::Stopped() const { return stopped_; }
std::int64_t MapRunJob::Learned() const { return batch_->Done(); }

void RunMapOnThreads(RunMap& map, int workers, const std::atomic<bool>& stop,
                     const std::function<void(std::size_t run)>& ended) {
  // Guards `next`, the map's records and the `ended` callback. The callback therefore runs for one
  // run at a time, on whichever thread made the run, and a slow one holds up the other workers.
  std::mutex lock;
  std::size_t next = 0;
  const auto work = [&] {
    for (;;) {
      std::size_t run = 0;
      {
        const std::lock_guard<std::mutex> hold(lock);
        while (next < map.RunCount() && map.Ended(next)) ++next;
        if (next >= map.RunCount() || stop.load()) return;
        // Claimed under the lock, so no two workers take the same run.
        run = next++;
      }
      MapRunJob job(map.Setup(), map.Run(run));
      // When `stop` is set, Advance pauses and returns true, Stop marks the job, and the next
      // Advance finishes it and returns false, so the partial curve is still recorded.
      while (job.Advance([&stop] { return stop.load(); })) {
        if (stop.load()) job.Stop();
      }
      const std::lock_guard<std::mutex> hold(lock);
      map.Record(run, job.Curve(), job.Stopped());
      if (ended) ended(run);
    }
  };
  std::vector<std::thread> threads;
  // Counts from 1 because the calling thread works too: 8 workers means 7 new threads, and zero or
  // fewer means the caller alone.
  for (int i = 1; i < std::max(workers, 1); ++i) threads.emplace_back(work);
  work();
  // The threads use this function's locals by reference, so they must end before it returns.
  for (std::thread& t : threads) t.join();
}

// Works in the caller's session and, unlike MapRunJob, sets neither a listener nor the map's
// scoring interval there.
std::int64_t OpenMapRun(RunSession& session, const RunMap& map, std::size_t run,
                        const SessionProgress& keepGoing) {
  const MapRun& r = map.Run(run);
  session.SetRule({r.Rate, r.Momentum});
  session.SetTopology(map.Setup().Topology);
  session.RepeatRun(r.Seed);
  bool start = true;
  return session.LearnBatch(map.Setup().Examples, start, keepGoing);
}

// The first entry is also what MapControlNamed returns for an unknown id, so moving it changes
// that fallback. The grid, the list and the status line have an empty second text.
const MapControl kMapControls[] = {
    {"ButtonMapa", N_("Mapa běhů…"), N_("Mapa běhů"),
     N_("Spustit mnoho běhů najednou, na všech jádrech: mřížka rychlostí učení × setrvačností, v "
        "každé buňce několik semínek, a ukázat, které se ustálily")},
    {"EditMapaTvar", N_("Tvar sítě"), N_("Tvar sítě"),
     N_("Vrstvy sítě všech běhů mapy, například 4-5-2")},
    {"EditMapaRychlosti", N_("Rychlosti učení"), N_("Rychlosti učení"),
     N_("Řádky mapy: rychlosti učení oddělené středníkem, například 0,05; 0,1; 0,3; 1; 3")},
    {"EditMapaSetrvacnosti", N_("Setrvačnosti"), N_("Setrvačnosti"),
     N_("Sloupce mapy: setrvačnosti oddělené středníkem, například 0; 0,5; 0,9")},
    {"EditMapaSeminka", N_("Semínka"), N_("Semínka"),
     N_("Semínka běhů každé buňky: čísla a rozsahy oddělené čárkou, například 1-10")},
    {"EditMapaVzory", N_("Vzorů na běh"), N_("Vzorů na běh"),
     N_("Kolik náhodných vzorů se naučí každý běh, například 2 000 000")},
    {"EditMapaHodnoceni", N_("Hodnotit po"), N_("Hodnotit po vzorech"),
     N_("Po kolika vzorech se běh hodnotí (jako tavomove-train --batch); z těchto bodů se pozná, "
        "odkdy se ustálil")},
    {"ButtonMapaSpustit", N_("Spustit"), N_("Spustit mapu"),
     N_("Spustit všechny běhy mapy; buňky se plní, jak běhy končí")},
    {"ButtonMapaZastavit", N_("Zastavit"), N_("Zastavit mapu"),
     N_("Zastavit mapu: rozběhnuté běhy skončí jako zastavené, další nezačnou")},
    {"ButtonMapaData", N_("Uložit data…"), N_("Uložit souhrn mapy"),
     N_("Uložit souhrn skončených běhů jako tabulku CSV, stejnou, jakou zapíše tavomove-train "
        "--summary pro tytéž běhy")},
    {"TableMapa", "", N_("Mapa běhů"),
     N_("Řádky jsou rychlosti učení, sloupce setrvačnosti; v buňce kolik běhů se ustálilo (✓), "
        "neustálilo (✗) a rozkmitalo (↯) a medián počtu vzorů do ustálení. Kliknutím se ukážou "
        "běhy buňky.")},
    {"ListMapaBehy", "", N_("Běhy buňky"),
     N_("Běhy vybrané buňky; kliknutím (nebo Enterem) se běh otevře jako současný běh se svým "
        "průběhem učení")},
    {"LabelMapaStav", "", N_("Stav mapy"), N_("Kolik běhů mapy skončilo")},
    {"ButtonMapaZavrit", N_("Zavřít"), N_("Zavřít mapu"),
     N_("Zavřít mapu; rozběhnuté běhy pokračují a mapa je tu po otevření znovu")},
};
// Must be computed here, where the array's size is known; the header declares it without one.
const std::size_t kMapControlCount = sizeof kMapControls / sizeof kMapControls[0];

const MapControl& MapControlNamed(std::string_view id) {
  for (const MapControl& c : kMapControls) {
    if (id == c.Id) return c;
  }
  return kMapControls[0];
}

// Undoes the numbering of the RunMap constructor: with 3 momenta, cell 7 is rate index 2 and
// momentum index 1.
std::string MapCellHeading(const RunMapSetup& setup, std::size_t cell) {
  const std::size_t momenta = setup.Momenta.size();
  return TrArgs("Rychlost %1 · setrvačnost %2",
                {ShownReal(setup.Rates[cell / momenta]), ShownReal(setup.Momenta[cell % momenta])});
}

// Czech needs just two forms after this preposition, one for 1 and one for other counts, unlike
// the three in Runs.
std::string MapWorkersText(int workers) {
  return TrArgs(workers == 1 ? N_("Běží na %1 vlákně.") : N_("Běží na %1 vláknech."),
                {std::to_string(workers)});
}
