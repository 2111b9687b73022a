/*
 * Turns the text of a lesson's keys into checked values and back, judges a goal against the scored
 * points of a run, and builds the lines and labels that show a lesson. Control names and goals
 * arrive as comma-separated text, and one bad item refuses the whole list with a reason. Parsed
 * checks then go to GoalText for writing, to GoalReachedAt for judging and to GoalLine for
 * display. The example count from GoalReachedAt is what GoalStateLine words. The figure table and
 * the Percent and Counted groups are shared, so reading, writing and judging agree on units.
 */
#include "run/lesson.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "fields/field_codec.h"
#include "fields/strict_number.h"
#include "run/catalogue.h"
#include "run/messages.h"
#include "run/view_texts.h"

namespace {

struct FigureName {
  GoalCheck::Figure What;
  std::string_view Name;
};

// ReadGoal looks names up here and GoalText writes them from here, so a figure reads back under
// the name it was written with. A new figure needs a row here as well as a case in FigureOf and
// GoalLine; without the row GoalText would write a bound with no name.
constexpr FigureName kFigures[] = {
    {GoalCheck::Figure::Hits, "hits"},         {GoalCheck::Figure::Weights, "weights"},
    {GoalCheck::Figure::Examples, "examples"}, {GoalCheck::Figure::Direction, "direction"},
    {GoalCheck::Figure::Error, "error"},
};

// Past this a count is no count a run could reach; it also keeps the text exact.
constexpr double kMostCount = 1e15;

// These figures are bounded by 100 in ReadGoal, and FigureOf scales their shares to percent before
// comparing.
bool Percent(GoalCheck::Figure f) {
  return f == GoalCheck::Figure::Hits || f == GoalCheck::Figure::Direction;
}
// These figures are read as whole numbers and written back through an integer, so they never carry
// a decimal part in a goal's text.
bool Counted(GoalCheck::Figure f) {
  return f == GoalCheck::Figure::Weights || f == GoalCheck::Figure::Examples;
}

// A bound as the shown language writes it: grouped when whole, else with its decimal mark.
std::string ShownBound(double value) {
  // The size test also guards the cast below, since a double beyond the 64-bit range cannot be
  // converted to an integer. A larger whole value takes the decimal path instead.
  if (value == std::floor(value) && std::abs(value) <= kMostCount) {
    return ShownGrouped(static_cast<std::int64_t>(value));
  }
  return ShownDecimal(FormatShortest(value));
}

// The Czech noun after a count: 1 váha, 2 až 4 váhy, 5 vah.
std::string Counting(double value, const char* one, const char* few, const char* many) {
  // The choice goes by the whole value, not its last digit, so 0, 5 and 22 all take the third
  // form. The whole-number test keeps a value such as 2.5 out of the second.
  if (value == 1) return std::string(Tr(one));
  if (value >= 2 && value <= 4 && value == std::floor(value)) return std::string(Tr(few));
  return std::string(Tr(many));
}

// A share in percent as the view shows it: 57 hits of 200 are 28.5 %, not 28.499999999999996.
double InPercent(double share) { return std::round(share * 1e8) / 1e6; }

// Gives the figure in the unit of GoalCheck::Value, so that the two compare directly. The weight
// count comes from the caller because it belongs to the network; it is the same for each point of
// one call.
double FigureOf(GoalCheck::Figure f, const CurvePoint& point, std::int64_t weights) {
  switch (f) {
    case GoalCheck::Figure::Hits:
      return InPercent(point.Score.HitRate);
    case GoalCheck::Figure::Weights:
      return static_cast<double>(weights);
    case GoalCheck::Figure::Examples:
      return point.Examples;
    case GoalCheck::Figure::Direction:
      return InPercent(point.Score.DirectionAccuracy);
    case GoalCheck::Figure::Error:
      return point.Score.Mse;
  }
  // Reached just for a value outside the enum. NaN fails both comparisons in GoalReachedAt, so
  // such a check can never count as met.
  return NAN;
}

}  // namespace

bool HidesView(const Lesson& lesson) {
  return std::find(lesson.Hide.begin(), lesson.Hide.end(), "preview") != lesson.Hide.end();
}

