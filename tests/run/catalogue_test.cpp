/*
 * Checks how a gettext catalogue is read, how texts are translated through it and how language
 * tags are read. The reader gets texts written here; the placeholder and translation tests use
 * what CatalogueEntries gives. The shown language outlives a test, so the one that switches it
 * runs on a fixture.
 */
#include "run/catalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Puts the shown language back whatever a test does.
class Shown : public ::testing::Test {
 protected:
  // Runs after a failed assertion too, so the next test still starts in Czech.
  void TearDown() override { SetLanguage(Language::Czech); }
};

// A multiset lets a translation reorder placeholders but not drop or repeat one. One digit is
// taken, so "%12" counts as "%1".
std::multiset<std::string> Placeholders(const std::string& text) {
  std::multiset<std::string> found;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '%' && text[i + 1] >= '1' && text[i + 1] <= '9') found.insert(text.substr(i, 2));
  }
  return found;
}

}  // namespace

TEST(Catalogue, ReadsGettextsEntries) {
  const auto entries = ReadCatalogue(
      "# comment\n"
      "msgid \"\"\n"
      "msgstr \"\"\n"
      "\"Language: en\\n\"\n"
      "\n"
      "#: run/x.cpp\n"
      "msgid \"Učení\"\n"
      "msgstr \"Learning\"\n"
      "\r\n"
      "#, qt-format\n"
      "msgid \"Ukázek: %1\"\n"
      "msgstr \"Demonstrations: \"\n"
      "\"%1\"\n"
      "\n"
      "#, fuzzy\n"
      "msgid \"Síť\"\n"
      "msgstr \"Web\"\n"
      "\n"
      "msgid \"Nepřeloženo\"\n"
      "msgstr \"\"\n"
      "msgid \"„uvozovky“ a \\\"\\\\\\n\\t\"\n"
      "msgstr \"quotes \\\"\\\\\\n\\t\"\n");
  ASSERT_TRUE(entries);
  // Left out are the header with its empty msgid, the fuzzy entry and the untranslated one, which
  // the next msgid ends without a blank line.
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[0].Czech, "Učení");
  EXPECT_EQ((*entries)[0].English, "Learning");
  EXPECT_EQ((*entries)[1].English, "Demonstrations: %1");
  EXPECT_EQ((*entries)[2].Czech, "„uvozovky“ a \"\\\n\t");
  EXPECT_EQ((*entries)[2].English, "quotes \"\\\n\t");
}

TEST(Catalogue, RefusesWhatIsNoCatalogue) {
  // In turn: an unclosed quote, a msgstr without a msgid, a bare word, an unknown escape.
  for (const char* text : {"msgid \"a\nmsgstr \"b\"\n", "msgstr \"b\"\n", "hello\n",
                           "msgid \"a\\q\"\nmsgstr \"b\"\n"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ReadCatalogue(text));
  }
}

TEST(Catalogue, EveryTranslationKeepsThePlaceholders) {
  ASSERT_FALSE(CatalogueEntries().empty());
  for (const auto& entry : CatalogueEntries()) {
    SCOPED_TRACE(entry.Czech);
    EXPECT_EQ(Placeholders(entry.Czech), Placeholders(entry.English));
  }
}

TEST_F(Shown, TextsFollowTheChosenLanguage) {
  const std::string czech = CatalogueEntries().front().Czech;
  const std::string english = CatalogueEntries().front().English;
  EXPECT_EQ(Tr(czech), czech);
  SetLanguage(Language::English);
  EXPECT_EQ(Tr(czech), english);
  EXPECT_EQ(Tr("Text, který katalog nemá"), "Text, který katalog nemá");
  SetLanguage(Language::Czech);
  // %2 takes the second argument, "3"; %3 has none and stays, as does the lone %.
  EXPECT_EQ(TrArgs("%2 z %1, %3 a 100 %", {"5", "3"}), "3 z 5, %3 a 100 %");
}

TEST(Catalogue, ReadsLanguageTags) {
  struct Case {
    const char* tag;
    std::optional<Language> language;
  };
  // Letter case and the separator do not matter, but "english" is not cut down to "en".
  const Case kCases[] = {{"cs", Language::Czech},      {"cs-CZ", Language::Czech},
                         {"en", Language::English},    {"EN_us", Language::English},
                         {"en-GB", Language::English}, {"C", std::nullopt},
                         {"", std::nullopt},           {"de", std::nullopt},
                         {"english", std::nullopt},    {"c.UTF-8", std::nullopt}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(ReadLanguage(c.tag), c.language);
  }
}
