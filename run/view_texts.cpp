/*
 * Puts scores, run history and network values into the sentences and labels of the view. Numbers
 * are formatted first, with grouping and the decimal mark of the shown language, and a figure that
 * is NaN usually becomes a dash; Tr and TrArgs then supply the sentence and fill in %1, %2 and so
 * on. Literals marked with N_ are chosen first and translated by the Tr or TrArgs that receives
 * them. Sessions, histories and networks are read through const references, and nothing is stored
 * between calls.
 */
#include "run/view_texts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "fields/field_codec.h"
#include "run/catalogue.h"
#include "run/view_model.h"

namespace {

// `text` with its decimal point as the shown language writes it (a comma in Czech); snprintf
// follows the C locale, which a program may have changed, so either may come.
std::string WithComma(std::string text) { return ShownDecimal(std::move(text)); }

// "%.<decimals>f" of `value` with a decimal comma.
std::string Fixed(double value, int decimals) {
  // snprintf writes at most 63 characters and the terminator, so a value with more digits comes
  // out cut short.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return WithComma(buffer);
}

// "%g" of `value` with a decimal comma: a median of ticks, a whole number or a half.
std::string Short(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return WithComma(buffer);
}

constexpr const char* kNone = "–";

// The Czech form of a word after the count `n`: 1 bod, 2 až 4 body, 0 or 5 and more bodů.
const char* CzechForm(std::int64_t n, const char* one, const char* few, const char* many) {
  // The whole number decides, not its last digit: 22 takes the same form as 5.
  if (n == 1) return one;
  return n >= 2 && n <= 4 ? few : many;
}

// Examples after which the last of a hundred seeds measured of these shapes hit in every later
// scored batch (docs/LEARNING.md's last seed to settle, rounded up to whole millions); a seed not
// among them takes longer with a chance of about one in a hundred, which the line says.
struct SteadyAfter {
  const char* Topology;
  std::int64_t Examples;
};
// StallLine compares the whole topology text, so a shape that is not listed here gets the general
// advice instead.
constexpr SteadyAfter kSteadyAfter[] = {
    {"4-5-2", 6000000}, {"2-5-2", 3000000}, {"2-8-2", 4000000}, {"4-16-16-2", 15000000}};

// Within this many pixels a stalled agent is short of the target only by its last aim.
constexpr long kNearStall = 30;

}  // namespace

std::string ShownCount(double value) {
  // Below 9e15 a double holds each whole number exactly and the cast to 64 bits cannot overflow.
  // Fractions, NaN, infinities and larger counts go to FormatGeneral.
  if (std::isfinite(value) && std::abs(value) < 9e15 && value == std::round(value)) {
    return ShownGrouped(static_cast<std::int64_t>(value));
  }
  return FormatGeneral(value);
}

std::string ShownPercent(double share) {
  if (std::isnan(share)) return kNone;
  return Fixed(share * 100.0, 1) + " %";
}

std::string ShownReal(double value) { return WithComma(FormatReal(value)); }

std::string ShownFixed(double value, int decimals) { return Fixed(value, decimals); }

std::string ScoreLine(const CurvePoint& point) {
  const SteeringScore& s = point.Score;
  std::string line =
      TrArgs("Naučené vzory: %1  ·  zásah %2  ·  směr %3  ·  chyba %4",
             {ShownCount(point.Examples), ShownPercent(s.HitRate),
              ShownPercent(s.DirectionAccuracy), std::isnan(s.Mse) ? kNone : Fixed(s.Mse, 4)});
  // A missing median drops the whole phrase here, whereas PointCard keeps its line and shows a
  // dash.
  if (!std::isnan(s.MedianTicks))
    line += TrArgs("  ·  medián tahů k cíli %1", {Short(s.MedianTicks)});
  return line;
}

std::string ShownScoreLine(const RunSession& session) {
  const std::optional<CurvePoint> point = session.ShownPoint();
  return point ? ScoreLine(*point) : std::string(Tr("Zatím bez hodnocení"));
}

