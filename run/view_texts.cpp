#include "run/view_texts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "fields/field_codec.h"
#include "run/view_model.h"

namespace {

// `text` with its decimal point as Czech writes it, a comma; snprintf follows the C locale,
// which a program may have changed, so either may come.
std::string WithComma(std::string text) {
  std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

// "%.<decimals>f" of `value` with a decimal comma.
std::string Fixed(double value, int decimals) {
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
constexpr SteadyAfter kSteadyAfter[] = {
    {"4-5-2", 6000000}, {"2-5-2", 3000000}, {"2-8-2", 4000000}, {"4-16-16-2", 15000000}};

// Within this many pixels a stalled agent is short of the target only by its last aim.
constexpr long kNearStall = 30;

}  // namespace

std::string CzechGrouped(std::int64_t value) { return GroupThousands(value); }

std::string CzechCount(double value) {
  if (std::isfinite(value) && std::abs(value) < 9e15 && value == std::round(value)) {
    return CzechGrouped(static_cast<std::int64_t>(value));
  }
  return FormatGeneral(value);
}

std::string CzechPercent(double share) {
  if (std::isnan(share)) return kNone;
  return Fixed(share * 100.0, 1) + " %";
}

std::string CzechReal(double value) { return WithComma(FormatReal(value)); }

std::string CzechDecimal(double value, int decimals) { return Fixed(value, decimals); }

std::string ScoreLine(const CurvePoint& point) {
  const SteeringScore& s = point.Score;
  std::string line = "Naučené vzory: " + CzechCount(point.Examples) + "  ·  zásah " +
                     CzechPercent(s.HitRate) + "  ·  směr " + CzechPercent(s.DirectionAccuracy) +
                     "  ·  chyba " + (std::isnan(s.Mse) ? kNone : Fixed(s.Mse, 4));
  if (!std::isnan(s.MedianTicks)) line += "  ·  medián tahů k cíli " + Short(s.MedianTicks);
  return line;
}

std::string ShownScoreLine(const RunSession& session) {
  const std::optional<CurvePoint> point = session.ShownPoint();
  return point ? ScoreLine(*point) : "Zatím bez hodnocení";
}

std::string PointCard(const CurvePoint& point) {
  const SteeringScore& s = point.Score;
  const double right =
      std::isnan(s.DirectionAccuracy) ? 0.0 : std::round(s.DirectionAccuracy * s.Examples);
  return "Naučené vzory: " + CzechCount(point.Examples) + "\nZásah: " + CzechPercent(s.HitRate) +
         " (" + CzechGrouped(s.Hits) + " z " + CzechGrouped(s.Episodes) + " her)" +
         "\nMedián tahů k cíli: " + (std::isnan(s.MedianTicks) ? kNone : Short(s.MedianTicks)) +
         "\nPrůměrná vzdálenost při minutí: " +
         (std::isnan(s.MeanMissDistance) ? kNone : CzechReal(s.MeanMissDistance)) + " px" +
         "\nSměr: " + CzechPercent(s.DirectionAccuracy) + " (" + CzechCount(right) + " z " +
         CzechGrouped(s.Examples) + " vzorů)" +
         "\nChyba (střední kvadratická): " + (std::isnan(s.Mse) ? kNone : CzechReal(s.Mse));
}

std::string ShownStateLine(const RunSession& session) {
  const Snapshot* entry = session.ShownEntry();
  if (entry == nullptr) {
    return "Ukazuje se síť, jak se právě učí: " +
           CzechCount(session.Trainer().MainNetwork.LearnedCount) + " naučených vzorů.";
  }
  const char* what = "";
  switch (entry->Kind) {
    case SnapshotKind::Start:
      what = "na začátku běhu";
      break;
    case SnapshotKind::Batch:
      what = "po dávce učení";
      break;
    case SnapshotKind::Step:
      what = "uprostřed dlouhého učení";
      break;
    case SnapshotKind::Edit:
      what = "po ruční úpravě váhy";
      break;
  }
  std::string text = "Ukazuje se síť, jaká byla po " + CzechCount(entry->Examples) +
                     " naučených vzorech (" + what + ")";
  const RunHistory& history = *session.ShownHistory();
  if (session.Shown()->Run > 0) {
    text += ", v dřívějším běhu " +
            (history.Number() > 0 ? std::to_string(history.Number()) + " " : std::string()) + "(" +
            history.Topology() + ", semínko " + std::to_string(history.Seed()) + ")";
  } else if (entry->Abandoned) {
    text += ", v opuštěné větvi";
  }
  if (entry->Score && !std::isnan(entry->Score->HitRate)) {
    text += "; zásah " + CzechPercent(entry->Score->HitRate);
  }
  return text + ". Agent hraje s ní; „Pokračovat odsud“ s ní bude učit dál, End se vrátí.";
}

std::string ScoringNote(const RunSession& session) {
  const std::int64_t stepsSeen = session.LastBatch().Steps;
  const std::int64_t pointsAdded = session.LastBatch().Points;
  const std::optional<ScoreOptions> options = session.CurrentScoreOptions();
  if (!options) return "Síť je na hodnocení příliš velká: průběh učení se nekreslí.";
  std::string note = "Hodnoceno na " + CzechGrouped(options->Episodes) + " hrách po nejvýše " +
                     CzechGrouped(options->Ticks) + " tazích a " + CzechGrouped(options->Examples) +
                     " vzorech";
  if (options->Episodes < ScoreOptions{}.Episodes) note += " (velká síť)";
  note += ". Dlouhé učení se hodnotí průběžně po každých " + CzechGrouped(session.StepInterval()) +
          " naučených vzorech, aby hodnocení nezabralo víc než pětinu času";
  if (stepsSeen > 1) {
    note += std::string(": při posledním učení ") +
            CzechForm(pointsAdded, "přibyl", "přibyly", "přibylo") + " " +
            CzechGrouped(pointsAdded) + " " + CzechForm(pointsAdded, "bod", "body", "bodů") +
            " za " + CzechGrouped(stepsSeen) + " " +
            CzechForm(stepsSeen, "úsek", "úseky", "úseků") + " učení";
  }
  return note + ".";
}

std::string FieldNote(const RunSession& session) {
  return FieldAffordable(session.Trainer().MainNetwork) ? "" : "Síť je na pole kroků příliš velká.";
}

std::string StallLine(const Stall& stall, const std::string& topology, bool fieldShown) {
  // Close to the target the network has learned the way but not the last aim; far from it,
  // typically pressed against an edge, it has not learned the way.
  const long distance = std::lround(stall.Distance);
  std::string text = "Agent stojí " + std::to_string(distance) + " px od cíle a dál se nehýbe: " +
                     (distance <= kNearStall ? "síť ještě neumí zamířit na posledních pixelech"
                                             : "síť ho k cíli ještě nedovede") +
                     ". Obvykle pomůže učit se déle";
  const auto steady = std::find_if(std::begin(kSteadyAfter), std::end(kSteadyAfter),
                                   [&](const SteadyAfter& s) { return topology == s.Topology; });
  if (steady != std::end(kSteadyAfter)) {
    text += ": u 100 vyzkoušených semínek zasahovala síť " + std::string(steady->Topology) +
            " spolehlivě nejpozději po " + CzechGrouped(steady->Examples) +
            " naučených vzorech, s jiným semínkem to může trvat i déle (asi u jednoho semínka ze "
            "sta).";
  } else {
    text += ", i miliony vzorů.";
  }
  if (fieldShown) text += " Pole kroků ukazuje místo kroužkem.";
  return text;
}

std::string EarlierRunLabel(const RunHistory& history) {
  std::string topology = history.Topology().empty() ? "bez sítě" : history.Topology();
  if (history.Demonstrated()) topology += kDemonstratedRun;
  if (history.Number() == 0) return topology;
  return "běh " + std::to_string(history.Number()) + " · " + topology;
}

std::string EarlierRunName(const RunHistory& history) {
  return EarlierRunLabel(history) + ", semínko " + std::to_string(history.Seed());
}

std::string CurrentRunLabel(const RunHistory& history) {
  const std::string hits = "Zásah (%)";
  const std::string taught = history.Demonstrated() ? kDemonstratedRun : "";
  if (history.Number() == 0) return hits + taught;
  return hits + " · běh " + std::to_string(history.Number()) + taught;
}

std::string HistoryPlaceText(const RunSession& session) {
  const HistorySpan span = session.Span();
  const std::optional<double> count = session.ShownCount();
  return "stav " + std::to_string(span.Count > 0 ? span.At + 1 : 0) + " z " +
         std::to_string(span.Count) + ", naučených vzorů: " + (count ? CzechCount(*count) : "?");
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
      name += '_';
    }
  }
  if (name.empty()) name = "sit";
  if (name.size() > kMostTopology) {
    const std::size_t layers =
        static_cast<std::size_t>(std::count(name.begin(), name.end(), '-')) + 1;
    std::size_t cut = name.rfind('-', kMostTopology - 1);
    if (cut == std::string::npos || cut == 0) cut = kMostTopology;
    name = name.substr(0, cut) + "-atd-" + std::to_string(layers) + "-vrstev";
  }
  return "tavomove-" + name + ".ini";
}

