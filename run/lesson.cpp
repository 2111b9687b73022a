#include "run/lesson.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "fields/field_codec.h"
#include "fields/strict_number.h"
#include "run/messages.h"
#include "run/view_texts.h"

namespace {

struct FigureName {
  GoalCheck::Figure What;
  std::string_view Name;
};

constexpr FigureName kFigures[] = {
    {GoalCheck::Figure::Hits, "hits"},         {GoalCheck::Figure::Weights, "weights"},
    {GoalCheck::Figure::Examples, "examples"}, {GoalCheck::Figure::Direction, "direction"},
    {GoalCheck::Figure::Error, "error"},
};

// Past this a count is no count a run could reach; it also keeps the text exact.
constexpr double kMostCount = 1e15;

bool Percent(GoalCheck::Figure f) {
  return f == GoalCheck::Figure::Hits || f == GoalCheck::Figure::Direction;
}
bool Counted(GoalCheck::Figure f) {
  return f == GoalCheck::Figure::Weights || f == GoalCheck::Figure::Examples;
}

// A bound as Czech writes it: grouped when whole, else with a decimal comma.
std::string CzechBound(double value) {
  if (value == std::floor(value) && std::abs(value) <= kMostCount) {
    return CzechGrouped(static_cast<std::int64_t>(value));
  }
  std::string text = FormatShortest(value);
  std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

// The Czech noun after a count: 1 váha, 2 až 4 váhy, 5 vah.
std::string Counting(double value, const char* one, const char* few, const char* many) {
  if (value == 1) return one;
  if (value >= 2 && value <= 4 && value == std::floor(value)) return few;
  return many;
}

// A share in percent as the view shows it: 57 hits of 200 are 28.5 %, not 28.499999999999996.
double InPercent(double share) { return std::round(share * 1e8) / 1e6; }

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
  return NAN;
}

}  // namespace

bool HidesView(const Lesson& lesson) {
  return std::find(lesson.Hide.begin(), lesson.Hide.end(), "preview") != lesson.Hide.end();
}

const std::vector<std::string_view>& LessonControls() {
  static const std::vector<std::string_view> kNames = {
      "EditNet",        "ButtonBuild",      "BitBtnLoad",   "BitBtnSave",     "EditPocet",
      "ButtonUceni",    "CheckBoxStart",    "ButtonPozice", "ButtonSdilet",   "ButtonNahled",
      "EditSeminko",    "ButtonOpakovat",   "CheckBoxPole", "ViewSit",        "ButtonNavrh",
      "EditRychlost",   "EditSetrvacnost",  "ChartUceni",   "SliderHistorie", "ButtonNejlepsi",
      "ButtonPosledni", "ButtonPokracovat", "preview"};
  return kNames;
}

std::optional<std::vector<std::string>> ReadLessonControls(std::string_view key,
                                                           std::string_view text,
                                                           std::string* error) {
  std::vector<std::string> names;
  const auto& known = LessonControls();
  for (const std::string_view name : SplitAt(text, ',')) {
    if (name.empty()) {
      if (error != nullptr) {
        *error = "klíč " + CzechQuoted(key) +
                 " má jména ovládacích prvků oddělená čárkou (například EditNet,ButtonUceni).";
      }
      return std::nullopt;
    }
    if (std::find(known.begin(), known.end(), name) == known.end()) {
      if (error != nullptr) {
        *error =
            "ovládací prvek " + CzechQuoted(name) + " v klíči " + CzechQuoted(key) + " neznám.";
      }
      return std::nullopt;
    }
    if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
  }
  return names;
}

std::optional<std::vector<GoalCheck>> ReadGoal(std::string_view text, std::string* error) {
  std::vector<GoalCheck> goal;
  for (const std::string_view part : SplitAt(text, ',')) {
    const auto refuse = [&](const std::string& why) -> std::optional<std::vector<GoalCheck>> {
      if (error != nullptr) *error = why;
      return std::nullopt;
    };
    const std::size_t at = part.find_first_of("<>");
    const bool formed = at != std::string_view::npos && at + 1 < part.size() && part[at + 1] == '=';
    if (!formed) {
      return refuse("cíl " + CzechQuoted(part) +
                    " se zapisuje jako veličina, >= nebo <= a číslo, například hits>=95.");
    }
    const std::string_view name = part.substr(0, at);
    const auto figure = std::find_if(std::begin(kFigures), std::end(kFigures),
                                     [&](const FigureName& f) { return f.Name == name; });
    if (figure == std::end(kFigures)) {
      return refuse("veličinu " + CzechQuoted(name) +
                    " cíl nezná; zná hits, weights, examples, direction a error.");
    }
    GoalCheck check;
    check.What = figure->What;
    check.AtMost = part[at] == '<';
    const std::string_view number = part.substr(at + 2);
    std::optional<double> value;
    if (Counted(check.What)) {
      const std::optional<std::uint64_t> whole =
          ReadStrictWhole(number, 0, static_cast<std::uint64_t>(kMostCount));
      if (whole) value = static_cast<double>(*whole);
    } else {
      value = ReadStrictDecimal(number);
    }
    const bool fits = value && std::isfinite(*value) && *value >= 0.0 &&
                      (!Percent(check.What) || *value <= 100.0);
    if (!fits) {
      return refuse(Percent(check.What) ? "cíl " + CzechQuoted(part) + " má podíl od 0 do 100 %."
                    : Counted(check.What)
                        ? "cíl " + CzechQuoted(part) + " má počet, celé číslo od 0."
                        : "cíl " + CzechQuoted(part) + " má chybu, číslo od 0.");
    }
    check.Value = *value + 0.0;
    goal.push_back(check);
  }
  return goal;
}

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
  std::string line = "Cíl: ";
  for (std::size_t i = 0; i < goal.size(); ++i) {
    const GoalCheck& check = goal[i];
    if (i > 0) line += ", ";
    const std::string bound =
        std::string(check.AtMost ? "nejvýš " : "aspoň ") + CzechBound(check.Value);
    switch (check.What) {
      case GoalCheck::Figure::Hits:
        line += "zásah " + bound + " %";
        break;
      case GoalCheck::Figure::Direction:
        line += "správný směr " + bound + " %";
        break;
      case GoalCheck::Figure::Error:
        line += "chyba " + bound;
        break;
      case GoalCheck::Figure::Weights:
        line += bound + " " + Counting(check.Value, "váha", "váhy", "vah");
        break;
      case GoalCheck::Figure::Examples:
        line +=
            bound + " " + Counting(check.Value, "naučený vzor", "naučené vzory", "naučených vzorů");
        break;
    }
  }
  return line;
}