std::string PointCard(const CurvePoint& point) {
  const SteeringScore& s = point.Score;
  // The number of right directions is recovered from the share: 0.925 of 2000 examples is 1850.
  // Rounding removes the small error of the product, and a NaN share gives 0 beside the dash
  // printed for the percentage.
  const double right =
      std::isnan(s.DirectionAccuracy) ? 0.0 : std::round(s.DirectionAccuracy * s.Examples);
  // The first text uses up %1 to %9; the error line is a second call, where the numbering starts
  // again at %1.
  return TrArgs(
             "Naučené vzory: %1\nZásah: %2 (%3 z %4 her)\nMedián tahů k cíli: %5\n"
             "Průměrná vzdálenost při minutí: %6 px\nSměr: %7 (%8 z %9 vzorů)\n",
             {ShownCount(point.Examples), ShownPercent(s.HitRate), ShownGrouped(s.Hits),
              ShownGrouped(s.Episodes), std::isnan(s.MedianTicks) ? kNone : Short(s.MedianTicks),
              std::isnan(s.MeanMissDistance) ? kNone : ShownReal(s.MeanMissDistance),
              ShownPercent(s.DirectionAccuracy), ShownCount(right), ShownGrouped(s.Examples)}) +
         TrArgs("Chyba (střední kvadratická): %1", {std::isnan(s.Mse) ? kNone : ShownReal(s.Mse)});
}

std::string ShownStateLine(const RunSession& session) {
  const Snapshot* entry = session.ShownEntry();
  // No entry means that the live network is on show, so its own learned count is used and nothing
  // is said about history.
  if (entry == nullptr) {
    return TrArgs("Ukazuje se síť, jak se právě učí: %1 naučených vzorů.",
                  {ShownCount(session.Trainer().MainNetwork.LearnedCount)});
  }
  const char* what = "";
  switch (entry->Kind) {
    case SnapshotKind::Start:
      what = N_("na začátku běhu");
      break;
    case SnapshotKind::Batch:
      what = N_("po dávce učení");
      break;
    case SnapshotKind::Step:
      what = N_("uprostřed dlouhého učení");
      break;
    case SnapshotKind::Edit:
      what = N_("po ruční úpravě váhy");
      break;
  }
  std::string text = TrArgs("Ukazuje se síť, jaká byla po %1 naučených vzorech (%2)",
                            {ShownCount(entry->Examples), Tr(what)});
  // Relies on ShownHistory and Shown being set whenever ShownEntry gives an entry.
  const RunHistory& history = *session.ShownHistory();
  // A Run above 0 marks an earlier run, described by its number if it has one, its topology and
  // its seed. An abandoned branch is mentioned just for the current run.
  if (session.Shown()->Run > 0) {
    text += TrArgs(", v dřívějším běhu %1(%2, semínko %3)",
                   {history.Number() > 0 ? std::to_string(history.Number()) + " " : std::string(),
                    history.Topology(), std::to_string(history.Seed())});
  } else if (entry->Abandoned) {
    text += Tr(", v opuštěné větvi");
  }
  if (entry->Score && !std::isnan(entry->Score->HitRate)) {
    text += TrArgs("; zásah %1", {ShownPercent(entry->Score->HitRate)});
  }
  return text + std::string(Tr(". Agent hraje s ní; „Pokračovat odsud“ s ní bude učit dál, End se "
                               "vrátí."));
}

std::string ScoringNote(const RunSession& session) {
  const std::int64_t stepsSeen = session.LastBatch().Steps;
  const std::int64_t pointsAdded = session.LastBatch().Points;
  const std::optional<ScoreOptions> options = session.CurrentScoreOptions();
  if (!options)
    return std::string(Tr("Síť je na hodnocení příliš velká: průběh učení se nekreslí."));
  std::string note = TrArgs("Hodnoceno na %1 hrách po nejvýše %2 tazích a %3 vzorech",
                            {ShownGrouped(options->Episodes), ShownGrouped(options->Ticks),
                             ShownGrouped(options->Examples)});
  // The cut is recognised by the episodes alone, which is enough for options from
  // PreviewScoreOptions, since it shrinks episodes and examples by one share.
  if (options->Episodes < ScoreOptions{}.Episodes) note += Tr(" (velká síť)");
  note += TrArgs(
      ". Dlouhé učení se hodnotí průběžně po každých %1 naučených vzorech, aby "
      "hodnocení nezabralo víc než pětinu času",
      {ShownGrouped(session.StepInterval())});
  // A batch of one step gets no such remark. The verb and its noun both follow the number of
  // points: 3 gives "přibyly 3 body" and 5 gives "přibylo 5 bodů". The steps take their own form.
  if (stepsSeen > 1) {
    note += TrArgs(
        ": při posledním učení %1 %2 %3 za %4 %5 učení",
        {Tr(CzechForm(pointsAdded, N_("přibyl"), N_("přibyly"), N_("přibylo"))),
         ShownGrouped(pointsAdded), Tr(CzechForm(pointsAdded, N_("bod"), N_("body"), N_("bodů"))),
         ShownGrouped(stepsSeen), Tr(CzechForm(stepsSeen, N_("úsek"), N_("úseky"), N_("úseků")))});
  }
  return note + ".";
}