std::vector<std::string> InputNames(bool fourInputs) {
  if (fourInputs) return {"X", "Y", "Xp", "Yp"};
  return {"X-Xp", "Y-Yp"};
}

std::vector<std::string> OutputNames() { return {"dX", "dY"}; }

std::vector<std::string> DiagramCard(const TAVO_NETWORK& network, const DiagramPlace& place,
                                     const std::vector<std::string>& inputNames,
                                     const std::vector<std::string>& outputNames) {
  std::vector<std::string> lines;
  if (place.Layer < 0 || place.Layer >= network.LayerCount) return lines;
  const TAVO_LAYER& layer = network.Layers[place.Layer];
  if (place.Neuron < 0 || place.Neuron >= layer.NeuronCount) return lines;
  const TAVO_NEURON& neuron = layer.Neurons[place.Neuron];
  const bool connection = place.Input >= 0;
  if (connection && (place.Layer < 1 || place.Input >= neuron.InputCount ||
                     place.Input >= network.Layers[place.Layer - 1].NeuronCount)) {
    return lines;
  }
  const auto short_name = [](std::int32_t l, std::int32_t n) {
    return std::to_string(l) + "-" + std::to_string(n);
  };
  const auto named = [&](std::int32_t l, std::int32_t n) {
    std::string name = "neuron " + short_name(l, n);
    const std::vector<std::string>* names = l == 0                        ? &inputNames
                                            : l == network.LayerCount - 1 ? &outputNames
                                                                          : nullptr;
    if (names != nullptr && n < static_cast<std::int32_t>(names->size())) {
      name += " (" + (*names)[static_cast<std::size_t>(n)] + ")";
    }
    return name;
  };
  if (connection) {
    lines.push_back("Spojení: " + named(place.Layer - 1, place.Input) + " → " +
                    named(place.Layer, place.Neuron));
    lines.push_back("Váha: " + CzechReal(neuron.Weights[place.Input]));
    lines.push_back("Momentový člen: " + CzechReal(neuron.DeltaWeights[place.Input]));
    return lines;
  }
  std::string title = named(place.Layer, place.Neuron);
  title[0] = 'N';
  lines.push_back(title);
  if (place.Layer == 0) {
    lines.push_back("Vstupní hodnota: " + CzechReal(neuron.Output));
    return lines;
  }
  lines.push_back("Práh (bias): " + CzechReal(neuron.BiasWeight));
  lines.push_back("Net: " + CzechReal(neuron.Net));
  lines.push_back("Výstup: " + CzechReal(neuron.Output));
  lines.push_back("Delta: " + CzechReal(neuron.Delta));
  const std::int32_t inputs =
      std::min(neuron.InputCount, network.Layers[place.Layer - 1].NeuronCount);
  lines.push_back("Vstupní váhy (" + CzechGrouped(inputs) + "):");
  for (std::int32_t k = 0; k < inputs && k < kCardWeights; ++k) {
    lines.push_back("   z " + short_name(place.Layer - 1, k) + ": " + CzechReal(neuron.Weights[k]));
  }
  if (inputs > kCardWeights)
    lines.push_back("   … a dalších " + CzechGrouped(inputs - kCardWeights));
  return lines;
}