std::string GoalStateLine(const std::optional<double>& reachedAt) {
  if (!reachedAt) return "Cíl zatím nesplněn.";
  if (*reachedAt <= 0.0) return "Cíl splněn hned na začátku, před učením.";
  return "Cíl splněn po " + CzechCount(*reachedAt) +
         (*reachedAt == 1.0 ? " naučeném vzoru." : " naučených vzorech.");
}

const LessonTexts& LessonPanelTexts() {
  static const LessonTexts kTexts = {
      "Úloha",        "Skrýt úlohu",
      "Ukázat úlohu", "Skrýt nebo znovu ukázat zadání úlohy",
      "Úloha lekce",  "Tento ovládací prvek lekce zamkla",
  };
  return kTexts;
}

std::string LessonControlCaption(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kCaptions[] = {
      {"EditNet", "Tvar neuronové sítě"},
      {"ButtonBuild", "Vytvořit síť"},
      {"BitBtnLoad", "Načíst"},
      {"BitBtnSave", "Uložit"},
      {"EditPocet", "Učících vzorů"},
      {"ButtonUceni", "Učení"},
      {"CheckBoxStart", "Start"},
      {"ButtonPozice", "Nová pozice"},
      {"ButtonSdilet", "Sdílet odkaz"},
      {"ButtonNahled", "Náhled sítě"},
      {"EditSeminko", "Semínko běhu"},
      {"ButtonOpakovat", "Opakovat"},
      {"CheckBoxPole", "Pole kroků"},
      {"ViewSit", "Diagram sítě"},
      {"ButtonNavrh", "Návrh z „Proč se neučí?“"},
      {"EditRychlost", "Rychlost učení"},
      {"EditSetrvacnost", "Setrvačnost"},
      {"ChartUceni", "Průběh učení"},
      {"SliderHistorie", "Historie běhu"},
      {"ButtonNejlepsi", "Nejlepší"},
      {"ButtonPosledni", "Poslední"},
      {"ButtonPokracovat", "Pokračovat odsud"},
      {"preview", "Celý náhled sítě"},
  };
  for (const auto& [control, caption] : kCaptions) {
    if (control == name) return std::string(caption);
  }
  return std::string(name);
}

const LessonFormTexts& LessonFormTextsOf() {
  static const LessonFormTexts kTexts = {
      "Vytvořit úlohu…",
      "Vytvořit z tohoto běhu úlohu pro žáky: zadání, skryté či zamčené ovládací prvky a cíl; "
      "dá odkaz a jeho QR kód",
      "Vytvořit úlohu",
      "Zadání úlohy",
      "Text, který žák uvidí nad hrací plochou (lze ho sbalit)",
      "Ovládací prvky",
      "ponechat",
      "skrýt",
      "zamknout",
      "Ponechat, skrýt, nebo zamknout tento ovládací prvek po dobu úlohy",
      "Cíl",
      "Kontroly oddělené čárkou, například hits>=95,weights<=30 (zásah v %, váhy, examples, "
      "direction v %, error); prázdný cíl žádný cíl nemá",
      "Začít od začátku běhu",
      "Úloha začne sítí, jak ji tento běh vytvořil (tvar, semínko, rychlost a setrvačnost), a "
      "učení nechá na žákovi; bez zaškrtnutí zopakuje celý běh, jak teď stojí",
      "Vytvořit odkaz",
      "Sestavit odkaz úlohy a jeho QR kód",
      "Odkaz úlohy",
      "Odkaz, který úlohu otevře v prohlížeči i v programu TavoMove",
      "Kopírovat odkaz",
      "Zkopírovat odkaz úlohy do schránky",
      "QR kód odkazu",
      "QR kód odkazu úlohy, například pro projektor: žáci ho načtou telefonem",
      "Zavřít",
  };
  return kTexts;
}
