/*
 * Builds the messages that need values filled in: refusals, load warnings and the status lines for
 * learning and replay. Each function picks a whole sentence by case and passes it through the
 * catalogue, with numbers grouped and user text quoted before they go in. Nothing is kept between
 * calls, so a message depends on its arguments and the language shown. LearnNote is the most
 * involved, since it also explains how the typed text and the count read from it differ.
 */
#include "run/messages.h"

#include <limits>

#include "fields/field_codec.h"
#include "fields/strict_number.h"

namespace {

// The form of a word after the count `n`: 1 vzor, 2 až 4 vzory, 0 or 5 and more vzorů.
const char* Form(std::int64_t n, const char* one, const char* few, const char* many) {
  // The whole number decides, not its last digit, so 22 takes the third form just as 0 and 5 do.
  if (n == 1) return one;
  return n >= 2 && n <= 4 ? few : many;
}

std::string Examples(std::int64_t n) {
  return ShownGrouped(n) + " " + std::string(Tr(Form(n, N_("vzor"), N_("vzory"), N_("vzorů"))));
}

// Strips just spaces and tabs, and returns a view into the caller's text, which must therefore
// outlive the result.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

// The arguments follow the placeholders: weights asked for, memory they need, memory allowed,
// weights allowed. The shift by 20 turns bytes into MiB.
std::string TooLargeMessage(const NetworkTooLargeError& e) {
  return TrArgs(
      "Síť je příliš velká: s %1 vahami by zabrala %2 MiB paměti, smí nejvýše %3 MiB "
      "(asi %4 vah).",
      {ShownGrouped(e.Weights()), ShownGrouped(MebiBytes(e.Bytes())),
       ShownGrouped(kMaxNetworkBytes >> 20), ShownGrouped(e.Limit())});
}

std::string SaveFailedMessage(const std::string& fileName) {
  return TrArgs("Soubor %1 se nepodařilo uložit. Pokud už existoval, zůstal, jak byl.",
                {ShownQuoted(fileName)});
}

std::string NoNetworkTopologyMessage(std::string_view topology) {
  // A long text is cut, so that the message stays readable.
  constexpr std::size_t kShown = 40;
  // The limit counts bytes, not characters, so the cut may fall inside a multi-byte character.
  std::string shown(topology.substr(0, kShown));
  if (topology.size() > kShown) {
    // Not in the middle of a UTF-8 character.
    while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80) {
      shown.pop_back();
    }
    if (!shown.empty() && static_cast<unsigned char>(shown.back()) >= 0xC0) shown.pop_back();
    shown += "…";
  }
  return TrArgs(
      "Z topologie %1 žádná síť nevznikne. Napište počty neuronů ve vrstvách od vstupů "
      "k výstupům, každý aspoň 1, oddělené pomlčkou, například 4-5-2. Síť zůstala, jak "
      "byla.",
      {ShownQuoted(shown)});
}

std::string LenientLoadMessage(const std::string& key, const std::string& problem) {
  // Network has its own sentences because the network is kept as its text could be read, whereas
  // another key falls back to a default value. A problem other than the two named here is reported
  // as a mismatch with the file's neurons.
  if (key == "Network") {
    if (problem == "missing") {
      return std::string(
          Tr("Síť se načetla, ale hodnota klíče Network v souboru chybí; síť je "
             "taková, jak se ten text dá přečíst."));
    }
    if (problem == "malformed") {
      return std::string(
          Tr("Síť se načetla, ale hodnota klíče Network v souboru není zapsaná "
             "přesně; síť je taková, jak se ten text dá přečíst."));
    }
    return std::string(
        Tr("Síť se načetla, ale hodnota klíče Network v souboru nepočítá se všemi "
           "neurony souboru; síť je taková, jak se ten text dá přečíst."));
  }
  if (problem == "missing") {
    return TrArgs(
        "Síť se načetla, ale hodnota klíče %1 v souboru chybí; na jejím místě je "
        "výchozí hodnota.",
        {key});
  }
  return TrArgs(
      "Síť se načetla, ale hodnota klíče %1 v souboru není zapsaná správně; na jejím "
      "místě je výchozí hodnota.",
      {key});
}

// The count is taken as the caller read it; the text serves to explain it. A count below 1 returns
// early with a reason, so the code after that branch can rely on at least 1.
std::string LearnNote(std::string_view text, std::int64_t count,
                      std::optional<std::int64_t> learned) {
  const std::string_view shown = Trimmed(text);
  if (count < 1) {
    if (shown.empty()) return std::string(Tr("Nic se neučí: pole „Učících vzorů“ je prázdné."));
    // One sign is skipped to see whether a number follows. "-5" is then reported as read as -5,
    // while "abc" or a lone "+" is said not to start with a number. The empty test must precede
    // the look at the first character.
    std::string_view digits = shown;
    if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') {
      return TrArgs("Nic se neučí: %1 nezačíná číslem, počet vzorů musí být aspoň 1.",
                    {ShownQuoted(shown)});
    }
    return TrArgs("Nic se neučí: z %1 se přečetlo %2, počet vzorů musí být aspoň 1.",
                  {ShownQuoted(shown), ShownGrouped(count)});
  }
  std::string note;
  if (!learned) {
    note = TrArgs("Učí se %1", {Examples(count)});
  } else if (*learned < count) {
    note = TrArgs("Učení zastaveno po %1 z %2", {ShownGrouped(*learned), Examples(count)});
  } else {
    note = TrArgs("Naučeno %1", {Examples(count)});
  }
  // The strict reader gets the original text. If it refuses the text, its empty result also
  // differs from the count, so one comparison covers both an unreadable tail and a different
  // value. The cast is sound because the count is positive here.
  if (ReadStrictWhole(text, 1, std::numeric_limits<std::uint64_t>::max(), {.Blanks = true}) !=
      static_cast<std::uint64_t>(count)) {
    note += TrArgs(" (přečteno z %1", {ShownQuoted(shown)});
    // Digits beyond the count's range were read as its largest value.
    std::string_view digits = shown;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    // Keeps the leading run of digits, then drops leading zeros so that the length reflects the
    // size of the number.
    digits = digits.substr(0, digits.find_first_not_of("0123456789"));
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    const std::string most = std::to_string(std::numeric_limits<std::int32_t>::max());
    // Compares as text, so a number of any length cannot overflow. With equal lengths,
    // alphabetical order is numeric order: "3000000000" is above "2147483647", while that limit
    // itself adds no remark.
    if (digits.size() > most.size() || (digits.size() == most.size() && digits > most)) {
      note += Tr(", víc najednou nejde");
    }
    note += ")";
  }
  return note + ".";
}

// The noun is attached to the total alone, so its form follows the total and not the examples
// learned so far.
std::string ReplayProgressNote(std::int64_t step, std::int64_t steps, std::int64_t learned,
                               std::int64_t total) {
  return TrArgs(
      "Opakuji běh z odkazu: krok %1 z %2, naučeno %3 z %4. Zastaví ho „Zrušit“ nebo "
      "Escape.",
      {ShownGrouped(step), ShownGrouped(steps), ShownGrouped(learned), Examples(total)});
}

std::string ReplayStoppedNote(std::int64_t step, std::int64_t steps, std::int64_t learned,
                              std::int64_t total) {
  return TrArgs(
      "Opakování běhu z odkazu zastaveno v kroku %1 z %2: naučeno %3 z %4. Adresní řádek "
      "ukazuje odkaz na běh, jak teď je.",
      {ShownGrouped(step), ShownGrouped(steps), ShownGrouped(learned), Examples(total)});
}