// An empty text means that the field is affordable. The test is made on the trainer's main
// network.
std::string FieldNote(const RunSession& session) {
  return FieldAffordable(session.Trainer().MainNetwork)
             ? ""
             : std::string(Tr("Síť je na pole kroků příliš velká."));
}

// The distance is rounded before it is compared, so the advice agrees with the number printed:
// 30.4 counts as 30 and near, 30.6 as 31 and far. The opening text has no full stop at its end;
// both outcomes of the topology lookup continue that sentence and close it, so neither can be left
// out.
std::string StallLine(const Stall& stall, const std::string& topology, bool fieldShown) {
  // Close to the target the network has learned the way but not the last aim; far from it,
  // typically pressed against an edge, it has not learned the way.
  const long distance = std::lround(stall.Distance);
  std::string text =
      TrArgs(distance <= kNearStall
                 ? N_("Agent stojí %1 px od cíle a dál se nehýbe: síť ještě neumí zamířit na "
                      "posledních pixelech. Obvykle pomůže učit se déle")
                 : N_("Agent stojí %1 px od cíle a dál se nehýbe: síť ho k cíli ještě nedovede. "
                      "Obvykle pomůže učit se déle"),
             {std::to_string(distance)});
  const auto steady = std::find_if(std::begin(kSteadyAfter), std::end(kSteadyAfter),
                                   [&](const SteadyAfter& s) { return topology == s.Topology; });
  if (steady != std::end(kSteadyAfter)) {
    text += TrArgs(
        ": u 100 vyzkoušených semínek zasahovala síť %1 spolehlivě nejpozději po %2 "
        "naučených vzorech, s jiným semínkem to může trvat i déle (asi u jednoho "
        "semínka ze sta).",
        {steady->Topology, ShownGrouped(steady->Examples)});
  } else {
    text += Tr(", i miliony vzorů.");
  }
  if (fieldShown) text += Tr(" Pole kroků ukazuje místo kroužkem.");
  return text;
}

// Gives a text such as "běh 3 · 4-5-2", with the demonstration mark after the topology. A history
// numbered 0 gets the topology part alone.
std::string EarlierRunLabel(const RunHistory& history) {
  std::string topology =
      history.Topology().empty() ? std::string(Tr("bez sítě")) : history.Topology();
  if (history.Demonstrated()) topology += Tr(kDemonstratedRun);
  if (history.Number() == 0) return topology;
  return TrArgs("běh %1 · %2", {std::to_string(history.Number()), topology});
}

std::string EarlierRunName(const RunHistory& history) {
  return TrArgs("%1, semínko %2", {EarlierRunLabel(history), std::to_string(history.Seed())});
}

// Number 0 leaves out the run part but keeps the demonstration mark, which is put last in both
// cases.
std::string CurrentRunLabel(const RunHistory& history) {
  const std::string hits(Tr("Zásah (%)"));
  const std::string taught = history.Demonstrated() ? std::string(Tr(kDemonstratedRun)) : "";
  if (history.Number() == 0) return hits + taught;
  return hits + TrArgs(" · běh %1", {std::to_string(history.Number())}) + taught;
}

std::string HistoryPlaceText(const RunSession& session) {
  const HistorySpan span = session.Span();
  const std::optional<double> count = session.ShownCount();
  // The span counts places from 0 and the text from 1, so the first of five reads "1 z 5" and an
  // empty history "0 z 0".
  return TrArgs("stav %1 z %2, naučených vzorů: %3",
                {std::to_string(span.Count > 0 ? span.At + 1 : 0), std::to_string(span.Count),
                 count ? ShownCount(*count) : "?"});
}

std::string LearnedCountText(const RunSession& session) {
  const std::optional<double> count = session.ShownCount();
  return count ? FormatGeneral(*count) : "?";
}