// ReadLessonControls accepts exactly these names, case included. LessonControlCaption has its own
// table of the same names, so a control added here needs a caption there, or its raw name is
// shown.
const std::vector<std::string_view>& LessonControls() {
  static const std::vector<std::string_view> kNames = {
      "EditNet",          "ButtonBuild",   "BitBtnLoad",     "BitBtnSave",      "EditPocet",
      "ButtonUceni",      "CheckBoxStart", "ButtonPozice",   "CheckBoxUkazkou", "ButtonSdilet",
      "ButtonNahled",     "EditSeminko",   "ButtonOpakovat", "ButtonMapa",      "CheckBoxPole",
      "CheckBoxMapy",     "CheckBoxKroky", "ViewSit",        "ButtonNavrh",     "EditRychlost",
      "EditSetrvacnost",  "ChartUceni",    "SliderHistorie", "ButtonNejlepsi",  "ButtonPosledni",
      "ButtonPokracovat", "preview"};
  return kNames;
}

// Checks each piece against LessonControls and gives up at the first bad one, so a caller gets the
// full list or nothing. The key serves just to word the reason, and a null error pointer means
// that no reason is wanted.
std::optional<std::vector<std::string>> ReadLessonControls(std::string_view key,
                                                           std::string_view text,
                                                           std::string* error) {
  std::vector<std::string> names;
  const auto& known = LessonControls();
  for (const std::string_view name : SplitAt(text, ',')) {
    if (name.empty()) {
      if (error != nullptr) {
        *error = TrArgs(
            "klíč %1 má jména ovládacích prvků oddělená čárkou (například "
            "EditNet,ButtonUceni).",
            {ShownQuoted(key)});
      }
      return std::nullopt;
    }
    if (std::find(known.begin(), known.end(), name) == known.end()) {
      if (error != nullptr) {
        *error =
            TrArgs("ovládací prvek %1 v klíči %2 neznám.", {ShownQuoted(name), ShownQuoted(key)});
      }
      return std::nullopt;
    }
    // A repeated name is dropped without an error and the first place counts:
    // "ViewSit,EditNet,ViewSit" gives ViewSit, EditNet.
    if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
  }
  return names;
}

// Takes each piece apart as figure, operator and number, then checks the number by the kind of
// figure. Any refusal discards the checks already gathered, so a goal is never half read.
std::optional<std::vector<GoalCheck>> ReadGoal(std::string_view text, std::string* error) {
  std::vector<GoalCheck> goal;
  for (const std::string_view part : SplitAt(text, ',')) {
    // Shared exit for the refusals below: it stores the reason if the caller asked for one and
    // yields the empty result to return.
    const auto refuse = [&](const std::string& why) -> std::optional<std::vector<GoalCheck>> {
      if (error != nullptr) *error = why;
      return std::nullopt;
    };
    const std::size_t at = part.find_first_of("<>");
    // The npos test must come first, because npos + 1 wraps to 0. The size test then keeps the
    // look at the next character inside the piece. "hits>95" stops here, as no '=' follows the
    // sign.
    const bool formed = at != std::string_view::npos && at + 1 < part.size() && part[at + 1] == '=';
    if (!formed) {
      return refuse(
          TrArgs("cíl %1 se zapisuje jako veličina, >= nebo <= a číslo, například "
                 "hits>=95.",
                 {ShownQuoted(part)}));
    }
    // The name is compared as it stands, without trimming, so "hits >=95" is refused for its
    // blank. ">=95" leaves an empty name, which matches no row either.
    const std::string_view name = part.substr(0, at);
    const auto figure = std::find_if(std::begin(kFigures), std::end(kFigures),
                                     [&](const FigureName& f) { return f.Name == name; });
    if (figure == std::end(kFigures)) {
      return refuse(TrArgs("veličinu %1 cíl nezná; zná hits, weights, examples, direction a error.",
                           {ShownQuoted(name)}));
    }
    GoalCheck check;
    check.What = figure->What;
    check.AtMost = part[at] == '<';
    const std::string_view number = part.substr(at + 2);
    std::optional<double> value;
    // Counts are read as integers with kMostCount as the upper limit. That is below 2^53, so the
    // conversion to double loses nothing and GoalText can cast back to the same number.
    if (Counted(check.What)) {
      const std::optional<std::uint64_t> whole =
          ReadStrictWhole(number, 0, static_cast<std::uint64_t>(kMostCount));
      if (whole) value = static_cast<double>(*whole);
    } else {
      value = ReadStrictDecimal(number);
    }
    // An unread number must be ruled out before it is dereferenced. Shares must lie from 0 to 100,
    // while an error needs only to be finite and not negative.
    const bool fits = value && std::isfinite(*value) && *value >= 0.0 &&
                      (!Percent(check.What) || *value <= 100.0);
    if (!fits) {
      return refuse(TrArgs(Percent(check.What)   ? N_("cíl %1 má podíl od 0 do 100 %.")
                           : Counted(check.What) ? N_("cíl %1 má počet, celé číslo od 0.")
                                                 : N_("cíl %1 má chybu, číslo od 0."),
                           {ShownQuoted(part)}));
    }
    // Adding 0.0 turns a negative zero, which passes the >= 0.0 test, into a plain zero, so that
    // no minus sign can reach the text.
    check.Value = *value + 0.0;
    goal.push_back(check);
  }
  return goal;
}

