#include "cli/train_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "storage/code_export.h"

namespace {

// The lines of the help that start an option: "  --seed S" and so on.
std::vector<std::string> HelpLines() {
  std::vector<std::string> lines;
  std::istringstream rows(TrainHelp(100));
  for (std::string row; std::getline(rows, row);) lines.push_back(row);
  return lines;
}

// The reader, the help and the completion all take their options from the one table: each
// option the table holds is registered by the reader (which names it in its message for a
// missing value), listed by the help with its values, and completed with the same values.
TEST(TrainOptionTable, DrivesTheReaderTheHelpAndTheCompletion) {
  const std::vector<std::string> help = HelpLines();
  const std::string completion = TrainCompletion();
  ASSERT_GT(TrainOptionTable().size(), 20u);
  for (const TrainOption& option : TrainOptionTable()) {
    const std::string name(LongName(option));
    SCOPED_TRACE(name);
    std::string head = std::string("  ") + option.Names;
    if (*option.Values != '\0') head += std::string(" ") + option.Values;
    EXPECT_TRUE(std::any_of(help.begin(), help.end(), [&head](const std::string& line) {
      return line.rfind(head, 0) == 0 && (line.size() == head.size() || line[head.size()] == ' ');
    }));
    EXPECT_NE(completion.find("[" + name + "]=\"" + option.Values + "\"\n"), std::string::npos);
    const char* argv[] = {"tavomove-train", name.c_str()};
    std::string text;
    try {
      ReadTrainOptions(2, argv, text);
    } catch (const ArgumentError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(name + ": ", 0), 0u) << e.what();
    }
  }
}

struct TableCase {
  const char* name;
  int values;
  const char* completion;
};

// A few options worked out by hand: how many values each takes and the completion's line.
TEST(TrainOptionTable, CountsValuesAndSpellsBothNames) {
  const TableCase cases[] = {
      {"--help", 0, "        [-h]=\"\"\n        [--help]=\"\"\n"},
      {"--strict", 0, "        [--strict]=\"\"\n"},
      {"--load", 1, "        [--load]=\"FILE\"\n"},
      {"--save-every", 2, "        [--save-every]=\"N DIR\"\n"},
      {"--export-code", 2, "        [--export-code]=\"LANG FILE\"\n"},
      {"--merge-summary", -1, "        [--merge-summary]=\"OUT.csv IN.csv...\"\n"},
  };
  const std::string completion = TrainCompletion();
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto table = TrainOptionTable();
    const auto found = std::find_if(table.begin(), table.end(),
                                    [&c](const TrainOption& o) { return LongName(o) == c.name; });
    ASSERT_NE(found, table.end());
    EXPECT_EQ(ValueCount(*found), c.values);
    EXPECT_NE(completion.find(c.completion), std::string::npos);
  }
}

// The languages the completion offers after --export-code are those the export reads.
TEST(TrainOptionTable, CompletesTheLanguagesTheExportReads) {
  const std::string completion = TrainCompletion();
  const std::string marker = "LANG) COMPREPLY=($(compgen -W \"";
  const std::size_t at = completion.find(marker);
  ASSERT_NE(at, std::string::npos);
  const std::size_t from = at + marker.size();
  const std::string words = completion.substr(from, completion.find('"', from) - from);
  EXPECT_EQ(words, "c python javascript");
  std::istringstream each(words);
  for (std::string language; each >> language;) {
    EXPECT_TRUE(CodeLanguageNamed(language).has_value()) << language;
  }
}

struct RuleCase {
  const char* option;
  const char* text;
  double taken;         // the value read, when `refusal` is empty
  const char* refusal;  // the whole message
};

// The rule's range is the run's session's: its ends are taken as written, and a value just past
// either is refused on the command line before any run starts.
TEST(TrainOptionTable, TakesTheRuleTheSessionTakes) {
  const RuleCase cases[] = {
      {"--rate", "0", 0.0, ""},
      {"--rate", "10", 10.0, ""},
      {"--rate", "1e1", 10.0, ""},
      {"--rate", "10.000001", 0.0, "--rate: expected a number from 0 to 10, got \"10.000001\""},
      {"--rate", "-1e-300", 0.0, "--rate: expected a number from 0 to 10, got \"-1e-300\""},
      {"--momentum", "0", 0.0, ""},
      {"--momentum", "0.999999", 0.999999, ""},
      {"--momentum", "1.0", 0.0,
       "--momentum: expected a number from 0 up to (not including) 1, got \"1.0\""},
      {"--momentum", "inf", 0.0,
       "--momentum: expected a number from 0 up to (not including) 1, got \"inf\""},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.text);
    const char* argv[] = {"tavomove-train", c.option, c.text};
    std::string help;
    if (*c.refusal == '\0') {
      const TrainOptions o = ReadTrainOptions(3, argv, help);
      const std::vector<double>& read =
          std::string_view(c.option) == "--rate" ? o.Rates : o.Momenta;
      EXPECT_EQ(read, std::vector<double>{c.taken});
    } else {
      try {
        ReadTrainOptions(3, argv, help);
        ADD_FAILURE() << "taken";
      } catch (const ArgumentError& e) {
        EXPECT_STREQ(e.what(), c.refusal);
      }
    }
  }
}

}  // namespace