std::string ConnectionsCaption(std::int64_t shown, std::int64_t total, bool neuronsHidden,
                               bool capped) {
  if (total == 0) return "Spojení: žádná";
  if (shown >= total) return "Spojení: všech " + CzechGrouped(total);
  if (!neuronsHidden) {
    return "Spojení: " + CzechGrouped(shown) + " nejsilnějších z " + CzechGrouped(total);
  }
  return "Spojení: " + CzechGrouped(shown) + " z " + CzechGrouped(total) + ", " +
         (capped ? "nejsilnější" : "všechna") + " mezi zobrazenými neurony";
}

std::string ColumnHeading(std::int32_t layer, std::int32_t layers, std::int32_t neurons) {
  const std::string name = layer == 0            ? "Vstupy"
                           : layer == layers - 1 ? "Výstupy"
                                                 : "Vrstva " + std::to_string(layer);
  return name + " (" + CzechGrouped(neurons) + ")";
}

std::string BiasBoxLabel(std::int32_t layer, std::int32_t neuron) {
  return "Práh (bias) " + std::to_string(layer) + "-" + std::to_string(neuron) + ":";
}

std::string CurvePointCard(const std::string& card, const std::string& earlier) {
  return (earlier.empty() ? "" : "Dřívější běh: " + earlier + "\n") + card +
         "\nKliknutím se ukáže síť tohoto bodu.";
}

std::string BatchProgressText(std::int64_t done, std::int64_t total) {
  return "Naučeno " + CzechGrouped(done) + " z " + CzechGrouped(total) + " vzorů";
}