// Inverse of ReadGoal: hits with 95 and AtMost false becomes "hits>=95". The cast for counts
// relies on the limit ReadGoal sets, so a check built another way must keep its count within the
// integer range too.
std::string GoalText(const std::vector<GoalCheck>& goal) {
  std::string text;
  for (const GoalCheck& check : goal) {
    if (!text.empty()) text += ",";
    for (const FigureName& f : kFigures) {
      if (f.What == check.What) text += f.Name;
    }
    text += check.AtMost ? "<=" : ">=";
    text += Counted(check.What) ? std::to_string(static_cast<std::int64_t>(check.Value))
                                : FormatShortest(check.Value);
  }
  return text;
}

std::optional<double> GoalReachedAt(const std::vector<GoalCheck>& goal,
                                    const std::vector<CurvePoint>& points, std::int64_t weights) {
  // all_of is true for an empty range, so without this line a lesson with no goal would count as
  // reached at its first point.
  if (goal.empty()) return std::nullopt;
  for (const CurvePoint& point : points) {
    const bool all = std::all_of(goal.begin(), goal.end(), [&](const GoalCheck& check) {
      const double figure = FigureOf(check.What, point, weights);
      return check.AtMost ? figure <= check.Value : figure >= check.Value;
    });
    if (all) return point.Examples;
  }
  return std::nullopt;
}

std::string GoalLine(const std::vector<GoalCheck>& goal) {
  if (goal.empty()) return "";
  std::string line(Tr("Cíl: "));
  for (std::size_t i = 0; i < goal.size(); ++i) {
    const GoalCheck& check = goal[i];
    if (i > 0) line += ", ";
    // The words for "at most" or "at least" travel with the number as one argument, so each phrase
    // below has a single placeholder for both directions.
    const std::string bound =
        std::string(Tr(check.AtMost ? N_("nejvýš ") : N_("aspoň "))) + ShownBound(check.Value);
    switch (check.What) {
      case GoalCheck::Figure::Hits:
        line += TrArgs("zásah %1 %", {bound});
        break;
      case GoalCheck::Figure::Direction:
        line += TrArgs("správný směr %1 %", {bound});
        break;
      case GoalCheck::Figure::Error:
        line += TrArgs("chyba %1", {bound});
        break;
      case GoalCheck::Figure::Weights:
        // The noun follows the bound itself: 1 váha, 3 váhy, 30 vah.
        line += bound + " " + Counting(check.Value, N_("váha"), N_("váhy"), N_("vah"));
        break;
      case GoalCheck::Figure::Examples:
        line +=
            bound + " " +
            Counting(check.Value, N_("naučený vzor"), N_("naučené vzory"), N_("naučených vzorů"));
        break;
    }
  }
  return line;
}

// Expects the result of GoalReachedAt. Zero examples means the goal already held before any
// learning, which gets its own sentence; exactly one takes the singular form.
std::string GoalStateLine(const std::optional<double>& reachedAt) {
  if (!reachedAt) return std::string(Tr("Cíl zatím nesplněn."));
  if (*reachedAt <= 0.0) return std::string(Tr("Cíl splněn hned na začátku, před učením."));
  return TrArgs(*reachedAt == 1.0 ? N_("Cíl splněn po %1 naučeném vzoru.")
                                  : N_("Cíl splněn po %1 naučených vzorech."),
                {ShownCount(*reachedAt)});
}

// The reference points to one object per thread, which the next call on that thread overwrites.
// Copy a string that must outlast a change of language.
const LessonTexts& LessonPanelTexts() {
  // Made anew each time, in the language shown now.
  static thread_local LessonTexts texts;
  // The values fill LessonTexts by position, so their order must follow the order of its fields.
  // All are strings, and a swap would still compile.
  texts = {
      std::string(Tr("Úloha")),        std::string(Tr("Skrýt úlohu")),
      std::string(Tr("Ukázat úlohu")), std::string(Tr("Skrýt nebo znovu ukázat zadání úlohy")),
      std::string(Tr("Úloha lekce")),  std::string(Tr("Tento ovládací prvek lekce zamkla")),
  };
  return texts;
}

