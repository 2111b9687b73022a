// The texts the windows and the page show, in the language the user chose: Czech, in which they
// are written in the code, or English, from the catalogue po/en.po (gettext's format, whose
// msgid is the Czech text). Both front ends and their messages ask here, so that a text and its
// translation are written once.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Marks a text for the catalogue where it is defined apart from where it is shown (a table, a
// constant); the text is translated where it is shown, through Tr.
#define N_(text) text

enum class Language { Czech, English };

// The language the texts are shown in; Czech until SetLanguage is called. Safe from any thread.
Language ShownLanguage();
void SetLanguage(Language language);

// The language of a tag as a link's lang= key or a browser gives it ("cs", "en", "en-GB",
// "EN_us"); nothing for a tag that names neither, such as "C", "" or "de".
std::optional<Language> ReadLanguage(std::string_view tag);
// The tag of a language: "cs" or "en".
std::string_view LanguageTag(Language language);

// A language by its own name ("Čeština", "English"), as a choice of languages lists it.
std::string LanguageName(Language language);
// What the windows say when `chosen` is picked for their next start, in that language.
std::string LanguageChangeNote(Language chosen);

// `czech` in the shown language: itself in Czech; in English its translation, or itself when the
// catalogue lacks it (which the catalogue's check in the tests refuses).
std::string_view Tr(std::string_view czech);
// Tr(czech) with %1 to %9 replaced by `values` in order; a placeholder without a value stays.
std::string TrArgs(std::string_view czech, std::initializer_list<std::string_view> values);

// A whole number grouped in threes as the shown language writes it: "20 000" in Czech, "20,000"
// in English.
std::string ShownGrouped(std::int64_t value);
// `number` (digits with a decimal point, as the C locale or the number writers give them) with
// the shown language's decimal mark: a comma in Czech, the point in English.
std::string ShownDecimal(std::string number);
// `text` in the shown language's quotation marks: „text“ in Czech, “text” in English.
std::string ShownQuoted(std::string_view text);

// The catalogue's entries as read from po/en.po: the Czech text and its English, in the file's
// order; an entry marked fuzzy or without a translation is left out.
struct CatalogueEntry {
  std::string Czech;
  std::string English;
};
const std::vector<CatalogueEntry>& CatalogueEntries();

// Reads a gettext catalogue's text: every msgid with its msgstr (strings continued on the next
// lines, the escapes \n \t \" and \\), skipping the header entry, fuzzy entries and empty
// msgstrs; nothing for a text that is not a catalogue.
std::optional<std::vector<CatalogueEntry>> ReadCatalogue(std::string_view text);