std::string NetworkFileName(const std::string& topology) {
  constexpr std::size_t kMostTopology = 40;
  std::string name;
  for (const char c : topology) {
    const bool kept =
        (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    if (kept) {
      name += c;
    } else if (name.empty() || name.back() != '_') {
      // A run of other characters becomes a single underscore: "4 / 5" gives "4_5".
      name += '_';
    }
  }
  if (name.empty()) name = "sit";
  if (name.size() > kMostTopology) {
    // Counted before the cut, so that a shortened name still tells how many layers there are.
    const std::size_t layers =
        static_cast<std::size_t>(std::count(name.begin(), name.end(), '-')) + 1;
    // Looks for the last dash within the first 40 characters, so that no layer's size is split:
    // twenty layers of 10 keep thirteen and end in "-atd-20-vrstev". Without a dash, or with one
    // just at the start, the cut falls at 40 characters.
    std::size_t cut = name.rfind('-', kMostTopology - 1);
    if (cut == std::string::npos || cut == 0) cut = kMostTopology;
    name = name.substr(0, cut) + "-atd-" + std::to_string(layers) + "-vrstev";
  }
  return "tavomove-" + name + ".ini";
}

// A name's position in the list is the neuron's index in its layer, because DiagramCard looks
// names up that way; reordering the list would relabel the neurons. The same holds for
// OutputNames.
std::vector<std::string> InputNames(bool fourInputs) {
  if (fourInputs) return {"X", "Y", "Xp", "Yp"};
  return {"X-Xp", "Y-Yp"};
}

std::vector<std::string> OutputNames() { return {"dX", "dY"}; }

// An item the network lacks gives an empty card. The checks go from layer to neuron to input,
// since each one indexes what the one before has shown to exist.
std::vector<std::string> DiagramCard(const TAVO_NETWORK& network, const DiagramPlace& place,
                                     const std::vector<std::string>& inputNames,
                                     const std::vector<std::string>& outputNames) {
  std::vector<std::string> lines;
  if (place.Layer < 0 || place.Layer >= network.LayerCount) return lines;
  const TAVO_LAYER& layer = network.Layers[place.Layer];
  if (place.Neuron < 0 || place.Neuron >= layer.NeuronCount) return lines;
  const TAVO_NEURON& neuron = layer.Neurons[place.Neuron];
  const bool connection = place.Input >= 0;
  // Input has to pass both counts: it indexes this neuron's weights and also names a neuron of the
  // layer before.
  if (connection && (place.Layer < 1 || place.Input >= neuron.InputCount ||
                     place.Input >= network.Layers[place.Layer - 1].NeuronCount)) {
    return lines;
  }
  const auto short_name = [](std::int32_t l, std::int32_t n) {
    return std::to_string(l) + "-" + std::to_string(n);
  };
  const auto named = [&](std::int32_t l, std::int32_t n) {
    std::string name = TrArgs("neuron %1", {short_name(l, n)});
    // Layer 0 is tested first, so in a network of one layer the input names win. Hidden neurons,
    // and neurons past the end of a list, stay bare numbers.
    const std::vector<std::string>* names = l == 0                        ? &inputNames
                                            : l == network.LayerCount - 1 ? &outputNames
                                                                          : nullptr;
    if (names != nullptr && n < static_cast<std::int32_t>(names->size())) {
      name += " (" + (*names)[static_cast<std::size_t>(n)] + ")";
    }
    return name;
  };
  if (connection) {
    lines.push_back(TrArgs("Spojení: %1 → %2", {named(place.Layer - 1, place.Input),
                                                named(place.Layer, place.Neuron)}));
    lines.push_back(TrArgs("Váha: %1", {ShownReal(neuron.Weights[place.Input])}));
    lines.push_back(TrArgs("Momentový člen: %1", {ShownReal(neuron.DeltaWeights[place.Input])}));
    return lines;
  }
  std::string title = named(place.Layer, place.Neuron);
  // `named` starts in lower case because it is also used inside the connection's sentence. Just an
  // initial n is raised, so a translation that begins with another letter is left as it is.
  title[0] = static_cast<char>(title[0] == 'n' ? 'N' : title[0]);
  lines.push_back(title);
  // Has to return before the lines below, which index the layer before and would reach -1 here.
  if (place.Layer == 0) {
    lines.push_back(TrArgs("Vstupní hodnota: %1", {ShownReal(neuron.Output)}));
    return lines;
  }
  lines.push_back(TrArgs("Práh (bias): %1", {ShownReal(neuron.BiasWeight)}));
  lines.push_back(TrArgs("Net: %1", {ShownReal(neuron.Net)}));
  lines.push_back(TrArgs("Výstup: %1", {ShownReal(neuron.Output)}));
  lines.push_back(TrArgs("Delta: %1", {ShownReal(neuron.Delta)}));
  // The smaller count bounds the loop, so neither the neuron's weights nor the neurons of the
  // layer before are overrun.
  const std::int32_t inputs =
      std::min(neuron.InputCount, network.Layers[place.Layer - 1].NeuronCount);
  lines.push_back(TrArgs("Vstupní váhy (%1):", {ShownGrouped(inputs)}));
  for (std::int32_t k = 0; k < inputs && k < kCardWeights; ++k) {
    lines.push_back(
        TrArgs("   z %1: %2", {short_name(place.Layer - 1, k), ShownReal(neuron.Weights[k])}));
  }
  // With three inputs more than kCardWeights, the loop lists kCardWeights of them and this line
  // reports the other 3.
  if (inputs > kCardWeights)
    lines.push_back(TrArgs("   … a dalších %1", {ShownGrouped(inputs - kCardWeights)}));
  return lines;
}

// The cases are tested in order: no connections, all shown, a limit on the number alone, then
// hidden neurons. With 200 of 1000 shown and no neuron hidden, the 200 are called the strongest.
// With neurons hidden, `capped` decides whether the text speaks of the strongest or of all the
// connections between the visible neurons.
std::string ConnectionsCaption(std::int64_t shown, std::int64_t total, bool neuronsHidden,
                               bool capped) {
  if (total == 0) return std::string(Tr("Spojení: žádná"));
  if (shown >= total) return TrArgs("Spojení: všech %1", {ShownGrouped(total)});
  if (!neuronsHidden) {
    return TrArgs("Spojení: %1 nejsilnějších z %2", {ShownGrouped(shown), ShownGrouped(total)});
  }
  return TrArgs(capped ? N_("Spojení: %1 z %2, nejsilnější mezi zobrazenými neurony")
                       : N_("Spojení: %1 z %2, všechna mezi zobrazenými neurony"),
                {ShownGrouped(shown), ShownGrouped(total)});
}

std::string HiddenLayersText(std::int32_t hidden) {
  return TrArgs("+%1 vrstev", {ShownGrouped(hidden)});
}

// Layer 0 is tested before the last one, so a single layer is headed as inputs. Layer 1 of 3 with
// 5 neurons gives "Vrstva 1 (5)".
std::string ColumnHeading(std::int32_t layer, std::int32_t layers, std::int32_t neurons) {
  const std::string name = layer == 0            ? std::string(Tr("Vstupy"))
                           : layer == layers - 1 ? std::string(Tr("Výstupy"))
                                                 : TrArgs("Vrstva %1", {std::to_string(layer)});
  return name + " (" + ShownGrouped(neurons) + ")";
}

// Indices are printed from 0, as in DiagramCard, so that a box and a card name the same neuron
// alike; WeightBoxLabel does the same.
std::string BiasBoxLabel(std::int32_t layer, std::int32_t neuron) {
  return TrArgs("Práh (bias) %1-%2:", {std::to_string(layer), std::to_string(neuron)});
}

std::string WeightBoxLabel(std::int32_t fromLayer, std::int32_t input, std::int32_t layer,
                           std::int32_t neuron) {
  return TrArgs("Váha %1-%2 → %3-%4:", {std::to_string(fromLayer), std::to_string(input),
                                        std::to_string(layer), std::to_string(neuron)});
}

std::string SavedToFileNote(const std::string& name) {
  return TrArgs("Síť se uložila do souboru %1.", {name});
}

std::string LinkCutShortMessage(const std::string& refusal) {
  return TrArgs("Odkaz nelze přehrát celý: %1", {refusal});
}

std::string CurvePointCard(const std::string& card, const std::string& earlier) {
  // The line about an earlier run appears just when a name is given. `card` is expected without a
  // newline at its end, as PointCard returns it, because one is added here.
  return (earlier.empty() ? "" : TrArgs("Dřívější běh: %1", {earlier}) + "\n") + card + "\n" +
         std::string(Tr("Kliknutím se ukáže síť tohoto bodu."));
}

std::string BatchProgressText(std::int64_t done, std::int64_t total) {
  return TrArgs("Naučeno %1 z %2 vzorů", {ShownGrouped(done), ShownGrouped(total)});
}