// The table keeps the Czech source texts and translates at lookup, so a caption follows the
// language shown at the time of the call. An unknown name comes back unchanged rather than empty.
std::string LessonControlCaption(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kCaptions[] = {
      {"EditNet", N_("Tvar neuronové sítě")},
      {"ButtonBuild", N_("Vytvořit síť")},
      {"BitBtnLoad", N_("Načíst")},
      {"BitBtnSave", N_("Uložit")},
      {"EditPocet", N_("Učících vzorů")},
      {"ButtonUceni", N_("Učení")},
      {"CheckBoxStart", N_("Start")},
      {"ButtonPozice", N_("Nová pozice")},
      {"CheckBoxUkazkou", N_("Učit ukázkou")},
      {"ButtonSdilet", N_("Sdílet odkaz")},
      {"ButtonNahled", N_("Náhled sítě")},
      {"EditSeminko", N_("Semínko běhu")},
      {"ButtonOpakovat", N_("Opakovat")},
      {"ButtonMapa", N_("Mapa běhů")},
      {"CheckBoxPole", N_("Pole kroků")},
      {"CheckBoxMapy", N_("Mapy neuronů")},
      {"CheckBoxKroky", N_("Krok za krokem")},
      {"ViewSit", N_("Diagram sítě")},
      {"ButtonNavrh", N_("Návrh z „Proč se neučí?“")},
      {"EditRychlost", N_("Rychlost učení")},
      {"EditSetrvacnost", N_("Setrvačnost")},
      {"ChartUceni", N_("Průběh učení")},
      {"SliderHistorie", N_("Historie běhu")},
      {"ButtonNejlepsi", N_("Nejlepší")},
      {"ButtonPosledni", N_("Poslední")},
      {"ButtonPokracovat", N_("Pokračovat odsud")},
      {"preview", N_("Celý náhled sítě")},
  };
  for (const auto& [control, caption] : kCaptions) {
    if (control == name) return std::string(Tr(caption));
  }
  return std::string(name);
}

// Works like LessonPanelTexts: one object per thread, refilled on each call, and matched to the
// fields of LessonFormTexts by position. A field added in the middle of the struct needs its text
// at the same place here.
const LessonFormTexts& LessonFormTextsOf() {
  // Made anew each time, in the language shown now.
  static thread_local LessonFormTexts kTexts;
  kTexts = {
      std::string(Tr("Vytvořit úlohu…")),
      std::string(Tr(
          "Vytvořit z tohoto běhu úlohu pro žáky: zadání, skryté či zamčené ovládací prvky a cíl; "
          "dá odkaz a jeho QR kód")),
      std::string(Tr("Vytvořit úlohu")),
      std::string(Tr("Zadání úlohy")),
      std::string(Tr("Text, který žák uvidí nad hrací plochou (lze ho sbalit)")),
      std::string(Tr("Ovládací prvky")),
      std::string(Tr("ponechat")),
      std::string(Tr("skrýt")),
      std::string(Tr("zamknout")),
      std::string(Tr("Ponechat, skrýt, nebo zamknout tento ovládací prvek po dobu úlohy")),
      std::string(Tr("Cíl")),
      std::string(
          Tr("Kontroly oddělené čárkou, například hits>=95,weights<=30 (zásah v %, váhy, examples, "
             "direction v %, error); prázdný cíl žádný cíl nemá")),
      std::string(Tr("Začít od začátku běhu")),
      std::string(Tr(
          "Úloha začne sítí, jak ji tento běh vytvořil (tvar, semínko, rychlost a setrvačnost), a "
          "učení nechá na žákovi; bez zaškrtnutí zopakuje celý běh, jak teď stojí")),
      std::string(Tr("Vytvořit odkaz")),
      std::string(Tr("Sestavit odkaz úlohy a jeho QR kód")),
      std::string(Tr("Odkaz úlohy")),
      std::string(Tr("Odkaz, který úlohu otevře v prohlížeči i v programu TavoMove")),
      std::string(Tr("Kopírovat odkaz")),
      std::string(Tr("Zkopírovat odkaz úlohy do schránky")),
      std::string(Tr("QR kód odkazu")),
      std::string(Tr("QR kód odkazu úlohy, například pro projektor: žáci ho načtou telefonem")),
      std::string(Tr("Zavřít")),
  };
  return kTexts;
}
